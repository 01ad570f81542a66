// Timing of converted files: the pictures and sound of the asked span, in step, checked
// with ffprobe and the decoded pictures of the ffmpeg command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ffmpeg_core.h"
#include "medialib/library_loader.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

using TOptions = std::vector<std::pair<std::string, std::string>>;

class ConversionTiming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }

  static std::string Output(const std::string& name) { return test::TempDir() + "/" + name; }

  // Opens input and output with the options given before each and runs to the end.
  static void Convert(const std::string& input, const TOptions& input_options,
                      const std::string& output, const TOptions& output_options) {
    TCustomFFmpeg engine;
    engine.SetVerbose(-1);
    for (const auto& [name, value] : input_options) engine.SetOption(name, value);
    ASSERT_TRUE(engine.OpenInputFile(input)) << engine.LastErrMsg();
    for (const auto& [name, value] : output_options) engine.SetOption(name, value);
    std::remove(output.c_str());
    ASSERT_EQ(engine.OpenOutputFile(output, false), 1) << engine.LastErrMsg();
    ASSERT_TRUE(engine.Start(false));
    EXPECT_TRUE(engine.Finished()) << engine.ErrorText();
    EXPECT_FALSE(engine.ErrorOccurred()) << engine.ErrorText();
  }
};

double Number(const std::map<std::string, std::string>& probe, const std::string& key) {
  const auto it = probe.find(key);
  return it == probe.end() ? -1 : std::atof(it->second.c_str());
}

// An MPEG-2 program stream seeks by the times of any packet, not by keyframes: a start
// between two keyframes (every 12 pictures here) must still give every picture from the
// start on, not only those from the next keyframe.
TEST_F(ConversionTiming, StartInsideAProgramStreamKeepsThePicturesBeforeTheNextKeyframe) {
  const std::string source =
      test::MakeFixture("timing_gop12.mpg",
                        "-f lavfi -i testsrc=size=160x120:rate=30000/1001:duration=5 "
                        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=5 -ac 2 "
                        "-c:v mpeg2video -g 12 -bf 0 -q:v 2 -c:a mp2 -f vob");
  const std::vector<std::string> all = test::FrameChecksums(source);
  ASSERT_EQ(all.size(), 150u);
  // Start -> the first source picture timed at or after it (picture k at k/29.97 s).
  const struct {
    const char* start;
    size_t first;
  } cases[] = {{"1.3", 39}, {"1.9", 57}, {"2.5", 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    const std::string out = Output("timing_gop12_cut.mkv");
    Convert(source, {{"ss", c.start}}, out, {{"t", "2"}, {"vcodec", "ffv1"}, {"an", "1"}});
    const std::vector<std::string> cut = test::FrameChecksums(out);
    EXPECT_GE(cut.size(), 59u);
    EXPECT_LE(cut.size(), 61u);
    ASSERT_FALSE(cut.empty());
    const size_t first = std::find(all.begin(), all.end(), cut.front()) - all.begin();
    EXPECT_EQ(first, c.first);
    EXPECT_NEAR(Number(test::Ffprobe(out), "streams.stream.0.start_time"), 0.0, 0.034);
  }
}

// A cut's sound starts at the asked sample, whether the start is a seek ("ss" before the
// input) or a skip ("ss" after it): the decoded frame (1024 samples) that straddles the
// start is cut, not written whole. It ends within the frame that straddles the end.
TEST_F(ConversionTiming, CutSoundStartsAtTheAskedSample) {
  // A ramp: the sample at t seconds holds t/8 of full scale, so a sample tells its time.
  const std::string source =
      test::MakeFixture("timing_ramp.mkv",
                        "-f lavfi -i aevalsrc=t/8:sample_rate=44100:duration=5 -ac 1 "
                        "-c:a pcm_s16le");
  const std::string out = Output("timing_ramp_cut.raw");
  const TOptions raw = {{"f", "s16le"}, {"acodec", "pcm_s16le"}, {"t", "2"}};
  const struct {
    const char* name;
    TOptions input, output;
  } cases[] = {{"seek", {{"ss", "1.31"}}, raw}, {"skip", {}, [&] {
                                                   TOptions o = raw;
                                                   o.emplace_back("ss", "1.31");
                                                   return o;
                                                 }()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Convert(source, c.input, out, c.output);
    std::ifstream file(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GE(bytes.size(), 2u);
    // Matroska times the frames to the millisecond: 44 samples.
    EXPECT_GE(bytes.size() / 2, 2 * 44100u - 44);
    EXPECT_LE(bytes.size() / 2, 2 * 44100u + 1024 + 44);
    int16_t first = 0, last = 0;
    std::memcpy(&first, bytes.data(), 2);
    std::memcpy(&last, bytes.data() + bytes.size() - 2, 2);
    // One quantisation step of the ramp spans about 11 samples.
    EXPECT_NEAR(first / 32768.0 * 8, 1.31, 0.001);
    EXPECT_NEAR(last / 32768.0 * 8, 3.31 + 0.0116, 0.0126);
  }
}

}  // namespace
}  // namespace kestrel
