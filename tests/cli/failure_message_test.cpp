// A file that does not convert is told in one sentence, not in the libraries' flood of
// lines; the full log is there when asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

int LinesWith(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

TEST(FailureMessage, OneSentencePerFailedJobAndTheFullLogOnRequest) {
  const std::string broken = test::CorpusFile("webm_vp9_invalid_bitstream_exo.webm");
  if (broken.empty()) GTEST_SKIP() << "the corpus is absent";
  const std::string program = test::InstallCli(test::TempDir() + "/failure_message_bin");
  const std::string out = test::TempDir() + "/failure_message_out";
  fs::remove_all(out);
  const std::string arguments =
      "--profile 2603 --output-dir " + test::ShellQuote(out) + " " + test::ShellQuote(broken);

  const test::CliRun quiet = test::RunCli(program, "convert " + arguments);
  EXPECT_EQ(quiet.status, 1);
  const std::string sentence =
      broken + ": is damaged: nothing in it could be decoded (vp9: Invalid ";
  EXPECT_EQ(LinesWith(quiet.err, sentence), 1) << quiet.err;  // once, in the closing list
  EXPECT_EQ(LinesWith(quiet.err, "[vp9 @"), 0) << quiet.err;

  const test::CliRun full = test::RunCli(program, "convert --log-level error " + arguments);
  EXPECT_EQ(full.status, 1);
  EXPECT_GT(LinesWith(full.err, "[vp9 @"), 10) << full.err;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Written(const std::string& name, const std::string& bytes) {
  const std::string path = test::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The sources, each made from scratch by the test that needs it.
std::string TextFile() {
  return Written("shopping_list.avi", "Bread, milk, two lemons.\n");
}

std::string EmptyFile() {
  return Written("nothing.mp4", "");
}

// An AVI whose headers are whole and end where its first packet would begin.
std::string HeaderOnlyAvi() {
  const std::string whole = test::MakeFixture(
      "header_source.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4");
  const std::string bytes = Bytes(whole);
  const size_t movi = bytes.find("movi");
  if (movi == std::string::npos) return "";
  return Written("header_only.avi", bytes.substr(0, movi + 4));
}

std::string VideoOnly() {
  return test::MakeFixture("picture_only.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4");
}

// Its index (written last) is lost with the second half.
std::string TruncatedMp4() {
  const std::string whole = test::MakeFixture(
      "cut_source.mp4", "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -c:v mpeg4");
  const std::string bytes = Bytes(whole);
  return Written("cut_in_half.mp4", bytes.substr(0, bytes.size() / 2));
}

// Every byte of every picture replaced: the headers are sound, no picture decodes.
std::string GarbledPictures() {
  return test::MakeFixture(
      "garbled.avi",
      "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4 -bsf:v noise=amount=1");
}

// A real MP4 cut off so early that no picture, and so no picture size, could be found.
std::string PicturesWithoutASize() {
  return test::CorpusFile("mp4_truncated_mutagen.mp4");
}

struct TSourceCase {
  const char* name;
  std::function<std::string()> make;
  int profile;
  const char* sentence;  // what follows "FILE: " in the list of files not converted
  bool from_corpus = false;
};

const TSourceCase kSources[] = {
    {"TextFile", TextFile, 2603, "is not a media file"},
    {"EmptyFile", EmptyFile, 2603, "is empty"},
    {"HeaderOnlyAvi", HeaderOnlyAvi, 2603, "stops after its header: it holds no picture or sound"},
    {"VideoOnlyToAnAudioProfile", VideoOnly, 2700, "has no sound to convert to an audio profile"},
    {"TruncatedMp4", TruncatedMp4, 2603, "is cut short: its end is missing (moov atom not found)"},
    {"UndecodableStream", GarbledPictures, 2603,
     "is damaged: nothing in it could be decoded (mpeg4: header damaged, and 9 more like it)"},
    {"PicturesWithoutASize", PicturesWithoutASize, 2603,
     "is damaged: nothing in it could be decoded", true},
};

class SourceFailure : public testing::TestWithParam<TSourceCase> {};

TEST_P(SourceFailure, IsOnePlainSentenceAndNoFile) {
  const TSourceCase& c = GetParam();
  const std::string source = c.make();
  if (source.empty() && c.from_corpus) GTEST_SKIP() << "the corpus is absent";
  ASSERT_FALSE(source.empty());
  const std::string out = test::OutDir();
  const test::CliRun run = test::Cli("convert --profile " + std::to_string(c.profile) +
                                     " --output-dir " + test::Q(out) + " " + test::Q(source));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const std::string line = "  " + source + ": " + c.sentence + "\n";
  EXPECT_TRUE(test::Contains(run.err, "Not converted:\n" + line)) << run.err;
  EXPECT_EQ(LinesWith(run.err, source), 1) << run.err;
  EXPECT_EQ(test::FilesIn(out), 0);
}

INSTANTIATE_TEST_SUITE_P(FailureMessage, SourceFailure, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<TSourceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrel
