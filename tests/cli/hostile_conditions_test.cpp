// kestrel-cli tried as a hostile or unlucky user would: runs side by side into one folder,
// stops of every kind, a full disk, files that never end, names that look like URLs,
// profiles and marks that cannot work, thousands of files. Nothing is lost, nothing hangs,
// no failure is reported as success, and nothing but whole files is left behind.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

// Every name in a folder, hidden ones included.
std::set<std::string> Names(const std::string& dir) {
  // Names come back sorted. A folder that does not exist or cannot be read gives an empty set,
  // because the error code is taken instead of an exception being thrown.
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    names.insert(entry.path().filename().string());
  return names;
}

// Only finished or cleanly ended files under their final names: no hidden partial file,
// and each file plays.
void ExpectOnlyWholeFiles(const std::string& dir) {
  // A hidden name counts as one failure and is then skipped without being probed. A visible file
  // must probe and have a positive duration. The ASSERT ends only this helper, not the calling
  // test.
  for (const std::string& name : Names(dir)) {
    EXPECT_NE(name.front(), '.') << "left behind: " << name;
    if (name.front() == '.') continue;
    auto probe = Ffprobe(dir + "/" + name);
    ASSERT_FALSE(probe.empty()) << name << " does not play";
    EXPECT_GT(std::stod(probe["format.duration"]), 0) << name;
  }
}

// At 120 seconds this clip is still being converted when a stop arrives. That is what lets the
// stop and pipe tests catch the program in the middle of a file.
std::string LongClip() {
  return MakeFixture("cli_long.avi",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=120 "
                     "-f lavfi -i sine=frequency=440:duration=120 -c:v mpeg4 -c:a mp2");
}

// The scratch folder is kept apart from the output folder, so listing the output folder shows only
// what the program wrote.
std::string Scratch() {
  const std::string dir = OutDir("_scratch");
  return dir;
}

// ---- Two runs into one folder ---------------------------------------------------------

TEST(HostileConditions, RunsSideBySideIntoOneFolderKeepEveryResult) {
  const std::string out = OutDir();
  const std::string scratch = Scratch();
  std::string script;
  // Three background jobs convert sources with the same base name into the same folder, so they
  // compete for the same output name.
  for (int run = 0; run < 3; ++run) {
    const std::string folder = scratch + "/" + std::to_string(run);
    fs::create_directories(folder);
    fs::copy_file(GoodClip("cli_a.avi"), folder + "/same.avi");
    script += SharedCli().CommandPrefix() + "convert --profile 2604 --output-dir " + Q(out) + " " +
              Q(folder + "/same.avi") + " >" + Q(folder + "/log") + " 2>&1 & ";
  }
  std::string statuses;
  // The shell waits for each job in turn and prints its status, so three successes read
  // "0\n0\n0\n".
  ASSERT_EQ(RunCommand("bash -c " + Q(script + "for j in $(jobs -p); do wait $j; echo $?; done"),
                       &statuses),
            0);
  EXPECT_EQ(statuses, "0\n0\n0\n");
  // Each run must claim a distinct name: the plain one, then the ones numbered 1 and 2.
  EXPECT_EQ(Names(out),
            (std::set<std::string>{"same_(new).avi", "same_(new_1).avi", "same_(new_2).avi"}));
  ExpectOnlyWholeFiles(out);
  std::set<std::string> reported;
  for (int run = 0; run < 3; ++run) {
    const std::string log = ReadText(scratch + "/" + std::to_string(run) + "/log");
    // "converted to " is 13 characters long. The substring therefore runs from that phrase to the
    // first space after the path, and three distinct strings mean three distinct reported files.
    const size_t at = log.find("converted to ");
    ASSERT_NE(at, std::string::npos) << log;
    reported.insert(log.substr(at, log.find(' ', at + 13) - at));
  }
  EXPECT_EQ(reported.size(), 3u) << "each run reports the file it wrote";
}

