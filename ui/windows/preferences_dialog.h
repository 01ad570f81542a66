// "Preferences": the snapshot folder (chosen with the folder chooser, opened in the file
// manager), the snapshot sizes and formats (one of each pair stays checked), the JPEG
// quality, the work priority, how many files convert at once, and the commands that open
// a folder and shut the computer down. It edits a copy (jobs::TPreferences) and stores it
// on Ok; a folder chosen with "&Browse..." is stored at once.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "jobs/preferences.h"
#include "settings/ini_file.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace kestrel::ui {

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  // The settings file must outlive the dialog.
  explicit PreferencesDialog(settings::IniFile& settings, QWidget* parent = nullptr);
  ~PreferencesDialog() override;

  // What "&Browse..." opens: returns the folder chosen, empty when cancelled. By default the
  // program's folder chooser.
  void SetFolderChooser(std::function<QString(const QString& current)> choose);

  // Reads the stored preferences again (done each time it shows).
  void Load();
  const jobs::TPreferences& Shown() const { return preferences_; }

  QLineEdit* FolderBox() const { return folder_; }
  QCheckBox* SwitchBox(jobs::TSnapshotSwitch which) const;
  QSlider* QualitySlider() const { return quality_slider_; }
  QSpinBox* QualitySpin() const { return quality_spin_; }
  QButtonGroup* PriorityGroup() const { return priority_; }
  QSpinBox* ConversionsSpin() const { return conversions_; }
  QCheckBox* CopyWhenFitsBox() const { return copy_when_fits_; }
  QLineEdit* OpenCommandBox() const { return open_command_; }
  QLineEdit* ShutDownCommandBox() const { return shut_down_command_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* DefaultButton() const { return default_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildSnapshotGroup();
  QWidget* BuildWorkGroup();
  QWidget* BuildCommandGroup();
  void Show();
  void SwitchClicked(jobs::TSnapshotSwitch which);
  void QualityChanged(int value);
  void Browse();
  void FolderTyped();
  void StoreFolder(const QString& folder);
  void OpenFolder();
  void Store();

  settings::IniFile& settings_;
  jobs::TPreferences preferences_;
  std::function<QString(const QString&)> choose_folder_;
  QLineEdit* folder_;
  std::array<QCheckBox*, 4> switches_{};
  QSlider* quality_slider_;
  QSpinBox* quality_spin_;
  QButtonGroup* priority_;
  QSpinBox* conversions_;
  QCheckBox* copy_when_fits_;
  QLineEdit* open_command_;
  QLineEdit* shut_down_command_;
  QPushButton* browse_;
  QPushButton* open_;
  QPushButton* default_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace kestrel::ui
