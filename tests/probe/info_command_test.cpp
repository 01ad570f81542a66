// kestrel-cli info: text or JSON per file, errors on standard error, the exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/probe/probe_fixtures.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

#ifdef KESTREL_CLI_PATH

// The exit status of one run of the command, with everything it wrote to standard output and to
// standard error.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// The arguments are pasted into the shell line as they are, so callers quote file names
// themselves; standard error is redirected into one fixed file in the temporary directory and read
// back after the run, while standard output is captured by RunCommand.
CliRun Info(const std::string& arguments) {
  const std::string err_path = test::TempDir() + "/info-stderr.txt";
  CliRun run;
  run.status = test::RunCommand(test::ShellQuote(KESTREL_CLI_PATH) + " info " + arguments + " 2>" +
                                    test::ShellQuote(err_path),
                                &run.out);
  run.err = test::ReadFileBytes(err_path);
  return run;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The missing file sits between the two good ones, so this also shows that a failure does not stop
// the files after it from being printed.
TEST(InfoCommand, PrintsEveryProbedFileAndReportsTheOthers) {
  const std::string mp4 = test::ProbeFixture("h264_aac.mp4");
  const std::string mp3 = test::ProbeFixture("audio.mp3");
  const std::string missing = test::TempDir() + "/missing.mkv";
  const CliRun run =
      Info(test::ShellQuote(mp4) + " " + test::ShellQuote(missing) + " " + test::ShellQuote(mp3));
  // One file that cannot be probed is enough for status 1; with every file probed the status is 0,
  // as checked at the end.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.out, "File Name: " + mp4 + "\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "File Name: " + mp3 + "\n")) << run.out;
  EXPECT_FALSE(Contains(run.out, "\r")) << "terminal output has Unix line ends";
  // Standard error holds exactly one line, the path followed by the system's text, and nothing
  // else.
  EXPECT_EQ(run.err, missing + ": No such file or directory\n");

  EXPECT_EQ(Info(test::ShellQuote(mp4) + " " + test::ShellQuote(mp3)).status, 0);
}

TEST(InfoCommand, JsonHoldsTheFileAndStreamRecords) {
  const std::string mkv = test::ProbeFixture("lang_sub.mkv");
  const CliRun run = Info("--json " + test::ShellQuote(mkv));
  ASSERT_EQ(run.status, 0) << run.err;
  // An independent parser reads it back.
  const std::string check = test::WriteTestFile("info.json", run.out);
  std::string fields;
  ASSERT_EQ(
      test::RunCommand("python3 -c 'import json,sys; d=json.load(open(sys.argv[1]))[0]; "
                       "s=d[\"Streams\"]; print(d[\"StreamCount\"], d[\"File\"][\"Duration\"], "
                       "s[0][\"Type\"], s[0][\"Width\"], s[1][\"Language\"], s[1][\"SampleRate\"], "
                       "s[2][\"Type\"])' " +
                           test::ShellQuote(check),
                       &fields),
      0)
      << run.out;
  // The expected duration is in microseconds: ffprobe gives seconds, so 3.0 s becomes 3000000
  // after multiplying by 1e6 and rounding.
  const std::string duration_us =
      std::to_string(std::llround(std::stod(test::Ffprobe(mkv).at("format.duration")) * 1e6));
  // Python prints the six fields separated by spaces with one newline: three streams, a 160-wide
  // video first, a German 44100 Hz stream second and a subtitle third.
  EXPECT_EQ(fields, "3 " + duration_us + " Video 160 ger 44100 Subtitle\n");
}

// Streams are named by their codec as ffprobe names it, whatever the decoder; every video
// stream of a known size has a display aspect, square pixels included.
TEST(InfoCommand, JsonNamesCodecsLikeFfprobe) {
  for (const std::string& name : test::ProbeFixtureNames()) {
    SCOPED_TRACE(name);
    const std::string file = test::ProbeFixture(name);
    const CliRun run = Info("--json " + test::ShellQuote(file));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string check = test::WriteTestFile("codecs.json", run.out);
    std::string lines;
    ASSERT_EQ(test::RunCommand("python3 -c 'import json,sys\n"
                               "for s in json.load(open(sys.argv[1]))[0][\"Streams\"]:\n"
                               "  print(s[\"CodecName\"], s[\"Decoder\"] != \"\", "
                               "s.get(\"DisplayAspectRatio\", 1) > 0)' " +
                                   test::ShellQuote(check),
                               &lines),
              0)
        << run.out;
    const auto probe = test::Ffprobe(file);
    std::string expected;
    // The loop stops at the first stream index ffprobe does not report. Each expected line is the
    // codec name, then Python's True for a non-empty decoder, then True for a positive aspect; a
    // stream without an aspect counts as 1, so audio passes.
    for (int i = 0; probe.count("streams.stream." + std::to_string(i) + ".codec_name"); ++i)
      expected += probe.at("streams.stream." + std::to_string(i) + ".codec_name") + " True True\n";
    EXPECT_EQ(lines, expected);
  }
}

TEST(InfoCommand, UsageHelpAndNamesThatLookLikeOptions) {
  // Both a missing argument and an unknown option are usage errors with status 2, unlike the
  // status 1 of a file that fails.
  EXPECT_EQ(Info("").status, 2);
  EXPECT_EQ(Info("--bogus x").status, 2);
  const CliRun help = Info("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "--json")) << help.out;

  const std::string dashed =
      test::WriteTestFile("-dashed.mp3", test::ReadFileBytes(test::ProbeFixture("audio.mp3")));
  // The "--" ends the options, so the name that follows is taken as a file even though it starts
  // with a dash.
  const CliRun run = Info("-- " + test::ShellQuote(dashed));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Format Name: mp3")) << run.out;
}

#endif

}  // namespace
}  // namespace kestrel
