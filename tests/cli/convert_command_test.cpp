// kestrel-cli convert tried as a new user would: mistakes get a clear message, the good
// files still convert, the exit status tells; --print-options and Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

// Every mistake case starts from this profile, so any file that does convert is expected to have
// mpeg4 as its first stream.
constexpr const char* kProfile = "AVI Video (*.avi)";  // code 2604: mpeg4 + mp3 in AVI

// One row of the parameterised test: how to build the arguments, plus the status, the message and
// the count of outputs that must follow.
struct MistakeCase {
  const char* name;
  // The arguments after "convert", given the output folder and a scratch folder.
  std::string (*arguments)(const std::string& out, const std::string& scratch);
  // In these cases, 2 goes with mistakes in the arguments themselves, found before any file
  // converts. 1 goes with a file, folder or container that fails while other files may still
  // convert.
  int status;
  const char* message;  // on standard error
  int outputs;          // converted files in the output folder
};

// Cases that need scratch files create them inside their lambda, while the arguments are built, so
// each run sees its own files.
const MistakeCase kMistakes[] = {
    {"WrongProfileName",
     [](const std::string& out, const std::string&) {
       return "--profile 'Nokia Brick (*.xyz)' --output-dir " + Q(out) + " " +
              Q(GoodClip("cli_a.avi"));
     },
     2, "unknown profile 'Nokia Brick (*.xyz)'; 'kestrel-cli profiles' lists the profiles", 0},
    {"MissingFile",
     [](const std::string& out, const std::string& scratch) {
       // Only the first clip exists, so one output is expected along with status 1.
       return "--output-dir " + Q(out) + " " + Q(GoodClip("cli_a.avi")) + " " +
              Q(scratch + "/missing.avi");
     },
     1, "/missing.avi: No such file or directory", 1},
    {"OutputFolderUnderAFile",
     [](const std::string&, const std::string& scratch) {
       // A plain file stands where a folder is expected, so plain_file/out cannot be created.
       std::ofstream(scratch + "/plain_file") << "x";
       return "--output-dir " + Q(scratch + "/plain_file/out") + " " + Q(GoodClip("cli_a.avi"));
     },
     1, "cannot use the output folder", 0},
    {"UnreadableImageMark",
     [](const std::string& out, const std::string& scratch) {
       // logo.bmp is never written, so the mark image cannot be read.
       return "--image " + Q(scratch + "/logo.bmp") + " --output-dir " + Q(out) + " " +
              Q(GoodClip("cli_a.avi"));
     },
     2, "Cannot read the image mark", 0},
    {"NoHookWithAMark",
     [](const std::string& out, const std::string&) {
       // --no-hook together with a text mark is refused before any file converts.
       return "--no-hook --text Hello --output-dir " + Q(out) + " " + Q(GoodClip("cli_a.avi"));
     },
     2, "--no-hook converts without marks and colour changes", 0},
    {"DamagedFileAmongGoodOnes",
     [](const std::string& out, const std::string& scratch) {
       // 4096 identical bytes form no readable container; the two good clips on either side still
       // convert, which gives two outputs.
       std::ofstream(scratch + "/damaged.avi") << std::string(4096, '\x5a');
       return "--output-dir " + Q(out) + " " + Q(GoodClip("cli_a.avi")) + " " +
              Q(scratch + "/damaged.avi") + " " + Q(GoodClip("cli_b.avi"));
     },
     1, "damaged.avi", 2},
    // The muxer's own reason is shown, not only the generic header failure. (With its sound
    // left on, a silent track would be added for the PSP.)
    {"ContainerRefusesTheStreams",
     [](const std::string& out, const std::string&) {
       // Profile 401 is row 4, position 1. The fixture has a video stream only and -x an=1 keeps
       // the sound off, so the muxer refuses the stream set.
       return "--profile 401 -x an=1 --output-dir " + Q(out) + " " +
              Q(test::MakeFixture("cli_silent.mp4",
                                  "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4"));
     },
     1, "PSP mode need one video and one audio stream", 0},
};

class ConvertMistakes : public testing::TestWithParam<MistakeCase> {};

