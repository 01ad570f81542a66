/*
 * Builds the main window and connects its parts: the constructor sets up identity, settings,
 * catalogue, format panel and run control in its initialiser list, then lays out the widgets,
 * menus and connections, reads the start settings and builds the profile picker before enabling
 * buttons. The media libraries load on a timer queued at the first paint, so the window shows
 * before that work. The destructor shuts the parts down, cuts the folder box's signals and deletes
 * the views before the job model and list. The remaining methods serve other parts: status line,
 * notices, the tool button for a command, and the preview pane and its handlers.
 */
#include "ui/main/main_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "app/skins.h"
#include "app/version_text.h"
#include "jobs/queue_state.h"
#include "medialib/library_loader.h"
#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "ui/common/dialog_service.h"
#include "ui/common/skin_style.h"
#include "ui/common/snapshot_writer.h"
#include "ui/format/format_boxes.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/windows/pre_run_check_window.h"
#include "ui/windows/progress_window.h"
#include "ui/windows/run_report_window.h"

namespace kestrel::ui {
namespace {

app::TGlobalObject MakeIdentity(const MainWindowSetup& setup) {
  // An empty path in the setup means the default settings file or catalogue location.
  return app::TGlobalObject(
      setup.settings_file.empty() ? settings::SettingsFilePath() : setup.settings_file,
      setup.format_file.empty() ? settings::CatalogueFilePath() : setup.format_file);
}

QToolButton* MakeToolButton(const QString& text, QStyle::StandardPixmap icon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

MainWindow::MainWindow(const MainWindowSetup& setup, QWidget* parent)
    : QMainWindow(parent),
      identity_(MakeIdentity(setup)),
      settings_(identity_.SettingsFile()),
      catalogue_(identity_.FormatFile()),
      library_folder_(setup.library_folder.empty() ? settings::ExecutableDir() + "LibAV"
                                                   : setup.library_folder),
      probe_(setup.probe),
      panel_(settings_, catalogue_),
      run_(std::make_unique<jobs::TRunControl>(jobs_, settings_, catalogue_)) {
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(identity_.AppTitle()));
  // The skin is read from the settings and applied before any widget is built.
  ApplySkin(settings::ReadSkinIndex(settings_));
  BuildLayout();
  BuildMenus();
  ConnectJobList();
  ConnectFormatPanel();
  ConnectDestinations();
  ConnectRunControl();
  ConnectQueueKeeping(setup.state_folder);
  resize(786, 522);
  // Runs after the connections, with the folder box's signals blocked there, so filling it is not
  // taken as a typed folder.
  ReadStartSettings();
  CheckCurrentProfile();
  identity_.SetVersionText(app::GetFileVersionText());
  // The desktop adds the program's name (the display name) to every window's title but one
  // that ends with it: the main window's title is the name alone, the version is in About.
  setWindowTitle(QString::fromStdString(identity_.AppTitle()));
  // The picker is built only after the start settings are read and the current profile checked.
  picker_->Build();
  UpdateButtons();
}

MainWindow::~MainWindow() {
  ShutDownParts();
  // The focus leaving the folder box as it goes is not a typed folder.
  output_dir_->disconnect(this);
  // The views go before the list they show.
  delete takeCentralWidget();
}

void MainWindow::BuildLayout() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(6);
  layout->addWidget(BuildToolBar());

  // The model's parent is the window, not the central widget, so it outlives the views deleted
  // with the central widget in the destructor.
  job_model_ = new JobListModel(jobs_, this);
  job_view_ = new JobListView(*job_model_, central);
  splitter_ = new QSplitter(Qt::Horizontal, central);
  splitter_->addWidget(job_view_);
  splitter_->setChildrenCollapsible(false);
  // Stretch 1 gives the list and preview all spare height; the toolbar and format area keep their
  // own.
  layout->addWidget(splitter_, 1);
  layout->addWidget(BuildFormatArea());
  setCentralWidget(central);

  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  // Stretch 1 lets the status text take the whole width of the status bar.
  statusBar()->addWidget(status_, 1);
  progress_ = new ProgressWindow(this);
  check_window_ = new PreRunCheckWindow(this);
  report_window_ = new RunReportWindow(this);
  // The same files, folder and switches as the preview's snapshots; the folder is not
  // opened, as the conversion goes on.
  progress_->SetSnapshotWriter([this](QWidget* parent, const QImage& full, const QImage& small) {
    // The settings are read when each snapshot is saved, not when the writer is set.
    SaveSnapshot(settings_, full, small, parent);
  });
}

QWidget* MainWindow::BuildToolBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  add_button_ = MakeToolButton(QStringLiteral("&Add"), QStyle::SP_DialogOpenButton, bar);
  remove_button_ = MakeToolButton(QStringLiteral("&Remove"), QStyle::SP_DialogDiscardButton, bar);
  clear_button_ = MakeToolButton(QStringLiteral("&Clear"), QStyle::SP_TrashIcon, bar);
  edit_button_ = MakeToolButton(QStringLiteral("E&dit"), QStyle::SP_FileDialogDetailedView, bar);
  start_button_ = MakeToolButton(QStringLiteral("&Start"), QStyle::SP_MediaPlay, bar);
  settings_button_ =
      MakeToolButton(QStringLiteral("&Settings"), QStyle::SP_FileDialogInfoView, bar);
  exit_button_ = MakeToolButton(QStringLiteral("E&xit"), QStyle::SP_DialogCloseButton, bar);
  settings_button_->hide();  // the format settings dialog is reached through the panel
  // Buttons are laid out in this order, followed by a stretch that keeps them at the left.
  for (QToolButton* button : {add_button_, remove_button_, clear_button_, edit_button_,
                              start_button_, settings_button_, exit_button_})
    row->addWidget(button);
  row->addStretch();
  return bar;
}

