/*
 * Lays out the frame the edit dialogs share: the source row, the preview and the playback controls
 * on the left, the dialog's single tab on the right, and Default, OK and Cancel along the bottom.
 * It returns the three buttons so each dialog can connect them.
 */
#include "ui/dialogs/edit_dialog_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/dialogs/preview_controls.h"

namespace kestrel::ui {

EditDialogButtons LayOutEditDialog(QDialog* dialog, const EditDialogParts& parts) {
  auto* source_row = new QHBoxLayout;
  source_row->addWidget(new QLabel(parts.source_caption, dialog));
  source_row->addWidget(parts.source, 1);
  auto* left = new QVBoxLayout;
  left->addLayout(source_row);
  // preview_grows decides which side takes the extra space. A growing preview takes the left
  // column's stretch; otherwise a stretch below the controls keeps them together and the tabs
  // widen.
  left->addWidget(parts.preview, parts.preview_grows ? 1 : 0);
  left->addWidget(parts.controls);
  if (!parts.preview_grows) left->addStretch(1);

  auto* tabs = new QTabWidget(dialog);
  tabs->addTab(parts.page, parts.tab);

  const EditDialogButtons buttons{new QPushButton(QStringLiteral("&Default"), dialog),
                                  new QPushButton(QStringLiteral("OK"), dialog),
                                  new QPushButton(QStringLiteral("Cancel"), dialog)};
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(buttons.default_button);
  bottom->addStretch(1);
  bottom->addWidget(buttons.ok);
  bottom->addWidget(buttons.cancel);

  auto* top = new QHBoxLayout;
  top->addLayout(left, parts.preview_grows ? 1 : 0);
  top->addWidget(tabs, parts.preview_grows ? 0 : 1);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  dialog->resize(615, 435);
  // OK and Cancel are connected here; connecting Default is left to each dialog.
  QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // This runs after every button exists, including those on the page, so none of them stays a
  // default button.
  KeepReturnInFields(dialog);
  return buttons;
}

void KeepReturnInFields(QDialog* dialog) {
  // Only push buttons that are already children change; buttons added afterwards are untouched.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    button->setDefault(false);
    button->setAutoDefault(false);
  }
}

}  // namespace kestrel::ui