TEST_P(ConvertMistakes, ClearMessageGoodFilesConvertStatusTells) {
  const MistakeCase& c = GetParam();
  const std::string out = OutDir();
  // The scratch folder sits beside the output folder, so files made there are not counted by
  // FilesIn(out).
  const std::string scratch = out + "_scratch";
  fs::create_directories(scratch);
  // The case's own arguments come after this --profile; the cases that give a second --profile
  // expect messages that show the later one is used.
  const CliRun run = Cli("convert --profile " + Q(kProfile) + " " + c.arguments(out, scratch));
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  EXPECT_EQ(FilesIn(out), c.outputs);
  // Whatever did convert must hold mpeg4 video, the video codec of kProfile.
  for (const auto& entry : fs::directory_iterator(out)) {
    auto probe = test::Ffprobe(entry.path().string());
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "mpeg4") << entry.path();
  }
  // Only a run that has both failed files and converted files is checked for the list of files not
  // converted and an "N of" summary.
  if (c.status == 1 && c.outputs > 0) {
    EXPECT_TRUE(Contains(run.err, "Not converted:\n")) << run.err;
    EXPECT_TRUE(Contains(run.out, std::to_string(c.outputs) + " of ")) << run.out;
  }
}

// Each case's name becomes the last part of its test's name.
INSTANTIATE_TEST_SUITE_P(NewUser, ConvertMistakes, testing::ValuesIn(kMistakes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertCommand, PrintOptionsGivesTheEngineArgumentsShellQuoted) {
  // The folder name holds spaces, parentheses and single quotes, so every printed word has to be
  // quoted correctly for the shell.
  const std::string out = OutDir() + "/with (parens) and 'quotes'";
  const std::string clip = GoodClip("cli_a.avi");
  const CliRun run =
      Cli("convert --print-options --profile 2604 --trim 0.25,0.5 -x " + Q("metadata=title=a b") +
          " --output-dir " + Q(out) + " " + Q(clip) + " " + Q(GoodClip("cli_b.avi")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(out)) << "nothing is converted, no folder is made";

  // An independent shell-word parser reads the lines back.
  const std::string lines = test::TempDir() + "/print_options.txt";
  std::ofstream(lines) << run.out;
  std::string words;
  // Python's shlex.split reads each printed line the way a POSIX shell would split it, and the
  // resulting words are joined with "|".
  ASSERT_EQ(
      test::RunCommand("python3 -c 'import shlex,sys\n"
                       "for line in open(sys.argv[1]): print(\"|\".join(shlex.split(line)))' " +
                           Q(lines),
                       &words),
      0);
  std::vector<std::string> parsed;
  std::stringstream stream(words);
  // Each line is wrapped in "|" so that an expected "|word|" matches whole words, including the
  // first and last word of the line.
  for (std::string line; std::getline(stream, line);) parsed.push_back("|" + line + "|");
  ASSERT_EQ(parsed.size(), 4u) << run.out;
  EXPECT_TRUE(Contains(parsed[0], "|-f|avi|")) << parsed[0];
  // --trim 0.25,0.5 shows up as -ss 0.250000 before the input here, and as -t 0.500000 among the
  // output options.
  EXPECT_TRUE(Contains(parsed[0], "|-ss|0.250000|-i|" + clip + "|")) << parsed[0];
  // "|-alang||" expects an empty word after -alang, which only survives splitting if it was
  // printed as a quoted empty string.
  for (const char* expected :
       {"|-vcodec|mpeg4|", "|-acodec|libmp3lame|", "|-f|avi|", "|-s|640x480|", "|-vb|1500000|",
        "|-t|0.500000|", "|-metadata|title=a b|", "|-alang||"}) {
    EXPECT_TRUE(Contains(parsed[1], expected)) << expected << " in " << parsed[1];
  }
  // Outputs are named after the source with "_(new)" added before the extension, inside the output
  // folder.
  EXPECT_TRUE(parsed[1].ends_with("|" + out + "/cli_a_(new).avi|")) << parsed[1];
  EXPECT_TRUE(parsed[3].ends_with("|" + out + "/cli_b_(new).avi|")) << parsed[3];
}

// Profile 0 is a profile like any other, by code or by name.
TEST(ConvertCommand, ProfileZeroIsFoundByCodeAndName) {
  // The name is given in lower case, so the profile is expected to be found by name without regard
  // to case.
  for (const char* profile : {"0", "'ipod video mpeg-4 (*.mp4)'"}) {
    const CliRun run = Cli("convert --print-options --profile " + std::string(profile) +
                           " --output-dir " + Q(OutDir()) + " " + Q(GoodClip("cli_a.avi")));
    ASSERT_EQ(run.status, 0) << profile << ": " << run.err;
    EXPECT_TRUE(Contains(run.out, "-vcodec mpeg4 -f ipod ")) << run.out;
  }
}

// A name on a line of its own reaches the shell as one word: the lines stay two per file.
TEST(ConvertCommand, PrintOptionsKeepsANameWithALineBreakOnItsLine) {
  // A source name that holds a line break and single quotes.
  const std::string source = OutDir() + "/two\nlines 'quoted'.avi";
  fs::copy_file(GoodClip("cli_a.avi"), source);
  const CliRun run = Cli("convert --print-options --profile 2604 " + Q(source));
  ASSERT_EQ(run.status, 0) << run.err;
  // One file must print exactly two lines, so the line break inside the name has to be quoted
  // rather than ending a line.
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  const std::string first_line = run.out.substr(0, run.out.find('\n'));
  std::string words;
  // bash evaluates the first printed line as words and prints the last one, which must equal the
  // source name byte for byte.
  ASSERT_EQ(
      RunCommand("bash -c " + Q("eval \"set -- " + first_line + "\"; printf '%s' \"${@: -1}\""),
                 &words),
      0);
  EXPECT_EQ(words, source);
}

TEST(ConvertCommand, ExtraLinesThatAreReplacedOrTakenByNothingAreReportedOnce) {
  const CliRun run =
      Cli("convert --print-options --profile 2604 -x vsync=2 -x bf=2 -x bogus_name=1 " +
          Q(GoodClip("cli_a.avi")) + " " + Q(GoodClip("cli_b.avi")));
  ASSERT_EQ(run.status, 0) << run.err;
  // Two source files are given, yet each warning must appear exactly once: its first and last
  // positions in standard error must coincide.
  for (const std::string warning : {"warning: -x vsync=2 is replaced by the profile's vsync -1",
                                    "warning: -x bogus_name: no option of that name"}) {
    EXPECT_TRUE(Contains(run.err, warning)) << run.err;
    EXPECT_EQ(run.err.find(warning), run.err.rfind(warning)) << "reported once: " << run.err;
  }
  // bf=2 is neither overridden by the profile nor unknown, so no warning may mention it.
  EXPECT_FALSE(Contains(run.err, "bf")) << "a line the profile leaves alone is used: " << run.err;
}

// File names are bytes; the JSON names them with \udcXX escapes, read back to the bytes.
TEST(InfoCommand, JsonIsValidForAnyFileName) {
  // The name holds bytes that cannot be read as UTF-8, so the JSON output has to escape them
  // somehow and still be valid.
  const std::string source = OutDir() + "/bad\xff\xfe name \xe6\xbc\xa2.avi";
  fs::copy_file(GoodClip("cli_a.avi"), source);
  const CliRun run = Cli("info --json " + Q(source));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string json = OutDir("_json") + "/info.json";
  std::ofstream(json) << run.out;
  std::string name;
  ASSERT_EQ(RunCommand("python3 -c " +
                           Q("import json,os,sys; d=json.load(open(sys.argv[1])); "
                             "sys.stdout.buffer.write(os.fsencode(d[0]['FileName']))") +
                           " " + Q(json),
                       &name),
            0)
      << run.out;
  EXPECT_EQ(name, source);
}

TEST(ConvertCommand, TextMarkIsDrawnWithoutADisplay) {
  const std::string clip = GoodClip("cli_a.avi");
  const std::string plain = OutDir();
  const std::string marked = plain + "_marked";
  fs::create_directories(marked);
  const std::string common = "convert --profile 2604 --jobs 2 --trim 0,0.5 ";
  // The same clip is converted twice with the same options, once plain and once with the text, so
  // any difference in the first frame comes from the mark.
  ASSERT_EQ(Cli(common + "--output-dir " + Q(plain) + " " + Q(clip)).status, 0);
  const CliRun run =
      Cli(common + "--text KESTREL --font-size 30 --font-color '#FFFFFF' " +
          "--font-style bold --text-pos 4,4 --output-dir " + Q(marked) + " " + Q(clip));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto a = test::FrameChecksums(plain + "/cli_a_(new).avi");
  const auto b = test::FrameChecksums(marked + "/cli_a_(new).avi");
  ASSERT_FALSE(a.empty());
  // The two outputs must have the same number of frames before their first frames are compared.
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a.front(), b.front()) << "the text changed the picture";
}

#ifdef KESTREL_TONE_HOOK
// The example plug-in on the extra option line: every picture comes out grey.
TEST(ConvertCommand, VideoHookPlugInChangesThePictures) {
  const std::string out = OutDir();
  const CliRun run =
      Cli("convert --profile 2604 --output-dir " + Q(out) + " -x " +
          Q(std::string("vhook=") + KESTREL_TONE_HOOK + " grey") + " " + Q(GoodClip("cli_a.avi")));
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rgb;
  test::RunCommand(
      "ffmpeg -v error -i " + Q(out + "/cli_a_(new).avi") + " -f rawvideo -pix_fmt rgb24 -", &rgb);
  // At least 92160 bytes, the size of ten 64 x 48 RGB pictures, must come out before the colours
  // are judged.
  ASSERT_GE(rgb.size(), 64u * 48 * 3 * 10);
  int most_colour = 0;
  // Steps one pixel (three bytes) at a time; the at + 2 bound leaves out a trailing partial pixel.
  for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
    const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
              b = static_cast<unsigned char>(rgb[at + 2]);
    // A grey pixel has three equal channels, so the largest pairwise channel difference over all
    // pixels measures how far the output is from grey.
    most_colour = std::max({most_colour, std::abs(r - g), std::abs(g - b), std::abs(r - b)});
  }
  // The test picture is full of saturated colour; grey pictures differ by rounding only.
  EXPECT_LE(most_colour, 4);
}
#endif

