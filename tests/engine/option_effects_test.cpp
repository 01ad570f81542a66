// Options that were accepted and then forgotten: each now has its effect on the output, or
// the log says it has none today.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/engine/convert_support.h"
#include "tests/engine/option_test_support.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// The fixture loads the libraries once. Clip() is a one-second 320x240 mpeg4 file at quantiser 2,
// reused by several tests.
class OptionEffects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }
  static std::string Output(const std::string& name) { return test::TempDir() + "/" + name; }
  static std::string Clip() {
    return test::MakeFixture("effects_clip.avi",
                             "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v mpeg4 "
                             "-q:v 2");
  }
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OptionEffects, QscaleSetsTheQuantiser) {
  const std::string fine = Output("qscale2.avi"), coarse = Output("qscale31.avi");
  ASSERT_EQ(test::ConvertFile(Clip(), fine, {{"vcodec", "mpeg4"}, {"qscale", "2"}}), "");
  ASSERT_EQ(test::ConvertFile(Clip(), coarse, {{"vcodec", "mpeg4"}, {"qscale", "31"}}), "");
  // Quantiser 31 is much coarser than 2, so the fine file must be more than twice the size of the
  // coarse one.
  EXPECT_GT(fs::file_size(fine), 2 * fs::file_size(coarse));
}

TEST_F(OptionEffects, SwsFlagsChooseTheScaler) {
  const std::string bicubic = Output("scaled_default.mkv"), neighbour = Output("scaled_point.mkv");
  // Both outputs are scaled to the same size with lossless ffv1, so their pictures can differ only
  // through the scaler.
  const test::TOptionList common = {{"vcodec", "ffv1"}, {"s", "200x150"}};
  ASSERT_EQ(test::ConvertFile(Clip(), bicubic, common), "");
  test::TOptionList point = common;
  point.push_back({"sws_flags", "neighbor"});
  ASSERT_EQ(test::ConvertFile(Clip(), neighbour, point), "");
  const auto a = test::FrameChecksums(bicubic), b = test::FrameChecksums(neighbour);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  // Comparing the first picture's checksum is enough to show that the scaler changed.
  EXPECT_NE(a.front(), b.front());
}

// A still picture repeats for as long as the output asks.
TEST_F(OptionEffects, LoopInputRepeatsAStillPicture) {
  const std::string still = test::MakeFixture(
      "effects_still.png", "-f lavfi -i testsrc=size=64x48:rate=1:duration=1 -frames:v 1");
  const std::string once = Output("still_once.mkv"), looped = Output("still_looped.mkv");
  // At 10 pictures per second for 1 s, the looped still should give about 10 pictures, with one
  // allowed either way. The unlooped still gives one.
  const test::TOptionList out = {{"vcodec", "ffv1"}, {"r", "10"}, {"t", "1"}};
  ASSERT_EQ(test::ConvertFile(still, once, out), "");
  ASSERT_EQ(test::ConvertFile(still, looped, out, {{"loop_input", "1"}}), "");
  EXPECT_EQ(test::FrameChecksums(once).size(), 1u);
  EXPECT_NEAR(static_cast<double>(test::FrameChecksums(looped).size()), 10, 1);
}

// The loop count of an animated GIF (0 plays forever), in its NETSCAPE2.0 block.
TEST_F(OptionEffects, LoopOutputSetsTheGifLoopCount) {
  for (int count : {0, 3}) {
    const std::string gif = Output("loop" + std::to_string(count) + ".gif");
    ASSERT_EQ(
        test::ConvertFile(Clip(), gif,
                          {{"s", "64x48"}, {"t", "0.5"}, {"loop_output", std::to_string(count)}}),
        "");
    const std::string bytes = ReadBytes(gif);
    const size_t block = bytes.find("NETSCAPE2.0");
    ASSERT_NE(block, std::string::npos);
    ASSERT_GT(bytes.size(), block + 14);
    // "NETSCAPE2.0" is 11 bytes. Then come the sub-block size at +11 and the sub-block id at +12.
    // The low byte of the 16-bit loop count is at +13, which is enough for counts 0 and 3.
    EXPECT_EQ(static_cast<unsigned char>(bytes[block + 13]), count);  // after size and id
  }
}

// A PGMYUV file is a PGM picture with its chroma below: read as such (the old "pgmyuv"
// format), it is a colour picture two thirds as tall.
TEST_F(OptionEffects, PgmyuvFormatReadsTheChromaBelow) {
  const std::string pgmyuv = test::MakeFixture(
      "effects_picture.pgm",
      "-f lavfi -i testsrc=size=64x48:rate=1:duration=1 -frames:v 1 -c:v pgmyuv -f image2");
  const std::string out = Output("pgmyuv.mkv");
  // "f" is given before the input, so it forces the format the file is read with.
  ASSERT_EQ(test::ConvertFile(pgmyuv, out, {{"vcodec", "ffv1"}}, {{"f", "pgmyuv"}}), "");
  const auto probe = test::Ffprobe(out);
  EXPECT_EQ(probe.at("streams.stream.0.width"), "64");
  EXPECT_EQ(probe.at("streams.stream.0.height"), "48");
}

TEST_F(OptionEffects, OptionsWithoutACounterpartSaySo) {
  // One capture collects the log of every engine below, so each Contains check searches all lines
  // logged so far.
  test::TLogCapture log;
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{"sameq", "1"}, {"vc", "1"}, {"tvstd", "pal"}, {"me_threshold", "3"}};
  for (const auto& c : cases) {
    // A fresh engine per option keeps one option's state from affecting the next.
    test::TTestEngine engine;
    engine.SetOption(c.name, c.value);
    EXPECT_TRUE(log.Contains(std::string("-") + c.name + " has no effect: ")) << c.name;
  }
  const std::string clip = Clip();
  ASSERT_EQ(
      test::ConvertFile(clip, Output("loop_mkv.mkv"), {{"vcodec", "ffv1"}}, {{"loop_input", "1"}}),
      "");
  // The run itself succeeds. Looping an avi input only logs that it has no effect.
  EXPECT_TRUE(log.Contains("-loop_input has no effect on this input (avi)")) << "loop_input";
}

}  // namespace
}  // namespace kestrel
