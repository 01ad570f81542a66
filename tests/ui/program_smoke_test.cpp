// The program as it starts for a user, through its own start-up code (not a test's own
// wiring): a file named on the command line is added, a second start hands its files to
// the running window and ends, the editing windows are plugged in, a profile is picked in the
// picker, Start converts the three files, and the window closes. A window the start-up stops
// plugging in, or a second window opening, fails here.
//
// This executable lives in a folder of its own (with a copy of the catalogue), so its
// settings file beside it belongs to it alone; HOME points into the test folder.
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/kestrel_main.h"
#include "settings/ini_file.h"
#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/main_window.h"

namespace kestrel::uitest {
namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAIL: %s\n", what);
  ++failures;
}

// Runs inside the program's event loop once its window shows.
void Drive(ui::MainWindow& window, const std::vector<std::string>& clips, const std::string& out) {
  FakeDialogs dialogs;
  Check(WaitUntil([&] { return window.Jobs().Count() == 1 && !window.Adding(); }, 30000),
        "the file named on the command line is added");

  // A second start with the same settings hands its files over and ends at once: they are
  // in the list the first window keeps, not in a window of their own that keeps none.
  QProcess second;
  second.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--second-start"), QString::fromStdString(clips[1]),
                QString::fromStdString(clips[2])});
  Check(WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000),
        "the second start ends");
  Check(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
        "the second start ends well");
  Check(WaitUntil([&] { return window.Jobs().Count() == 3 && !window.Adding(); }, 30000),
        "the running window takes the second start's files");

  // The editing windows are plugged in: their entries are enabled for the selected row.
  emit window.EditMenu()->aboutToShow();
  const QList<QAction*> edits = window.EditMenu()->actions();
  Check(edits.size() > 2 && edits[0]->isEnabled() && edits[1]->isEnabled() && edits[2]->isEnabled(),
        "crop, trim and effects can be opened");

  Check(PickProfile(window, 2602), "the profile is picked in the picker");
  bool finished = false;
  QObject::connect(&window, &ui::MainWindow::RunFinished, [&] { finished = true; });
  QTest::mouseClick(window.SecondStartButton(), Qt::LeftButton);
  Check(WaitUntil([&] { return finished; }, 240000), "the run ends");
  for (const char* name :
       {"smoke_first_(new).mp4", "smoke_second_(new).mp4", "smoke_third_(new).mp4"}) {
    const std::string output = out + "/" + name;
    Check(std::filesystem::exists(output) &&
              test::Ffprobe(output).count("streams.stream.0.codec_name") > 0,
          name);
  }
  for (const FakeDialogs::Shown& shown : dialogs.messages)
    std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
  Check(dialogs.messages.isEmpty(), "no message box came up");
  window.close();
  Check(!window.isVisible(), "the window closes");
}

}  // namespace
}  // namespace kestrel::uitest

int main(int argc, char** argv) {
  using namespace kestrel;
  // The second start: the program with the file named after the switch.
  if (argc > 1 && std::string(argv[1]) == "--second-start")
    return app::RunKestrel(argc - 1, argv + 1);

  const std::string folder = uitest::FreshFiles("program_smoke").folder;
  ::setenv("HOME", folder.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
  // A settings file of its own, where opening the output folder after the run succeeds
  // (the test machine has no file manager).
  std::filesystem::remove(settings::SettingsFilePath());
  {
    settings::IniFile stored(settings::SettingsFilePath());
    stored.WriteString(settings::kSettingsSection, settings::key::kOpenFolderCommand, "true");
  }
  const std::string out = settings::DefaultOutputFolder();
  std::vector<std::string> clips;
  for (const char* name : {"smoke_first.mkv", "smoke_second.mkv", "smoke_third.mkv"}) {
    clips.push_back(folder + "/" + name);
    std::filesystem::copy_file(uitest::SmallClip("smoke_clip.mkv", 1), clips.back());
  }

  bool driven = false;
  app::StartHooks hooks;
  hooks.window_shown = [&](ui::MainWindow& window) {
    driven = true;
    uitest::Drive(window, clips, out);
  };
  std::string program = argv[0];
  std::vector<char*> args = {program.data(), clips[0].data()};
  const int code = app::RunKestrel(static_cast<int>(args.size()), args.data(), hooks);
  uitest::Check(driven, "the window shows");
  uitest::Check(code == 0, "the program ends with 0");
  std::printf("%s\n", uitest::failures == 0 ? "PASS: the program converts" : "FAILED");
  return uitest::failures == 0 ? 0 : 1;
}
