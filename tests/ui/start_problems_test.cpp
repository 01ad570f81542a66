// What the main window says as it starts, and what it then refuses: a settings file it
// cannot read (a folder, a FIFO, too large, UTF-16), a missing catalogue, a stored profile
// the catalogue does not describe (which would convert sound only under another profile's
// name), and a job list it cannot keep.
#include <sys/stat.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "jobs/queue_state.h"
#include "settings/settings_keys.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/main_window.h"

namespace kestrel::uitest {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

class StartProblemsTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  std::unique_ptr<ui::MainWindow> window_;

  ui::MainWindow& Open(const ui::MainWindowSetup& setup) {
    window_ = std::make_unique<ui::MainWindow>(setup);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
    window_->ShowStartProblems();
    return *window_;
  }
  void AddClip(const std::string& name) {
    dialogs_.files_to_open = {QString::fromStdString(SmallClip(name, 1))};
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(WaitUntil([&] { return !window_->Adding(); }, 20000));
    QCOMPARE(window_->Jobs().Count(), 1);
  }
  bool StartEnabled() const {
    return window_->SecondStartButton()->isEnabled() &&
           window_->ToolButton(jobs::TJobCommand::kStart)->isEnabled();
  }

 private slots:
  void init() { dialogs_.messages.clear(); }
  void cleanup() {
    if (window_) window_->SetExitWithoutAsking(true);
    window_.reset();
  }

  // The window shows the stored name (say MKV) but would convert the stored code, which
  // the catalogue does not describe: an audio-only file reported as converted. It says so
  // at start, and Start stays disabled until a real profile is picked.
  void aProfileThatCannotBeConvertedKeepsStartDisabled_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("catalogue");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("said");
    QTest::newRow("unknown code") << "99999" << true << "Output Format"
                                  << "FormatCode 99999 of the settings file";
    QTest::newRow("negative code") << "-1" << true << "Output Format"
                                   << "FormatCode -1 of the settings file";
    QTest::newRow("no catalogue") << "2602" << false << "Error"
                                  << "The profile catalogue kestrelxboxformat.ini is missing";
  }
  void aProfileThatCannotBeConvertedKeepsStartDisabled() {
    QFETCH(QString, code);
    QFETCH(bool, catalogue);
    QFETCH(QString, title);
    QFETCH(QString, said);
    const TestFiles files = FreshFiles("start_profile");
    settings::IniFile settings(files.settings_file);
    const std::string section(settings::kSettingsSection);
    QVERIFY(settings.WriteEntries(
        {{section, std::string(settings::key::kFormatCode), code.toStdString()},
         {section, std::string(settings::key::kFormatName), "MKV - Matroska Video"}}));
    if (!catalogue) fs::remove(files.format_file);
    ui::MainWindow& window = Open(files.Setup());
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, title);
    QVERIFY2(dialogs_.messages[0].text.contains(said), qPrintable(dialogs_.messages[0].text));
    QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kError);

    AddClip("start_profile_clip.mkv");
    QVERIFY(!StartEnabled());
    // Pointed at, the disabled Start says why.
    QVERIFY2(window.SecondStartButton()->toolTip().contains(said),
             qPrintable(window.SecondStartButton()->toolTip()));
    // Start's key converts nothing either.
    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
    QVERIFY(!window.Run().Running() && !window.Run().RunPending());
    QVERIFY(!fs::exists(files.output_folder) || fs::is_empty(files.output_folder));
    if (!catalogue) return;

    QVERIFY(PickProfile(window, 2602));
    QVERIFY(StartEnabled());
    QVERIFY(window.SecondStartButton()->toolTip().isEmpty());
    QCOMPARE(window.FormatCode(), 2602);
    QCOMPARE(dialogs_.messages.size(), 1);
  }

  // Each is said at start, with the reason; the window works on with the defaults.
  void aSettingsFileThatCannotBeReadIsSaidAtStart_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    QTest::newRow("FIFO") << "fifo"
                          << "it is not a regular file";
    QTest::newRow("too large") << "large"
                               << "it is larger than 8 MB";
    QTest::newRow("UTF-16") << "utf16"
                            << "it is UTF-16 text";
  }
  void aSettingsFileThatCannotBeReadIsSaidAtStart() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const TestFiles files = FreshFiles("start_settings");
    const std::string& path = files.settings_file;
    fs::remove(path);
    if (kind == "folder") {
      fs::create_directories(path);
    } else if (kind == "fifo") {
      QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "large") {
      WriteBytes(path, "[settings]\nskinIndex=3\n");
      fs::resize_file(path, settings::kMaxIniFileBytes + 1);
    } else {
      std::string utf16 = "\xFF\xFE";
      for (char c : std::string("[settings]\r\nFormatCode=2602\r\n")) utf16 += {c, '\0'};
      WriteBytes(path, utf16);
    }
    Open(files.Setup());
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Warning"));
    const QString text = dialogs_.messages[0].text;
    QVERIFY2(text.startsWith(QString::fromStdString("Cannot read " + path + ": ") + reason),
             qPrintable(text));
    QVERIFY2(text.contains("no change can be stored"), qPrintable(text));
    // Nothing was written over it.
    if (kind == "utf16") QVERIFY(fs::file_size(path) == 2 + 2 * 29);
  }

  // A window that cannot keep its list says so at start, not only on standard error: the
  // state folder cannot be written in, or another window (one this start could not
  // reach) keeps its list there.
  void aListThatIsNotKeptIsSaidAtStart_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("said");
    QTest::newRow("read-only state folder") << "/proc/self/"
                                            << "Cannot write /proc/self/queue.state.lock";
    QTest::newRow("kept by another window") << ""
                                            << "Another running copy of the program keeps its "
                                               "job list in ";
  }
  void aListThatIsNotKeptIsSaidAtStart() {
    QFETCH(QString, state);
    QFETCH(QString, said);
    const TestFiles files = FreshFiles("start_state");
    ui::MainWindowSetup setup = files.Setup();
    setup.state_folder = state.isEmpty() ? files.folder + "/state/" : state.toStdString();
    jobs::TQueueStore first(setup.state_folder);
    if (state.isEmpty()) QVERIFY(first.Claim());
    Open(setup);
    QVERIFY(!window_->QueueStore());
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Warning"));
    const QString text = dialogs_.messages[0].text;
    QVERIFY2(text.startsWith("The job list of this window will not be kept for a restart after "
                             "a crash. " +
                             said),
             qPrintable(text));

    // A window that keeps its list says nothing.
    window_.reset();
    dialogs_.messages.clear();
    setup.state_folder = files.folder + "/state_free/";
    Open(setup);
    QVERIFY(window_->QueueStore());
    QVERIFY(dialogs_.messages.isEmpty());
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::StartProblemsTest)
#include "start_problems_test.moc"
