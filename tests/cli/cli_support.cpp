#include "tests/cli/cli_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fixtures.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

// A ThreadSanitizer build of the program hears the same suppressions as the test
// executables: the media libraries and Qt are not built for it, so their own threads
// would show up as races. Other builds ignore the variable.
std::string TsanEnvironment() {
  static const std::string assignment = [] {
    const std::string file = TempDir() + "/cli-support-tsan.supp";
    std::ofstream(file) << "race:libavcodec.so\nrace:libavutil.so\nrace:libavfilter.so\n"
                           "race:libavformat.so\nrace:libswscale.so\nrace:libswresample.so\n"
                           "race:libx264.so\nrace:libQt6Core.so\nrace:libQt6Gui.so\n";
    return "TSAN_OPTIONS=" + ShellQuote("suppressions=" + file) + " ";
  }();
  return assignment;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string InstallCli(const std::string& folder) {
  const fs::path built(KESTREL_CLI_PATH);
  fs::create_directories(folder);
  const auto replace = fs::copy_options::overwrite_existing;
  fs::copy_file(built, fs::path(folder) / built.filename(), replace);
  for (const char* companion : {"kestrelxboxformat.ini", "libkestrel_effects_qt.so"}) {
    const fs::path file = built.parent_path() / companion;
    if (fs::exists(file)) fs::copy_file(file, fs::path(folder) / companion, replace);
  }
  return (fs::path(folder) / built.filename()).string();
}

CliRun RunCli(const std::string& program, const std::string& arguments,
              const std::string& environment) {
  static int runs = 0;
  const std::string err_path = TempDir() + "/cli-support-stderr-" + std::to_string(++runs);
  CliRun run;
  run.status = RunCommand(TsanEnvironment() + environment + " " + ShellQuote(program) + " " +
                              arguments + " 2>" + ShellQuote(err_path),
                          &run.out);
  run.err = ReadText(err_path);
  return run;
}

}  // namespace kestrel::test