TEST(ConvertCommand, InterruptStopsCleanlyWithAPlayablePartialOutput) {
  const std::string out = OutDir();
  // A two-minute clip with sound, long enough to still be converting when the interrupt arrives.
  const std::string long_clip =
      test::MakeFixture("cli_long.avi",
                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=120 "
                        "-f lavfi -i sine=frequency=440:duration=120 -c:v mpeg4 -c:a mp2");
  const std::string log = out + "_log.txt";
  // One file at a time; waits for the first progress line, then presses Ctrl-C.
  const std::string script = SharedCli().CommandPrefix() +
                             "convert --profile 2604 --jobs 1 --output-dir " + Q(out) + " " +
                             Q(long_clip) + " " + Q(GoodClip("cli_a.avi")) + " >" + Q(log) +
                             " 2>&1 & pid=$!; " + "for i in $(seq 300); do grep -q '%' " + Q(log) +
                             " && break; sleep 0.1; done; " + "kill -INT $pid; wait $pid; echo $?";
  std::string status;
  // The script starts the program in the background and polls the log up to 300 times, 0.1 s apart
  // (about 30 s), for a "%" of progress. It then sends SIGINT and prints the program's exit
  // status.
  ASSERT_EQ(test::RunCommand(script, &status), 0);
  const std::string printed = ReadText(log);
  // 130 is 128 plus SIGINT's number 2, the status that goes with an interrupt.
  EXPECT_EQ(status, "130\n") << printed;
  EXPECT_TRUE(Contains(printed, "Stopped: 0 of 2 files converted.")) << printed;
  EXPECT_TRUE(Contains(printed, "cli_long.avi: stopped")) << printed;
  EXPECT_TRUE(Contains(printed, "cli_a.avi: stopped")) << printed;
  // 0:02:00 is the 120-second length of the long clip.
  EXPECT_TRUE(Contains(printed, " of 0:02:00 \u2014 kept as partial file")) << printed;

  // The stopped file says it is partial; the final name stays free for a whole file.
  const std::string kept = out + "/cli_long_(new) (partial).avi";
  EXPECT_TRUE(Contains(printed, "ends where it was stopped: " + kept)) << printed;
  // The name without "(partial)" must not exist.
  EXPECT_FALSE(fs::exists(out + "/cli_long_(new).avi"));
  auto probe = test::Ffprobe(kept);
  ASSERT_FALSE(probe.empty()) << "the partial output is readable";
  const double seconds = std::stod(probe["format.duration"]);
  EXPECT_GT(seconds, 0);
  // Under 100 of the clip's 120 seconds, so the kept file really ends early.
  EXPECT_LT(seconds, 100);
  // With --jobs 1, cli_a.avi had not started when the interrupt came.
  EXPECT_FALSE(fs::exists(out + "/cli_a_(new).avi")) << "the job that never began leaves no file";
  EXPECT_FALSE(Contains(printed, "The output of " + GoodClip("cli_a.avi"))) << printed;
}

