// The media libraries of a "LibAV" folder beside kestrel-cli: they are the ones used, each
// mapped once, and a broken folder says which library it could not load.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "medialib/library_loader.h"
#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// The file the system search finds for a soname.
std::string SystemCopy(const std::string& soname) {
  // Asks the dynamic linker to load the soname through its usual search and returns the path it
  // mapped, or an empty string when nothing is found; RTLD_LOCAL keeps the library's symbols out
  // of the test's global scope.
  void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return "";
  link_map* map = nullptr;
  std::string path;
  // The link map's l_name is the file the loader actually opened; it is copied into a string
  // before the handle is closed.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) path = map->l_name;
  dlclose(handle);
  return path;
}

// One list serves both building the LibAV folder and reading the linker's trace, so the two always
// name the same sonames.
const int kMediaLibraries[] = {liAVUtil,   liSwResample, liSwScale, liAVCodec,
                               liAVFormat, liAVFilter,   liAVDevice};

// A program folder of its own with a LibAV folder holding copies of the media libraries.
std::string ProgramWithLibraryFolder(const std::string& name) {
  const std::string folder = test::TempDir() + "/" + name;
  // copy_file throws when the target already exists, so a folder left by an earlier run must go
  // first.
  fs::remove_all(folder);
  const std::string program = test::InstallCli(folder);
  fs::create_directories(folder + "/LibAV");
  for (int i : kMediaLibraries) {
    const std::string source = SystemCopy(LibraryFileName(i));
    // A library missing from the system records a failure, but the other copies are still made.
    EXPECT_FALSE(source.empty()) << LibraryFileName(i);
    if (!source.empty()) fs::copy_file(source, folder + "/LibAV/" + LibraryFileName(i));
  }
  return program;
}

std::string Clip() {
  return test::MakeFixture("libfolder_clip.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                           "-f lavfi -i sine=duration=1 -c:v mpeg4 -c:a mp2");
}

// Every media library the program initialised, by soname, with the files it came from
// (the dynamic linker's own account).
std::map<std::string, std::set<std::string>> InitialisedLibraries(const std::string& debug_log) {
  // Each soname maps to the set of distinct files it was initialised from, so two different copies
  // of one library show up as two entries.
  std::map<std::string, std::set<std::string>> seen;
  std::istringstream lines(debug_log);
  const std::string marker = "calling init: ";
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    // The path is everything after the marker, e.g. "calling init: /x/LibAV/libavutil.so.58" gives
    // "/x/LibAV/libavutil.so.58".
    const std::string path = line.substr(at + marker.size());
    const std::string file = fs::path(path).filename().string();
    for (int i : kMediaLibraries)
      if (file == LibraryFileName(i)) seen[file].insert(path);
  }
  return seen;
}

TEST(LibraryFolder, ItsCopiesAreTheOnlyOnesMapped) {
  const std::string program = ProgramWithLibraryFolder("libfolder_good");
  // The trailing slash stops the prefix check from accepting a sibling folder such as "LibAVold".
  const std::string folder = fs::path(program).parent_path().string() + "/LibAV/";
  const std::string out = test::TempDir() + "/libfolder_out";
  fs::remove_all(out);
  for (const std::string& arguments :
       {"info " + test::ShellQuote(Clip()), "convert --profile 2604 --output-dir " +
                                                test::ShellQuote(out) + " " +
                                                test::ShellQuote(Clip())}) {
    SCOPED_TRACE(arguments);
    // LD_DEBUG=libs makes the dynamic linker write its trace to stderr, which is what
    // InitialisedLibraries reads.
    const test::CliRun run = test::RunCli(program, arguments, "LD_DEBUG=libs");
    // Only the last 3000 characters are shown, because the linker trace makes stderr long.
    ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
    const auto seen = InitialisedLibraries(run.err);
    // Without this, an empty map would pass the loop below with nothing checked.
    ASSERT_TRUE(seen.count(LibraryFileName(liAVUtil))) << "libavutil was not loaded at all";
    for (const auto& [file, paths] : seen) {
      EXPECT_EQ(paths.size(), 1u) << file << " is mapped more than once";
      for (const std::string& path : paths)
        EXPECT_EQ(path.rfind(folder, 0), 0u) << file << " came from " << path;
    }
  }
}

TEST(LibraryFolder, ABrokenCopyGivesTheLoadLibraryText) {
  const std::string program = ProgramWithLibraryFolder("libfolder_broken");
  const std::string broken =
      fs::path(program).parent_path().string() + "/LibAV/" + LibraryFileName(liAVCodec);
  fs::remove(broken);
  // The copy is replaced with a text file, so the loader finds the name but cannot load it.
  std::ofstream(broken) << "not a shared object\n";
  const std::string out = test::TempDir() + "/libfolder_broken_out";
  for (const std::string& arguments :
       {"info " + test::ShellQuote(Clip()), "convert --profile 2604 --output-dir " +
                                                test::ShellQuote(out) + " " +
                                                test::ShellQuote(Clip())}) {
    SCOPED_TRACE(arguments);
    const test::CliRun run = test::RunCli(program, arguments);
    EXPECT_EQ(run.status, 1);
    // The message must name the full path of the broken copy, not just its soname.
    EXPECT_NE(run.err.find("Load library " + broken + " error: "), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace kestrel
