// Running the built kestrel-cli as a user would, from a folder of the test's own: the
// program reads the settings file and the catalogue beside it.
#pragma once

#include <optional>
#include <string>

namespace kestrel::test {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Q(const std::string& text);  // quoted for the shell

// Assignments that go before the program in a command line: the ThreadSanitizer
// suppressions (the media libraries and Qt are not built for it; other builds ignore the
// variable) and a temporary folder of the install's own.
class CliInstall {
 public:
  // A folder named `name` holding links to the built program and its mark module, and
  // the shipped catalogue.
  explicit CliInstall(const std::string& name);
  // The same with `catalogue` as the catalogue's text (nullopt: no catalogue at all).
  CliInstall(const std::string& name, const std::optional<std::string>& catalogue);

  const std::string& Folder() const { return folder_; }
  std::string Program() const { return folder_ + "/kestrel-cli"; }
  std::string SettingsFile() const { return folder_ + "/kestrelxboxvideoconverter.ini"; }
  std::string CatalogueFile() const { return folder_ + "/kestrelxboxformat.ini"; }
  // The program's temporary folder ($TMPDIR of every run).
  std::string TempFolder() const { return folder_ + "/tmp"; }
  // "env", the environment and the program, ready for arguments.
  std::string CommandPrefix() const;

  CliRun Run(const std::string& arguments) const;

 private:
  std::string folder_;
};

// Copies (or links) the built program, its catalogue and its Qt module into `folder`
// (created when missing, earlier copies replaced) and returns the program's path there. A
// settings file is then read from that folder only, so a fresh folder starts from no
// settings at all.
std::string InstallCli(const std::string& folder);

// Runs `program` with `arguments` (already quoted for the shell), after the environment
// assignments `environment` ("NAME=value ..."), and collects its output and status.
CliRun RunCli(const std::string& program, const std::string& arguments,
              const std::string& environment = "");

// The install every test shares: the shipped catalogue, no settings file.
const CliInstall& SharedCli();
CliRun Cli(const std::string& arguments);

// A fresh, empty folder for the running test (with `suffix` for more than one).
std::string OutDir(const std::string& suffix = "");
// A one-second 64x48 MPEG-4 + MP2 AVI clip made once per build tree.
std::string GoodClip(const std::string& name);
// Regular files in a folder, hidden ones included.
int FilesIn(const std::string& dir);
std::string ReadText(const std::string& path);
bool Contains(const std::string& text, const std::string& part);

}  // namespace kestrel::test