// What a job that did not finish wrote is removed, so a retry gets the plain name again.
TEST(ConvertCommand, FailedJobLeavesNoFileAndARetryTakesThePlainName) {
  const std::string out = OutDir();
  const std::string clip = GoodClip("cli_a.avi");
  // With a trim start of 5, this conversion is expected to fail with status 1, and whatever it
  // wrote must be gone afterwards.
  EXPECT_EQ(Cli("convert --profile 2604 --trim 5 --output-dir " + Q(out) + " " + Q(clip)).status,
            1);
  EXPECT_EQ(FilesIn(out), 0);
  const CliRun retry = Cli("convert --profile 2604 --output-dir " + Q(out) + " " + Q(clip));
  EXPECT_EQ(retry.status, 0) << retry.err;
  // The retry must get the plain "_(new)" name, which shows that no leftover file occupied it.
  EXPECT_TRUE(Contains(retry.out, "converted to " + out + "/cli_a_(new).avi")) << retry.out;
  EXPECT_EQ(FilesIn(out), 1);
}

// Runs ffmpeg's volumedetect on the sound only and returns its mean_volume in dB. 13 is the length
// of "mean_volume: ", and 0 is returned when that line is missing.
double MeanVolumeDb(const std::string& path) {
  std::string log;
  RunCommand("ffmpeg -nostdin -hide_banner -i " + Q(path) +
                 " -vn -af volumedetect -f null - 2>&1 | grep mean_volume",
             &log);
  const size_t at = log.find("mean_volume: ");
  return at == std::string::npos ? 0 : std::stod(log.substr(at + 13));
}

