// The windows opened from the main window's menus and buttons once they are installed:
// the format settings dialog (what it stores becomes the main window's profile),
// Preferences, About, the file information of the selected row, and the folder chooser
// of "Browse..." (the chosen folder stored as the output folder). Each modal window is
// answered from inside its own event loop, as a user would.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "app/window_wiring.h"
#include "settings/settings_keys.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/format/format_boxes.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"
#include "ui/windows/about_box.h"
#include "ui/windows/file_info_window.h"
#include "ui/windows/folder_chooser.h"
#include "ui/windows/format_settings_dialog.h"
#include "ui/windows/preferences_dialog.h"

namespace kestrel::uitest {
namespace {

// Searches every QAction below the window, nested menus included, and compares the full text with
// its `&` mnemonic marker; gives the first match, or nullptr.
QAction* ActionNamed(QWidget* window, const QString& text) {
  for (QAction* action : window->findChildren<QAction*>())
    if (action->text() == text) return action;
  return nullptr;
}

}  // namespace

class WindowWiringTest : public QObject {
  Q_OBJECT

 private:
  // Declared before window_, so these are destroyed after it.
  FakeDialogs dialogs_;
  FakeDesktop desktop_;
  TestFiles files_;
  // A new main window for each test function: made in init, destroyed in cleanup.
  std::unique_ptr<ui::MainWindow> window_;

 private slots:
  void init() {
    files_ = FreshFiles("wiring");
    window_ = std::make_unique<ui::MainWindow>(files_.Setup());
    app::InstallWindows(*window_);
    window_->show();
    // A QVERIFY in init fails the test function about to run, before its body starts.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() {
    // Set before reset so that it is already in effect while the window is destroyed.
    window_->SetExitWithoutAsking(true);
    window_.reset();
  }

  void formatSettingsBecomeTheMainWindowsProfile() {
    // A visible entry of the File menu reaches it.
    QAction* settings_entry = ActionNamed(window_.get(), "Format Se&ttings...");
    QVERIFY(settings_entry && settings_entry->isVisible() && settings_entry->isEnabled());
    // The menu bar's first top-level menu must hold this very action, not just some action with
    // the same text.
    QVERIFY(window_->menuBar()->actions().front()->menu()->actions().contains(settings_entry));
    QVERIFY(AnswerModal<ui::FormatSettingsDialog>(
        [&] { settings_entry->trigger(); },
        [](ui::FormatSettingsDialog* dialog) {
          QVERIFY(PickProfile(dialog->Picker(), "General Audio Formats",
                              "MP3 MPEG Layer-3 Audio (*.mp3)"));
          QVERIFY(ChooseComboItem(dialog->Boxes()->Box(jobs::TPanelBox::kAudioBitRate), "320"));
          QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        }));
    // The main window's format code and its visible boxes all take the stored profile.
    QCOMPARE(window_->FormatCode(), 2700);
    QCOMPARE(window_->Picker()->Text(), QString("MP3 MPEG Layer-3 Audio (*.mp3)"));
    QCOMPARE(window_->Boxes()->Box(jobs::TPanelBox::kAudioBitRate)->currentText(), QString("320"));
    // The picked profile is audio only, and the main window's video encoder box ends up disabled.
    QVERIFY(!window_->Boxes()->Box(jobs::TPanelBox::kVideoEncoder)->isEnabled());
  }

  void preferencesAboutAndFileInformationOpen() {
    QAction* preference = ActionNamed(window_.get(), "&Preferences...");
    QVERIFY(preference && preference->isEnabled());
    QVERIFY(AnswerModal<ui::PreferencesDialog>([&] { preference->trigger(); },
                                               [](ui::PreferencesDialog* dialog) {
                                                 QTest::mouseClick(dialog->CancelButton(),
                                                                   Qt::LeftButton);
                                               }));
    QVERIFY(
        AnswerModal<ui::AboutBox>([&] { ActionNamed(window_.get(), "&About")->trigger(); },
                                  [&](ui::AboutBox* about) {
                                    // The name label only has to begin with the app title, so
                                    // other text after it still passes.
                                    QVERIFY(about->NameLabel()->text().startsWith(
                                        QString::fromStdString(window_->Identity().AppTitle())));
                                    // No web site is configured: no link to a placeholder.
                                    QVERIFY(about->LinkLabel()->isHidden());
                                  }));

    const QString clip = QString::fromStdString(SmallClip("wiring_clip.mkv"));
    window_->AddPaths({clip}, false);
    // Waits up to 20 s until the one job is listed and adding has finished.
    QVERIFY(WaitUntil([&] { return window_->Jobs().Count() == 1 && !window_->Adding(); }, 20000));
    // Selects the first row, so that File Information describes that file.
    window_->JobView()->setCurrentIndex(window_->JobModel().index(0, 0));
    QVERIFY(AnswerModal<ui::FileInfoWindow>(
        [&] { ActionNamed(window_->ListMenu(), "File &Information")->trigger(); },
        [](ui::FileInfoWindow* info) {
          // The spy exists before Reading() is checked, so a Read sent after the check is still
          // caught; when reading is already over, no wait happens.
          QSignalSpy read(info, &ui::FileInfoWindow::Read);
          QVERIFY(!info->Reading() || read.wait(20000));
          QCOMPARE(info->BoxAt(ui::FileInfoWindow::kResolution)->text(), QString("160x120"));
          QTest::mouseClick(info->OkButton(), Qt::LeftButton);
        }));
  }

  void browseStoresTheChosenOutputFolder() {
    const QString current = window_->OutputDirBox()->text();
    // Creates a "mine" subfolder of the current output folder so that the chooser has an existing
    // folder to select.
    QDir(current).mkpath(QStringLiteral("mine"));
    QVERIFY(AnswerModal<ui::FolderChooser>(
        [&] { QTest::mouseClick(window_->BrowseButton(), Qt::LeftButton); },
        [&](ui::FolderChooser* chooser) {
          // It opens at the folder in use.
          QCOMPARE(chooser->Model()->FilePath(chooser->Tree()->currentIndex()), current);
          QVERIFY(chooser->SelectPath(current + "/mine"));
          QTest::mouseClick(chooser->OkButton(), Qt::LeftButton);
        }));
    QCOMPARE(window_->OutputDirBox()->text(), current + "/mine");
    // The choice must reach the stored settings as well as the text box.
    QCOMPARE(QString::fromStdString(settings::ReadOutputDir(window_->Settings())),
             current + "/mine");
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::WindowWiringTest)
#include "window_wiring_test.moc"