// ---- Names ------------------------------------------------------------------------------

TEST(HostileConditions, NameTooLongForTheFileSystemIsShortenedByCharacters) {
  const std::string out = OutDir();
  std::string base;
  // The base name is 249 bytes before ".avi" and the suffix are added, so the output name must be
  // shortened.
  for (int i = 0; i < 83; ++i) base += "\xe6\xbc\xa2";  // 83 CJK characters, 249 bytes
  const std::string source = Scratch() + "/" + base + ".avi";
  fs::copy_file(GoodClip("cli_a.avi"), source);
  const CliRun run = Cli("convert --profile 2604 --output-dir " + Q(out) + " " + Q(source));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::set<std::string> names = Names(out);
  ASSERT_EQ(names.size(), 1u);
  const std::string name = *names.begin();
  EXPECT_LE(name.size(), 230u);
  ASSERT_TRUE(name.ends_with("_(new).avi")) << name;
  // "_(new).avi" is 10 characters, so `kept` is what remains of the source's base name. A length
  // divisible by 3 shows that no 3-byte character was cut in half.
  const std::string kept = name.substr(0, name.size() - 10);
  EXPECT_EQ(kept.size() % 3, 0u) << "whole characters only";
  EXPECT_TRUE(base.starts_with(kept));
  ExpectOnlyWholeFiles(out);
}

