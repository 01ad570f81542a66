// A file that does not convert is told in one sentence, not in the libraries' flood of
// lines; the full log is there when asked for.
#include <gtest/gtest.h>

#include <filesystem>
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
  const std::string sentence = broken + ": Nothing of the source could be decoded (vp9): Invalid ";
  EXPECT_EQ(LinesWith(quiet.err, sentence), 1) << quiet.err;  // once, in the closing list
  EXPECT_EQ(LinesWith(quiet.err, "[vp9 @"), 0) << quiet.err;

  const test::CliRun full = test::RunCli(program, "convert --log-level error " + arguments);
  EXPECT_EQ(full.status, 1);
  EXPECT_GT(LinesWith(full.err, "[vp9 @"), 10) << full.err;
}

}  // namespace
}  // namespace kestrel
