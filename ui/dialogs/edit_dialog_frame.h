// The frame the crop and trim dialogs share: at the left the source's label above the
// preview and its playback row, at the right one tab of controls, at the bottom
// "&Default" and, on the right, "OK" and "Cancel". Return in a field takes what was typed
// and never closes the dialog: no button is the default one (KeepReturnInFields).
#pragma once

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace kestrel::ui {

class PreviewControls;

struct EditDialogButtons {
  QPushButton* default_button;
  QPushButton* ok;
  QPushButton* cancel;
};

struct EditDialogParts {
  QString source_caption;  // "Source File:", "Source Name:"
  QLabel* source;
  QWidget* preview;
  bool preview_grows;  // the preview takes the room the dialog is given
  PreviewControls* controls;
  QWidget* page;
  QString tab;
};

// Lays the parts out in `dialog` at its first size (615 x 435); Ok accepts and Cancel
// rejects the dialog.
EditDialogButtons LayOutEditDialog(QDialog* dialog, const EditDialogParts& parts);

// Return or Enter in a field of `dialog` never presses a button: none is the default
// (a focused button still takes Return, as its own press).
void KeepReturnInFields(QDialog* dialog);

}  // namespace kestrel::ui
