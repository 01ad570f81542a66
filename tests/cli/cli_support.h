// Running copies of the built kestrel-cli as a user would, from folders of a test's own.
#pragma once

#include <string>

namespace kestrel::test {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Copies the built program, its catalogue and its Qt module into `folder` (created when
// missing, earlier copies replaced) and returns the program's path there. A settings file
// is then read from that folder only, so a fresh folder starts from no settings at all.
std::string InstallCli(const std::string& folder);

// Runs `program` with `arguments` (already quoted for the shell), after the environment
// assignments `environment` ("NAME=value ..."), and collects its output and status.
CliRun RunCli(const std::string& program, const std::string& arguments,
              const std::string& environment = "");

}  // namespace kestrel::test
