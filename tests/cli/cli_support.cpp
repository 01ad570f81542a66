#include "tests/cli/cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fixtures.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

std::string TsanSuppressions() {
  static const std::string file = [] {
    const std::string path = TempDir() + "/cli-tsan.supp";
    std::ofstream(path) << "race:libavcodec.so\nrace:libavformat.so\nrace:libavutil.so\n"
                           "race:libavfilter.so\nrace:libswscale.so\nrace:libswresample.so\n"
                           "race:libx264.so\nrace:libQt6Core.so\nrace:libQt6Gui.so\n";
    return path;
  }();
  return file;
}

// A hard link where the file system allows one (no copy of a large program per test).
void LinkOrCopy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove(to, ec);
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::string TsanAssignment() {
  return "TSAN_OPTIONS=" + Q("suppressions=" + TsanSuppressions()) + " ";
}

}  // namespace

std::string Q(const std::string& text) {
  return ShellQuote(text);
}

// The catalogue is copied, never linked: tests write catalogues of their own there.
std::string InstallCli(const std::string& folder) {
  const fs::path built(KESTREL_CLI_PATH);
  fs::create_directories(folder);
  for (const fs::path& file : {built, built.parent_path() / "libkestrel_effects_qt.so"})
    if (fs::exists(file)) LinkOrCopy(file, fs::path(folder) / file.filename());
  fs::copy_file(built.parent_path() / "kestrelxboxformat.ini",
                fs::path(folder) / "kestrelxboxformat.ini", fs::copy_options::overwrite_existing);
  return (fs::path(folder) / built.filename()).string();
}

CliRun RunCli(const std::string& program, const std::string& arguments,
              const std::string& environment) {
  static int runs = 0;
  const std::string err_path = TempDir() + "/cli-support-stderr-" + std::to_string(++runs);
  CliRun run;
  run.status = RunCommand(
      TsanAssignment() + environment + " " + Q(program) + " " + arguments + " 2>" + Q(err_path),
      &run.out);
  run.err = ReadText(err_path);
  return run;
}

CliInstall::CliInstall(const std::string& name) : folder_(TempDir() + "/cli-bin/" + name) {
  fs::remove_all(folder_);
  fs::create_directories(TempFolder());
  InstallCli(folder_);
}

CliInstall::CliInstall(const std::string& name, const std::optional<std::string>& catalogue)
    : CliInstall(name) {
  fs::remove(CatalogueFile());
  if (catalogue) std::ofstream(CatalogueFile()) << *catalogue;
}

std::string CliInstall::CommandPrefix() const {
  return "env " + TsanAssignment() + "TMPDIR=" + Q(TempFolder()) + " " + Q(Program()) + " ";
}

CliRun CliInstall::Run(const std::string& arguments) const {
  const std::string err_path = folder_ + "/stderr.txt";
  CliRun run;
  run.status = RunCommand(CommandPrefix() + arguments + " </dev/null 2>" + Q(err_path), &run.out);
  run.err = ReadText(err_path);
  return run;
}

const CliInstall& SharedCli() {
  static const CliInstall install("shared");
  return install;
}

CliRun Cli(const std::string& arguments) {
  return SharedCli().Run(arguments);
}

std::string OutDir(const std::string& suffix) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string dir = TempDir() + "/cli/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string GoodClip(const std::string& name) {
  return MakeFixture(name,
                     "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                     "-f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -c:a mp2");
}

int FilesIn(const std::string& dir) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    count += entry.is_regular_file() ? 1 : 0;
  return count;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace kestrel::test