QWidget* MainWindow::BuildFormatArea() {
  auto* area = new QWidget(this);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* rows = new QGridLayout;
  rows->setHorizontalSpacing(6);
  picker_ = new ProfilePickerBox(settings_, area);
  default_button_ = new QPushButton(QStringLiteral("Default"), area);
  auto* format_label = new QLabel(QStringLiteral("Output Format:"), area);
  format_label->setBuddy(picker_->FormatBox());
  rows->addWidget(format_label, 0, 0);
  rows->addWidget(picker_, 0, 1);
  rows->addWidget(default_button_, 0, 2);

  output_dir_ = new QLineEdit(area);
  output_dir_->setToolTip(
      QStringLiteral("Type a folder and press Enter, or choose one with Browse"));
  output_dir_->setAccessibleName(QStringLiteral("Output directory"));
  browse_button_ = new QPushButton(QStringLiteral("Browse..."), area);
  open_button_ = new QPushButton(QStringLiteral("Open"), area);
  start_button_2_ = new QPushButton(QStringLiteral("Start"), area);  // Alt+S is the toolbar's
  auto* dir_label = new QLabel(QStringLiteral("Output Directory:"), area);
  dir_label->setBuddy(output_dir_);
  rows->addWidget(dir_label, 1, 0);
  rows->addWidget(output_dir_, 1, 1);
  rows->addWidget(browse_button_, 1, 2);
  rows->addWidget(open_button_, 1, 3);
  rows->addWidget(start_button_2_, 1, 4);
  // Only the middle column grows, so the folder box and format picker take the spare width.
  rows->setColumnStretch(1, 1);
  layout->addLayout(rows);

  boxes_ = new FormatBoxes(panel_, BoxStoring::kAtOnce, area);
  layout->addWidget(boxes_);
  return area;
}

void MainWindow::ReadStartSettings() {
  // Blocks the folder box's signals until this method returns, so loading the saved folder
  // triggers no handler.
  const QSignalBlocker block(output_dir_);
  output_dir_->setText(QString::fromStdString(settings::ReadOutputDir(settings_)));
  format_code_ = settings::ReadFormatCode(settings_);
  format_name_ = QString::fromStdString(
      settings::ReadFormatName(settings_, settings::FormatNameReader::kStartup));
}

void MainWindow::ShowStartProblems() {
  // Each start notice is shown as its own message, in the order the checks give them.
  for (const jobs::TStartNotice& notice : start_checks_.Notices())
    ShowNotice(QString::fromStdString(notice.title), QString::fromStdString(notice.text));
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  // Only the first paint queues the load; later paints return here.
  if (painted_once_) return;
  painted_once_ = true;
  // The libraries load once the window is on the screen, so it shows at once.
  QTimer::singleShot(0, this, &MainWindow::LoadLibraries);
}

void MainWindow::LoadLibraries() {
  // Returns at once while closing or once the libraries are in, so a repeated call does no work.
  if (closing_ || player_.LibrariesLoaded()) return;
  // A true result means the libraries loaded; a failure goes on to the log and standard error.
  if (player_.LoadLibraries(library_folder_)) return;
  // Not shown: the operations that need the libraries report it when they are used.
  log_ << QString::fromStdString(player_.LastErrMsg());
  std::fprintf(stderr, "kestrel: %s\n", player_.LastErrMsg().c_str());
}

QString MainWindow::StatusLine() const {
  return status_->text();
}

void MainWindow::SetStatus(const QString& line, const QString& details) {
  status_->setText(line);
  // The full details show as the status line's tooltip.
  status_->setToolTip(details);
}

void MainWindow::ShowNotice(const QString& title, const QString& text) {
  ShowMessage(this, title, text,
              title == QLatin1String("Warning") ? MessageIcon::kWarning : MessageIcon::kError);
}

QToolButton* MainWindow::ToolButton(jobs::TJobCommand command) const {
  switch (command) {
    case jobs::TJobCommand::kAdd:
      return add_button_;
    case jobs::TJobCommand::kRemove:
      return remove_button_;
    case jobs::TJobCommand::kClear:
      return clear_button_;
    case jobs::TJobCommand::kStart:
      return start_button_;
    // Commands without a tool button give nullptr, which callers must check.
    default:
      return nullptr;
  }
}

void MainWindow::SetPreviewPane(QWidget* pane) {
  // The old pane is deleted later, not at once, and a null pane simply removes it.
  if (preview_pane_) preview_pane_->deleteLater();
  preview_pane_ = pane;
  if (pane) splitter_->addWidget(pane);
}

void MainWindow::SetPreviewHandlers(std::function<void(int)> start, std::function<void()> stop) {
  // Both handlers are replaced together; an earlier pair is dropped.
  start_preview_ = std::move(start);
  stop_preview_ = std::move(stop);
}

}  // namespace kestrel::ui
