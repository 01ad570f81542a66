// Stop signals reach the program as it runs for a user: the test starts itself as the
// program (through the program's own start-up code) converting a long clip, sends it
// SIGTERM, SIGINT or SIGHUP, and checks that it stopped its run as Cancel does and ended:
// within seconds, without a hidden partial file or an output folder lock left behind, the
// file being written kept as a partial file and the job list kept for the next start.
//
// Each start runs from a folder of its own (a link to this executable beside a copy of the
// catalogue), so that its settings file, kept beside a portable program, is its alone.
#include <signal.h>

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/kestrel_main.h"
#include "jobs/dest_name.h"
#include "jobs/folder_lock.h"
#include "jobs/queue_state.h"
#include "settings/ini_file.h"
#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/main_window.h"

namespace kestrel::uitest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildSwitch = "--convert-until-stopped";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A clip of red pictures only, two a second: an hour of it is cheap to make, and its
// conversion (to the profile's picture size) runs long after the signal is sent.
std::string LongClip() {
  return test::MakeFixture("signals_long.mkv",
                           "-f lavfi -i color=c=red:s=16x16:r=2 -t 3600 -c:v mpeg4 -g 1000");
}

// The size of the run's hidden partial file in `folder`; 0 when there is none.
std::uintmax_t PartialSize(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::uintmax_t size = fs::file_size(entry.path(), ec);
    if (jobs::IsPartialName(entry.path().filename().string()) && !ec) return size;
  }
  return 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

class ProgramSignalsTest : public QObject {
  Q_OBJECT

 private slots:
  void stopSignalsEndTheRunCleanly_data() {
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<bool>("paused");  // the run was paused from the progress window
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, paused") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
  }
  void stopSignalsEndTheRunCleanly() {
    QFETCH(int, signal_number);
    QFETCH(bool, paused);
    const TestFiles files = FreshFiles("signals_" + std::to_string(signal_number));
    const std::string home = files.folder + "/home";
    const std::string out = files.folder + "/out";
    const std::string state_file = files.folder + "/state/kestrel/" + jobs::kQueueStateFileName;
    // The program's folder: this executable and the catalogue, and its settings file.
    const std::string bin = files.folder + "/bin";
    fs::create_directories(bin);
    std::error_code linked;
    fs::create_hard_link(QCoreApplication::applicationFilePath().toStdString(), bin + "/kestrel",
                         linked);
    if (linked)
      fs::copy_file(QCoreApplication::applicationFilePath().toStdString(), bin + "/kestrel");
    fs::copy_file(files.format_file, bin + "/" + std::string(settings::kCatalogueFileName));
    {
      settings::IniFile settings(bin + "/" + std::string(settings::kSettingsFileName));
      QVERIFY(settings.WriteString(settings::kSettingsSection, settings::key::kOutPutDir, out));
    }
    const std::string clip = LongClip();
    QVERIFY(!clip.empty());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_STATE_HOME", QString::fromStdString(files.folder + "/state"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(files.folder + "/config"));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(files.folder + "/cache"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(files.folder + "/runtime"));
    fs::create_directories(files.folder + "/runtime");
    fs::permissions(files.folder + "/runtime", fs::perms::owner_all);
    if (paused) env.insert("KESTREL_TEST_PAUSE", "1");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromStdString(bin + "/kestrel"),
                  {QString::fromLatin1(kChildSwitch), QString::fromStdString(clip)});
    QVERIFY(program.waitForStarted(10000));

    // The run writes its hidden partial file, and the list is kept, before the signal.
    QVERIFY2(WaitUntil([&] { return PartialSize(out) > 0 && fs::exists(state_file); }, 60000),
             "the run writes");
    if (paused) QVERIFY(WaitUntil([&] { return fs::exists(bin + "/paused"); }, 60000));
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), signal_number);

    QVERIFY2(program.waitForFinished(20000), "the program ends within seconds");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal_number);
    std::vector<std::string> kept;
    for (const std::string& name : Names(out)) {
      QVERIFY2(name.front() != '.', name.c_str());  // no partial file, no folder lock
      kept.push_back(name);
    }
    QCOMPARE(kept.size(), size_t(1));
    QVERIFY2(kept[0].find("(partial)") != std::string::npos, kept[0].c_str());
    QVERIFY(test::Ffprobe(out + "/" + kept[0]).count("streams.stream.0.codec_name") > 0);
    QVERIFY(!fs::exists(out + "/" + jobs::kFolderLockName));
    const auto parsed = jobs::ParseQueueState(ReadText(state_file));
    QVERIFY2(parsed.state, parsed.error.c_str());
    QCOMPARE(parsed.state->rows.size(), size_t(1));
    QCOMPARE(parsed.state->rows[0].Caption, clip);
  }
};

// The program's side: converts the file named after the switch and waits for a signal.
int RunAsProgram(int argc, char** argv) {
  static FakeDialogs dialogs;  // a box nobody answers would keep the program waiting
  app::StartHooks hooks;
  hooks.window_shown = [](ui::MainWindow& window) {
    if (!WaitUntil([&] { return window.Jobs().Count() == 1 && !window.Adding(); }, 30000)) return;
    QTest::mouseClick(window.SecondStartButton(), Qt::LeftButton);
    if (!qEnvironmentVariableIsSet("KESTREL_TEST_PAUSE")) return;
    // Paused once the run is under way (its row shows a share done), as a user pauses.
    WaitUntil(
        [&] {
          const std::string& done = window.Jobs().Row(0).ProgressText;
          return !done.empty() && done != "0%";
        },
        30000);
    if (!window.Run().Running()) return;
    window.Run().Pause();
    std::ofstream(settings::ExecutableDir() + "paused") << "1";
  };
  return app::RunKestrel(argc, argv, hooks);
}

}  // namespace kestrel::uitest

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kestrel::uitest::kChildSwitch)
    return kestrel::uitest::RunAsProgram(argc - 1, argv + 1);
  QApplication app(argc, argv);
  kestrel::QtMainThread dispatcher;
  kestrel::SetMainThreadDispatcher(&dispatcher);
  int result = 0;
  {
    kestrel::uitest::ProgramSignalsTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  kestrel::SetMainThreadDispatcher(nullptr);
  return result;
}

#include "program_signals_test.moc"
