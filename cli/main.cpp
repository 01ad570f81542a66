/*
 * Commands register themselves at start-up through static CommandRegistrar objects, and main
 * passes the remaining arguments to the command named by the first one. The list is a
 * function-local static, so it is built on first use, whatever order the static objects of other
 * files are initialised in.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_registry.h"
#include "medialib/library_loader.h"
#include "settings/locations.h"

namespace kestrel::cli {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

CommandRegistrar::CommandRegistrar(std::string name, std::string summary, CommandFn run) {
  Commands().push_back({std::move(name), std::move(summary), std::move(run)});
}

namespace {
void PrintUsage(FILE* out) {
  std::fprintf(out, "Usage: kestrel-cli COMMAND [ARGS...]\n\nCommands:\n");
  // The list is copied, so sorting for display leaves the registration order that main searches
  // unchanged.
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const Command& c : commands)
    std::fprintf(out, "  %-10s %s\n", c.name.c_str(), c.summary.c_str());
  std::fprintf(out, "\nRun 'kestrel-cli COMMAND --help' for the options of a command.\n");
}
}  // namespace

}  // namespace kestrel::cli

int main(int argc, char** argv) {
  using namespace kestrel::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  // No arguments at all is a usage error (standard error, status 2); an explicit help request goes
  // to standard output with status 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // Like the windows, the program takes the media libraries of a "LibAV" folder beside it
  // when there is one.
  kestrel::SetLibraryPath(kestrel::settings::ExecutableDir() + "LibAV");
  for (const Command& c : Commands()) {
    // The first registered command with a matching name runs.
    if (c.name == args[0]) return c.run({args.begin() + 1, args.end()});
  }
  std::fprintf(stderr, "kestrel-cli: unknown command '%s'\n", args[0].c_str());
  PrintUsage(stderr);
  return 2;
}
