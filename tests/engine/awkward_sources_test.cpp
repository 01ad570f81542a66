// Sources that real files are like and test pictures are not: timestamps that step back,
// streams that start at negative decoding times. Every output is checked with ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

class AwkwardSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }
  static std::string Output(const std::string& name) { return test::TempDir() + "/" + name; }

  // Converts `source` into `output` in this thread; the engine's error text, "" on success.
  static std::string Convert(const std::string& source, const std::string& output,
                             const TOptions& options) {
    TCustomFFmpeg engine;
    engine.Reset();
    engine.SetVerbose(-1);
    if (!engine.OpenInputFile(source)) return "open input: " + engine.LastErrMsg();
    for (const auto& [name, value] : options) engine.SetOption(name, value);
    std::remove(output.c_str());
    if (engine.OpenOutputFile(output, false) != 1) return "open output: " + engine.LastErrMsg();
    if (!engine.Start(false)) return "not started";
    if (!engine.Finished()) return "not finished: " + engine.ErrorText();
    return "";
  }
};

double Number(const std::map<std::string, std::string>& probe, const std::string& key) {
  const auto it = probe.find(key);
  return it == probe.end() ? -1 : std::atof(it->second.c_str());
}

// Packets per stream as ffprobe counts them, in stream order.
std::vector<int> PacketCounts(const std::string& path) {
  std::string out;
  test::RunCommand(
      "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of flat " +
          test::ShellQuote(path),
      &out);
  std::vector<int> counts;
  const std::string key = "streams.stream.";
  for (size_t pos = 0; (pos = out.find(key, pos)) != std::string::npos; pos += key.size())
    if (pos == 0 || out[pos - 1] == '\n')
      counts.push_back(std::atoi(out.c_str() + out.find('"', pos) + 1));
  return counts;
}

// The first audio frame is stamped 40 ms late, so the second starts before the first ends
// (as in WMA files whose first frame carries the decoder's delay).
TEST_F(AwkwardSources, OverlappingAudioFramesConvertIntoEveryContainer) {
  const std::string source =
      test::MakeFixture("awkward_overlap.mkv",
                        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:a mp2 "
                        "-bsf:a 'setts=pts=if(eq(N\\,0)\\,PTS+40\\,PTS)'");
  const struct {
    const char* file;
    TOptions options;
  } cases[] = {{"overlap.m4a", {{"acodec", "aac"}}},
               {"overlap.mp3", {}},
               {"overlap.mkv", {{"acodec", "libvorbis"}}},
               {"overlap.avi", {{"acodec", "libmp3lame"}}},
               {"overlap.ogg", {{"acodec", "libvorbis"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = Output(c.file);
    EXPECT_EQ(Convert(source, out, c.options), "");
    EXPECT_NEAR(Number(test::Ffprobe(out), "format.duration"), 2.0, 0.1);
  }
}

// H.264 with B-frames starts at a negative decoding time: a stream copy keeps every packet.
TEST_F(AwkwardSources, BFrameStreamCopyKeepsEveryPacket) {
  const std::string source = test::MakeFixture(
      "awkward_bframes.mp4",
      "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
      "-c:v libx264 -preset ultrafast -bf 3 -g 12 -c:a aac");
  const std::vector<int> expected = PacketCounts(source);
  ASSERT_EQ(expected.size(), 2u);
  for (const char* file : {"bframes_copy.mkv", "bframes_copy.ts"}) {
    SCOPED_TRACE(file);
    const std::string out = Output(file);
    EXPECT_EQ(Convert(source, out, {{"vcodec", "copy"}, {"acodec", "copy"}}), "");
    EXPECT_EQ(PacketCounts(out), expected);
  }
}

}  // namespace
}  // namespace kestrel
