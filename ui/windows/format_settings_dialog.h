// "Settings": a profile and all its video and audio settings edited in one dialog. It has
// the main window's profile picker and ten setting boxes over a format panel model of its
// own, and writes nothing until Ok, which stores the whole profile, makes it the current
// one and saves the picker's category states in one change of the settings file. Cancel
// leaves the file as it was.
#pragma once

#include <QDialog>

#include "jobs/format_panel.h"
#include "settings/ini_file.h"

class QPushButton;

namespace kestrel::ui {

class FormatBoxes;
class ProfilePickerBox;

class FormatSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // The files must outlive the dialog.
  FormatSettingsDialog(settings::IniFile& settings, const settings::IniFile& catalogue,
                       QWidget* parent = nullptr);

  // The profile being edited.
  int Code() const { return code_; }
  const QString& Name() const { return name_; }
  ProfilePickerBox* Picker() const { return picker_; }
  FormatBoxes* Boxes() const { return boxes_; }
  const jobs::TFormatPanel& Panel() const { return panel_; }
  QPushButton* DefaultButton() const { return default_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  // Reads the current profile and its stored values again (done each time it shows).
  void Load();

 signals:
  // Ok stored the profile `code` as the current one.
  void Stored(int code, const QString& name);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ProfileChosen(int code, const QString& name);
  void ApplyDefaults();
  bool CheckTypedBoxes();
  void Store();

  settings::IniFile& settings_;
  jobs::TFormatPanel panel_;
  int code_ = 1;
  QString name_;
  ProfilePickerBox* picker_;
  FormatBoxes* boxes_;
  QPushButton* default_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace kestrel::ui
