// The format panel of the main window: the profile picker, the ten setting boxes (each
// change stored at once), Default, and the output folder row.
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "jobs/profile_defaults.h"
#include "settings/locations.h"
#include "settings/output_folder.h"
#include "settings/settings_keys.h"
#include "ui/common/dialog_service.h"
#include "ui/common/open_folder.h"
#include "ui/format/format_boxes.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/main_window.h"

namespace kestrel::ui {

void MainWindow::ConnectFormatPanel() {
  connect(picker_, &ProfilePickerBox::ProfileChosen, this, &MainWindow::ProfileChosen);
  connect(picker_, &ProfilePickerBox::TextChanged, this, &MainWindow::LoadProfile);
  connect(picker_, &ProfilePickerBox::StoreFailed, this, [this](const QString& reason) {
    ShowNotice(QStringLiteral("Warning"),
               QStringLiteral("The output format could not be stored. ") + reason);
  });
  connect(default_button_, &QPushButton::clicked, this, &MainWindow::ApplyDefaults);
  connect(output_dir_, &QLineEdit::editingFinished, this, &MainWindow::OutputDirTyped);
  connect(browse_button_, &QPushButton::clicked, this, &MainWindow::ChooseOutputFolder);
  connect(open_button_, &QPushButton::clicked, this, &MainWindow::OpenOutputFolder);
  connect(start_button_2_, &QPushButton::clicked, this, &MainWindow::StartConversion);
}

// The boxes show the current profile whenever the format box's text changes. A profile
// nobody has tuned gets its catalogue defaults stored first, as Default would: what the
// boxes show is then what a conversion uses (without them it would convert with other
// readers' defaults, or without video at all).
void MainWindow::LoadProfile() {
  if (!jobs::ProfileIsTuned(settings_, format_code_) &&
      !jobs::WriteProfileDefaults(catalogue_, settings_, format_code_))
    log_ << QString::fromStdString("defaults of profile " + std::to_string(format_code_) + ": " +
                                   settings_.LastErrMsg());
  panel_.Load(format_code_);
  boxes_->Refresh();
}

void MainWindow::ProfileChosen(int code, const QString& name) {
  format_code_ = code;
  format_name_ = name;
  CheckCurrentProfile();
  RefreshDestinations(true);
}

// The same checks as kestrel-cli's before it converts: a settings file naming a profile the
// catalogue does not describe, or a profile that cannot make what its name promises,
// keeps Start disabled (it would write sound only, or something else than shown).
void MainWindow::CheckCurrentProfile() {
  const std::string queue_problem = start_checks_.queue_problem;
  const bool was_allowed = start_checks_.StartAllowed();
  start_checks_ =
      jobs::CheckAtStart(settings_, catalogue_, format_code_, settings::ExecutableDir());
  start_checks_.queue_problem = queue_problem;
  // The disabled Start buttons say why when pointed at.
  const QString why = QString::fromUtf8(jobs::kNoProfileLine);
  const QString details = QString::fromStdString(start_checks_.catalogue_problem.empty()
                                                     ? start_checks_.profile_problem
                                                     : start_checks_.catalogue_problem);
  for (QWidget* start :
       {static_cast<QWidget*>(start_button_), static_cast<QWidget*>(start_button_2_)})
    if (start) start->setToolTip(details.isEmpty() ? QString() : why + QLatin1Char('\n') + details);
  if (!start_checks_.StartAllowed()) {
    SetStatus(why, details);
  } else if (!was_allowed) {
    SetStatus(QString());
  }
  if (start_button_) UpdateButtons();
}

void MainWindow::ReloadProfile() {
  format_code_ = settings::ReadFormatCode(settings_);
  format_name_ = QString::fromStdString(
      settings::ReadFormatName(settings_, settings::FormatNameReader::kStartup));
  CheckCurrentProfile();
  {
    const QSignalBlocker block(picker_);  // loaded once below, whether the name changed or not
    picker_->Build();
  }
  LoadProfile();
  RefreshDestinations(true);
}

void MainWindow::ApplyDefaults() {
  panel_.Load(format_code_);
  const jobs::TPanelOutcome outcome = panel_.Default();
  boxes_->Refresh();
  boxes_->ShowMessages(outcome.messages);
}

bool MainWindow::CheckFrameSizeForStart() {
  jobs::TPanelOutcome outcome;
  panel_.SetText(jobs::TPanelBox::kVideoSize,
                 boxes_->Box(jobs::TPanelBox::kVideoSize)->currentText().toStdString());
  const bool go = panel_.CheckFrameSizeForStart(outcome);
  boxes_->Refresh();
  boxes_->ShowMessages(outcome.messages);
  return go;
}

// A typed folder is checked on Enter and when the box is left: one that cannot be used is
// refused with the reason, and the box shows the stored folder again.
void MainWindow::OutputDirTyped() {
  const QString typed = output_dir_->text();
  const QString stored = QString::fromStdString(settings::ReadOutputDir(settings_));
  if (typed == stored) return;
  const settings::TypedFolder check = settings::CheckTypedFolder(typed.toStdString());
  if (!check.ok()) {
    ShowStoredOutputDir();
    ShowNotice(QStringLiteral("Output Directory"),
               QStringLiteral("\"%1\" cannot be the output folder: %2.")
                   .arg(typed.trimmed(), QString::fromStdString(check.error)));
    return;
  }
  StoreOutputDir(QString::fromStdString(check.folder));
}

bool MainWindow::StoreOutputDir(const QString& folder) {
  if (!settings_.WriteString(settings::kSettingsSection, settings::key::kOutPutDir,
                             folder.toStdString())) {
    ShowStoredOutputDir();
    ShowNotice(QStringLiteral("Warning"),
               QStringLiteral("The output folder could not be stored. ") +
                   QString::fromStdString(settings_.LastErrMsg()));
    return false;
  }
  ShowStoredOutputDir();
  RefreshDestinations(true);
  return true;
}

// The box shows the folder a run will use: the stored one, which may have been replaced by
// the default folder when it could not be made.
void MainWindow::ShowStoredOutputDir() {
  const QString stored = QString::fromStdString(settings::ReadOutputDir(settings_));
  if (output_dir_->text() == stored) return;
  const QSignalBlocker block(output_dir_);
  output_dir_->setText(stored);
}

void MainWindow::SetOutputFolderChooser(std::function<QString(const QString&)> choose) {
  choose_output_folder_ = std::move(choose);
}

void MainWindow::ChooseOutputFolder() {
  const QString current = output_dir_->text();
  const QString chosen =
      choose_output_folder_
          ? choose_output_folder_(current)
          : Dialogs().ChooseFolder(this, QStringLiteral("Output Directory"), current);
  if (!chosen.isEmpty() && chosen != current) StoreOutputDir(chosen);
}

// The folder is made first when it is missing (or the default one is used, with the
// warning), so the file manager always has a folder to show.
void MainWindow::OpenOutputFolder() {
  if (output_dir_->text().size() <= 2) return;
  const QString folder = OpenStoredFolder(this, settings_, settings::key::kOutPutDir);
  if (folder.isEmpty() || folder == output_dir_->text()) return;
  ShowStoredOutputDir();
  RefreshDestinations(true);
}

}  // namespace kestrel::ui