// The format panel writes one key per box: a profile touched in one box converts with the
// catalogue's choice for the others, with its picture and its sound at full volume.
TEST(ConvertProfiles, OneKeyProfileSectionConvertsWithPictureAndFullVolume) {
  const CliInstall install("one_key");
  // The settings file holds a single key in the profile's section, so every other value must come
  // from the catalogue.
  std::ofstream(install.SettingsFile()) << "[formatInfo2604]\nparaVideoBitRate=800\n";
  const std::string out = OutDir();
  const std::string clip = GoodClip("cli_a.avi");
  const CliRun run = install.Run("convert --profile 2604 --output-dir " + Q(out) + " " + Q(clip));
  ASSERT_EQ(run.status, 0) << run.err;
  auto probe = Ffprobe(out + "/cli_a_(new).avi");
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "mpeg4");
  EXPECT_EQ(probe["streams.stream.1.codec_name"], "mp3");
  // As loud as with the profile never tuned (a volume of 3/256 would be 39 dB lower).
  const std::string untuned = OutDir("_untuned");
  // The same clip converted through Cli, outside the one-key install, gives the loudness to
  // compare against.
  ASSERT_EQ(Cli("convert --profile 2604 --output-dir " + Q(untuned) + " " + Q(clip)).status, 0);
  // Within 0.5 dB, so the 39 dB drop of a 3/256 volume would fail clearly.
  EXPECT_NEAR(MeanVolumeDb(out + "/cli_a_(new).avi"), MeanVolumeDb(untuned + "/cli_a_(new).avi"),
              0.5);
}