// The folder exists but its user cannot look into it: an error at once, not a count
// towards the largest number.
TEST(HostileConditions, OutputFolderThatCannotBeEnteredIsAnError) {
  // The program has to run as a user other than root, because root would still enter a folder
  // whose permissions are none.
  if (geteuid() != 0 || RunCommand("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv to run the program as another user";
  const std::string out = OutDir();
  fs::permissions(out, fs::perms::none);
  const std::string clip = GoodClip("cli_a.avi");
  std::string printed;
  // The run is bounded by timeout 60 and drops to uid and gid 65534 with no groups. HOME and
  // TMPDIR point away from root's own folders.
  const int status =
      RunCommand("timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups " +
                     std::string("env TMPDIR=/tmp HOME=/nonexistent ") + Q(SharedCli().Program()) +
                     " convert --profile 2604 --output-dir " + Q(out) + " " + Q(clip) + " 2>&1",
                 &printed);
  // Permissions are restored as soon as the run ends, before any check, so the folder is back to
  // normal whatever the checks find.
  fs::permissions(out, fs::perms::owner_all);
  EXPECT_EQ(status, 1) << printed;
  EXPECT_TRUE(Contains(printed, "cannot use the output folder " + out + ": Permission denied"))
      << printed;
  EXPECT_TRUE(Names(out).empty());
}

// Relative names that begin like a protocol of the libraries are files all the same.
TEST(HostileConditions, NamesThatLookLikeUrlsAreFiles) {
  const std::string scratch = Scratch();
  // Both names begin with a protocol prefix of the libraries, followed by a colon.
  for (const char* name : {"pipe:x.avi", "subfile:y.avi"})
    fs::copy_file(GoodClip("cli_a.avi"), scratch + "/" + name);
  std::string out;
  const int status =
      RunCommand("cd " + Q(scratch) + " && " + SharedCli().CommandPrefix() +
                     "convert --profile 2500 --output-dir pipe:o pipe:x.avi subfile:y.avi 2>&1",
                 &out);
  EXPECT_EQ(status, 0) << out;
  // The report must name the file under an absolute path in a real folder called "pipe:o".
  EXPECT_TRUE(Contains(out, "converted to " + scratch + "/pipe:o/pipe:x_(new).mkv")) << out;
  // A short standard output shows that no media data was written there. Only messages are allowed
  // on it.
  EXPECT_LT(out.size(), 2000u) << "nothing but messages on standard output";
  EXPECT_EQ(Names(scratch + "/pipe:o"),
            (std::set<std::string>{"pipe:x_(new).mkv", "subfile:y_(new).mkv"}));
  ExpectOnlyWholeFiles(scratch + "/pipe:o");
}

// ---- Files that never end ---------------------------------------------------------------

struct EndlessCase {
  const char* name;
  // The role decides which file is replaced by the special one. For every role except "source",
  // the source is a good clip.
  const char* role;     // "settings", "catalogue", "source"
  const char* special;  // "zero" (a link to /dev/zero), "fifo" or "folder"
  const char* command;  // "convert" or "profiles"
  int status;
  const char* message;
};

const EndlessCase kEndless[] = {
    {"SettingsLinkToDevZero", "settings", "zero", "convert", 0,
     "it is not a regular file; the defaults are used"},
    {"SettingsFifo", "settings", "fifo", "convert", 0, "it is not a regular file"},
    {"CatalogueLinkToDevZero", "catalogue", "zero", "convert", 1, "cannot be used: Cannot read"},
    {"CatalogueFifo", "catalogue", "fifo", "profiles", 1, "it is not a regular file"},
    {"SourceFifo", "source", "fifo", "convert", 1, "is not a regular file"},
    {"SourceDevZero", "source", "zero", "convert", 1, "is not a regular file"},
    {"SourceFolder", "source", "folder", "convert", 1, "is a folder"},
};

class EndlessFiles : public testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessFiles, AreRefusedOrReadAsEmptyWithoutHanging) {
  const EndlessCase& c = GetParam();
  const CliInstall install(std::string("endless_") + c.name);
  const std::string out = OutDir();
  const std::string role = c.role;
  // The settings and catalogue paths come from the install, and a source special goes under
  // scratch.
  const std::string path = role == "settings"    ? install.SettingsFile()
                           : role == "catalogue" ? install.CatalogueFile()
                                                 : Scratch() + "/special.avi";
  // Whatever stood at the path is removed first, so the link, FIFO or folder can be created under
  // that name.
  fs::remove(path);
  const std::string special = c.special;
  if (special == "zero") fs::create_symlink("/dev/zero", path);
  if (special == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
  if (special == "folder") fs::create_directories(path);
  const std::string source = role == "source" ? path : GoodClip("cli_a.avi");
  // The "profiles" command takes no output folder and no source.
  const std::string arguments =
      std::string(c.command) == "profiles"
          ? "profiles"
          : "convert --profile 2604 --output-dir " + Q(out) + " " + Q(source);
  // A program that hangs is ended by timeout's 124.
  std::string printed;
  const int status =
      RunCommand("timeout 60 " + install.CommandPrefix() + arguments + " 2>&1", &printed);
  EXPECT_EQ(status, c.status) << printed;
  EXPECT_TRUE(Contains(printed, c.message)) << printed;
  // When the run succeeds, the one good source must yield exactly one file. When it fails, nothing
  // may be written.
  EXPECT_EQ(FilesIn(out), c.status == 0 ? 1 : 0);
  ExpectOnlyWholeFiles(out);
}

INSTANTIATE_TEST_SUITE_P(Hostile, EndlessFiles, testing::ValuesIn(kEndless),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Image marks ------------------------------------------------------------------------

// A BMP header of a 24-bit picture of the given size (the pixels are not needed).
std::string BmpHeader(int width, int height) {
  // Only the 54-byte file and info headers are filled in. Every field not set stays zero.
  std::string header(54, '\0');
  // Writes a 32-bit value little-endian, lowest byte first, at the given byte offset.
  auto put32 = [&](size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  // The header sets the offset of the pixel data (54) and the info header size (40), then width
  // and height, one plane, and 24 bits per pixel.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  header[26] = 1;
  header[28] = 24;
  return header;
}

struct MarkCase {
  const char* name;
  std::function<std::string(const std::string& scratch)> make;  // the mark's path
  const char* reason;
};

const MarkCase kMarks[] = {
    {"TextFile", [](const std::string&) { return std::string("/etc/passwd"); },
     "it is not a BMP picture"},
    {"Video", [](const std::string&) { return GoodClip("cli_a.avi"); }, "it is not a BMP picture"},
    {"CorruptBmp",
     [](const std::string& scratch) {
       // Only the first 40 of the 54 header bytes are written, so the header ends early.
       std::ofstream(scratch + "/corrupt.bmp") << BmpHeader(64, 64).substr(0, 40);  // cut short
       return scratch + "/corrupt.bmp";
     },
     "Cannot read the image mark"},
    // 1.2 GB on paper (a sparse file): refused by its header, before any of it is read.
    {"HugeBmp",
     [](const std::string& scratch) {
       const std::string path = scratch + "/huge.bmp";
       std::ofstream(path) << BmpHeader(20000, 20000);
       // Each 20000-pixel row of 24-bit pixels takes 60000 bytes. The size is therefore 54 + 20000
       // × 60000 = 1,200,000,054 bytes, and resizing leaves all of it unwritten.
       fs::resize_file(path, 54 + 20000ULL * 60000);
       return path;
     },
     "it is 20000 x 20000 pixels; a mark may be at most 8192 pixels on a side"},
};

class UnusableMarks : public testing::TestWithParam<MarkCase> {};

TEST_P(UnusableMarks, AreRefusedBeforeConverting) {
  const std::string out = OutDir();
  const std::string mark = GetParam().make(Scratch());
  const CliRun run = Cli("convert --profile 2604 --image " + Q(mark) + " --output-dir " + Q(out) +
                         " " + Q(GoodClip("cli_a.avi")));
  // Every unusable mark must end the run with status 2 and leave the output folder empty.
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Contains(run.err, GetParam().reason)) << run.err;
  EXPECT_TRUE(Names(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Hostile, UnusableMarks, testing::ValuesIn(kMarks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Stops ------------------------------------------------------------------------------

struct StopCase {
  const char* name;
  // Shell text run once the first progress line is out; $pid is the program.
  const char* stop;
  // This is the status the shell reports for the program. SIGKILL gives 128 + 9 = 137, and every
  // other stop here expects 130.
  int status;
  bool clean;  // the stopped file is ended cleanly and kept under its partial name
};

const StopCase kStops[] = {
    {"Interrupt", "kill -INT $pid", 130, true},
    {"Terminate", "kill -TERM $pid", 130, true},
    {"HangUp", "kill -HUP $pid", 130, true},
    {"SecondInterrupt", "kill -INT $pid; sleep 0.05; kill -INT $pid", 130, false},
    {"Kill", "kill -KILL $pid", 137, false},
};

class Stops : public testing::TestWithParam<StopCase> {};

// After any stop the folder holds only whole files under final names, and after the next
// run nothing else is left anywhere: no partial file, no lock, no copy of the settings.
void RestartAndExpectNothingLeft(const CliInstall& install, const std::string& out) {
  // A second run of the same install, with a different clip, must succeed even though the stopped
  // run left things behind.
  const CliRun restart =
      install.Run("convert --profile 2604 --output-dir " + Q(out) + " " + Q(GoodClip("cli_b.avi")));
  EXPECT_EQ(restart.status, 0) << restart.err;
  EXPECT_TRUE(Names(out).contains("cli_b_(new).avi"));
  ExpectOnlyWholeFiles(out);
  // The message operand is evaluated only when the check fails. So `begin()` is dereferenced only
  // when the set is non-empty, and it names the first leftover.
  EXPECT_TRUE(Names(install.TempFolder()).empty()) << *Names(install.TempFolder()).begin();
}

TEST_P(Stops, LeaveOnlyWholeFilesAndNothingSurvivesARestart) {
  const StopCase& c = GetParam();
  const CliInstall install(std::string("stop_") + c.name);
  const std::string out = OutDir();
  const std::string log = Scratch() + "/log.txt";
  // One file at a time: the second has not begun when the run is stopped.
  const std::string script = install.CommandPrefix() +
                             "convert --profile 2604 --jobs 1 --output-dir " + Q(out) + " " +
                             Q(LongClip()) + " " + Q(GoodClip("cli_a.avi")) + " >" + Q(log) +
                             " 2>&1 & pid=$!; for i in $(seq 300); do grep -q '%' " + Q(log) +
                             " && break; sleep 0.1; done; " + c.stop + "; wait $pid; echo $?";
  std::string status;
  ASSERT_EQ(RunCommand("bash -c " + Q(script), &status), 0);
  EXPECT_EQ(status, std::to_string(c.status) + "\n") << ReadText(log);
  // Any visible name may only be the long clip's partial name. Hidden leftovers are allowed at
  // this point and are checked after the restart.
  for (const std::string& name : Names(out))
    if (name.front() != '.') {
      EXPECT_EQ(name, "cli_long_(new) (partial).avi");
    }
  // For stops expected to end cleanly, the partial file must exist and must play. For the other
  // stops it may be absent or unplayable.
  if (c.clean) {
    EXPECT_TRUE(Names(out).contains("cli_long_(new) (partial).avi")) << ReadText(log);
    ExpectOnlyWholeFiles(out);
  }
  RestartAndExpectNothingLeft(install, out);
}

INSTANTIATE_TEST_SUITE_P(Hostile, Stops, testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader of the output goes away: the run stops as for Ctrl-C.
TEST(HostileConditions, ClosedOutputPipeStopsCleanly) {
  const std::string out = OutDir();
  // The reader takes one line and exits, which closes the pipe. With pipefail the pipeline's
  // status is the program's own, expected to be 130.
  const std::string script = "set -o pipefail; " + SharedCli().CommandPrefix() +
                             "convert --profile 2604 --output-dir " + Q(out) + " " + Q(LongClip()) +
                             " 2>/dev/null | (read -r line; exit 0)";
  std::string printed;
  EXPECT_EQ(RunCommand("bash -c " + Q(script), &printed), 130);
  EXPECT_EQ(Names(out), (std::set<std::string>{"cli_long_(new) (partial).avi"}));
  ExpectOnlyWholeFiles(out);
}

TEST(HostileConditions, FullDiskLeavesNothingAndSaysSo) {
  // Mounting a tmpfs over the output folder needs root. The test is skipped rather than failed
  // when the mount is refused.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string out = OutDir();
  if (mount("kestrel-test", out.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const CliRun run = Cli("convert --profile 2604 --output-dir " + Q(out) + " " + Q(LongClip()));
  // The listing is taken before unmounting, because after umount the folder shows the empty
  // directory underneath.
  const std::set<std::string> left = Names(out);
  umount(out.c_str());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "the disk is full")) << run.err;
  EXPECT_TRUE(left.empty()) << *left.begin();
}

// Far more files than descriptors: names are claimed without holding files open and each
// task opens its files when its turn comes. (scripts/torture runs 2 000 under 256.)
TEST(HostileConditions, ManyMoreFilesThanDescriptors) {
  const std::string out = OutDir();
  const std::string scratch = Scratch();
  // The 200 sources are hard links to one 0.1-second tone, so there are many names but only one
  // file on disk.
  const std::string tone =
      MakeFixture("cli_tone.wav", "-f lavfi -i sine=duration=0.1 -c:a pcm_s16le");
  std::string files;
  for (int i = 0; i < 200; ++i) {
    const std::string name = scratch + "/t" + std::to_string(i) + ".wav";
    fs::create_hard_link(tone, name);
    files += " " + Q(name);
  }
  std::string printed;
  const int status =
      RunCommand("ulimit -n 64 && " + SharedCli().CommandPrefix() +
                     "convert --profile 2700 --output-dir " + Q(out) + files + " 2>&1 >" +
                     Q(scratch + "/log") + "; s=$?; tail -n 3 " + Q(scratch + "/log") + "; exit $s",
                 &printed);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_TRUE(Contains(printed, "200 of 200 files converted.")) << printed;
  EXPECT_EQ(FilesIn(out), 200);
}

// ---- Failures that were reported as success ---------------------------------------------

// The shipped catalogue's AVI profile with some of its keys replaced.
std::string AviProfile(const std::vector<std::pair<std::string, std::string>>& changes) {
  // The defaults stay in this order. The changes are applied on top, and the text is written in
  // that order.
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Format", "avi"},       {"FileExt", "avi"},         {"VideoSize", "320x240,640x480"},
      {"iVideoSize", "1"},     {"VideoEncoder", "mpeg-4"}, {"iVideoEncoder", "0"},
      {"AudioEncoder", "mp3"}, {"iAudioEncoder", "0"},     {"VideoBitRate", "800"},
      {"AudioBitRate", "128"}, {"SampleRate", "44100"},    {"Channel", "stereo 2 channels"}};
  // "(absent)" removes a key. A key that is already present gets the new value, and an unknown key
  // is appended at the end. For example, {{"AudioEncoder", "(absent)"}} drops only that one line.
  for (const auto& [key, value] : changes) {
    auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
    if (value == "(absent)") {
      if (it != keys.end()) keys.erase(it);
    } else if (it != keys.end()) {
      it->second = value;
    } else {
      keys.emplace_back(key, value);
    }
  }
  // All the keys go under a single section header for profile 2604.
  std::string text = "[formatInfo2604]\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  return text;
}

enum class TCatalogue { kShipped, kGiven, kNone };

struct WrongSuccessCase {
  const char* name;
  TCatalogue catalogue_kind;
  std::string catalogue;  // when given
  std::string settings;   // the settings file's text
  std::string arguments;  // before the source
  int status;
  const char* message;
};

const WrongSuccessCase kWrongSuccess[] = {
    {"FormatThatWritesNoFile", TCatalogue::kShipped, "", "", "--profile 2500 -x f=null", 1,
     "Nothing was written to"},
    {"TrimPastTheEnd", TCatalogue::kShipped, "", "", "--profile 2604 --trim 100", 1,
     "cli_a.avi: ends before the chosen start\n"},
    {"StatisticsFileExists", TCatalogue::kShipped, "", "",
     "--profile 2604 -x vstats_file=%EXISTING%", 1, "exists already and is not written over"},
    {"UnknownVideoEncoder", TCatalogue::kGiven, AviProfile({{"VideoEncoder", "bogus"}}), "",
     "--profile 2604", 1,
     "profile 2604 (AVI Video (*.avi)) makes no video: the video encoder 'bogus'"},
    {"EmptyLists", TCatalogue::kGiven, AviProfile({{"VideoEncoder", ""}, {"AudioEncoder", ""}}), "",
     "--profile 2604", 1, "makes no video"},
    {"MissingKeys", TCatalogue::kGiven, "[formatInfo2604]\nFormat=avi\nFileExt=avi\n", "",
     "--profile 2604", 1, "lacks its video encoders (key VideoEncoder)"},
    {"NoAudioEncoder", TCatalogue::kGiven, AviProfile({{"AudioEncoder", "(absent)"}}), "",
     "--profile 2604", 1, "makes no audio"},
    {"ZeroFrameSize", TCatalogue::kGiven, AviProfile({{"VideoSize", "0x0"}, {"iVideoSize", "0"}}),
     "", "--profile 2604", 1, "'0x0' of the catalogue"},
    {"HugeFrameSize", TCatalogue::kShipped, "", "[formatInfo2604]\nparaVideoSize=100000x100000\n",
     "--profile 2604", 1,
     "The frame size '100000x100000' (paraVideoSize) is larger than a picture can be"},
    {"CurrentProfileCodeMissing", TCatalogue::kShipped, "", "[settings]\nFormatCode=-1\n", "", 2,
     "the current profile, FormatCode -1 of the settings file"},
    {"CatalogueMissing", TCatalogue::kNone, "", "", "--profile 2604", 1,
     "kestrelxboxformat.ini is missing: it was looked for in"},
    {"CatalogueGarbage", TCatalogue::kGiven, std::string("\x01\x02 not an ini file \xff\n", 20), "",
     "--profile 2604", 1, "is damaged: it describes no profile"},
    {"CatalogueEmpty", TCatalogue::kGiven, "", "", "--profile 2604", 1, "is damaged"},
    // A FIFO would hold the loader until something wrote to it; a bare name would be looked
    // for among the system's libraries.
    {"PlugInThatIsAFifo", TCatalogue::kShipped, "", "", "--profile 2604 -x vhook=%FIFO%", 1,
     "hook_fifo.so is not a regular file, not a plug-in"},
    {"PlugInNamedWithoutAFolder", TCatalogue::kShipped, "", "", "--profile 2604 -x vhook=libm.so.6",
     1, "'libm.so.6' is not an absolute path"},
};

class WrongSuccess : public testing::TestWithParam<WrongSuccessCase> {};

TEST_P(WrongSuccess, IsAFailureWithASentenceAndNoFile) {
  const WrongSuccessCase& c = GetParam();
  const std::string name = std::string("wrong_") + c.name;
  // Only the name is passed for kShipped. For kGiven the optional carries the catalogue text, and
  // for kNone it is empty.
  const CliInstall install = c.catalogue_kind == TCatalogue::kShipped
                                 ? CliInstall(name)
                                 : CliInstall(name, c.catalogue_kind == TCatalogue::kGiven
                                                        ? std::optional<std::string>(c.catalogue)
                                                        : std::nullopt);
  // The settings file is written only when a case supplies text for it.
  if (!c.settings.empty()) std::ofstream(install.SettingsFile()) << c.settings;
  const std::string out = OutDir();
  const std::string scratch = Scratch();
  // This file stands in for an existing statistics file. Its content is checked at the end to show
  // that no case wrote over it.
  const std::string existing = scratch + "/stats.log";
  std::ofstream(existing) << "kept\n";
  const std::string fifo = scratch + "/hook_fifo.so";
  // The FIFO is created in every case, but it is only used where the arguments contain %FIFO%.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::string arguments = c.arguments;
  // Only the first occurrence of each placeholder is replaced by its real path.
  for (const auto& [mark, path] : {std::pair{"%EXISTING%", existing}, std::pair{"%FIFO%", fifo}}) {
    if (const size_t at = arguments.find(mark); at != std::string::npos)
      arguments.replace(at, std::strlen(mark), path);
  }
  const CliRun run = install.Run("convert " + arguments + " --output-dir " + Q(out) + " " +
                                 Q(GoodClip("cli_a.avi")));
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  // A second search, starting just past the first match, must find nothing, so the message is
  // printed exactly once.
  const size_t first = run.err.find(c.message);
  EXPECT_EQ(run.err.find(c.message, first + 1), std::string::npos) << "printed once: " << run.err;
  EXPECT_TRUE(Names(out).empty()) << *Names(out).begin();
  EXPECT_EQ(ReadText(existing), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(Hostile, WrongSuccess, testing::ValuesIn(kWrongSuccess),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileConditions, ProfilesCommandSaysTheCatalogueIsMissing) {
  // With an empty optional the install has no catalogue at all.
  const CliInstall install("profiles_missing", std::nullopt);
  const CliRun run = install.Run("profiles");
  EXPECT_EQ(run.status, 1);
  // The error must name the install's own folder as the place that was searched.
  EXPECT_TRUE(Contains(run.err, "is missing: it was looked for in " + install.Folder() + "/"))
      << run.err;
  // The run must stop at the missing catalogue instead of going on to look up a profile.
  EXPECT_FALSE(Contains(run.out, "not in the catalogue"));
}

}  // namespace
}  // namespace kestrel::test