// The first rows of the first picture, as grey bytes.
std::string TopRows(const std::string& path, int rows) {
  std::string bytes;
  // crop=iw:rows:0:0 keeps the full width and the top rows of the first frame, written as one byte
  // per pixel.
  RunCommand("ffmpeg -nostdin -v error -i " + Q(path) + " -frames:v 1 -vf crop=iw:" +
                 std::to_string(rows) + ":0:0 -f rawvideo -pix_fmt gray -",
             &bytes);
  return bytes;
}

// The command's zoom is applied after the catalogue's defaults of a profile never tuned.
TEST(ConvertProfiles, ZoomLetterboxOnAnUntunedProfilePadsAWideSource) {
  const std::string wide = MakeFixture(
      "cli_wide.avi", "-f lavfi -i testsrc=size=320x180:rate=10:duration=1 -c:v mpeg4 -an");
  const std::string out = OutDir();
  const CliRun run =
      Cli("convert --profile 2604 --zoom lbox --output-dir " + Q(out) + " " + Q(wide));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string result = out + "/cli_wide_(new).avi";
  auto probe = Ffprobe(result);
  // The 320 x 180 source must come out at the profile's 640 x 480.
  EXPECT_EQ(probe["streams.stream.0.width"] + "x" + probe["streams.stream.0.height"], "640x480");
  const std::string bars = TopRows(result, 40);
  // 40 rows of 640 grey bytes each.
  ASSERT_EQ(bars.size(), 640u * 40);
  // Every byte below 40 means the top rows are dark: the bar added by letterboxing rather than the
  // test picture.
  EXPECT_TRUE(std::all_of(bars.begin(), bars.end(), [](char c) { return (unsigned char)c < 40; }))
      << "a black bar above the picture";
}

// Files converted one at a time, three at once and at the automatic count give the same
// packets: the conversions at once share nothing that changes what they write.
TEST(ConvertCommand, OutputsAreTheSameWhateverTheJobCount) {
  std::string files;
  for (const char* name : {"cli_a.avi", "cli_b.avi", "cli_c.avi"}) files += " " + Q(GoodClip(name));
  std::vector<std::string> sums;
  for (const char* jobs : {"--jobs 1", "--jobs 3", ""}) {
    // jobs + 7 skips the 7 characters of "--jobs ", naming the folders _1 and _3; the empty option
    // gives _auto.
    const std::string out = OutDir(std::string("_") + (*jobs ? jobs + 7 : "auto"));
    const CliRun run =
        Cli(std::string("convert --profile 2604 ") + jobs + " --output-dir " + Q(out) + files);
    ASSERT_EQ(run.status, 0) << jobs << run.err;
    std::string all;
    for (const char* name : {"cli_a", "cli_b", "cli_c"}) {
      std::string packets;
      // -c copy with framemd5 hashes the stored packets without decoding them, so the sums compare
      // exactly what was written.
      RunCommand("ffmpeg -nostdin -v error -i " + Q(out + "/" + name + "_(new).avi") +
                     " -map 0 -c copy -f framemd5 -",
                 &packets);
      ASSERT_FALSE(packets.empty()) << jobs << " " << name;
      all += packets;
    }
    sums.push_back(all);
  }
  EXPECT_EQ(sums[0], sums[1]);
  EXPECT_EQ(sums[0], sums[2]);
}

TEST(ConvertCommand, EveryCommandHasHelp) {
  // Each command's help must exit with 0 and begin with its own usage line.
  for (const char* command : {"convert", "info", "profiles"}) {
    const CliRun run = Cli(std::string(command) + " --help");
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_TRUE(run.out.starts_with(std::string("Usage: kestrel-cli ") + command)) << run.out;
  }
  // 0 lies outside 1..64, so it is refused with status 2.
  const CliRun bad = Cli("convert --jobs 0 x.avi");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Contains(bad.err, "--jobs must be a whole number from 1 to 64, not '0'")) << bad.err;
}

}  // namespace
}  // namespace kestrel::test
