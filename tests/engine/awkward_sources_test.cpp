// Sources that real files are like and test pictures are not: timestamps that step back,
// streams that start at negative decoding times. Every output is checked with ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "medialib/library_loader.h"
#include "tests/engine/convert_support.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

using TOptions = test::TOptionList;

class AwkwardSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }
  static std::string Output(const std::string& name) { return test::TempDir() + "/" + name; }

  static std::string Convert(const std::string& source, const std::string& output,
                             const TOptions& options) {
    return test::ConvertFile(source, output, options);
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

// A phone's video stored sideways with a display matrix comes out upright, pixel for pixel
// as the ffmpeg command line turns it, with no turn left for the player to make; a stream
// that does not say its pixels' shape (SAR 0/1) has square ones, turned or not.
TEST_F(AwkwardSources, RotatedSourcesComeOutUpright) {
  const struct {
    const char* sar;
    std::vector<const char*> rotations;
  } sources[] = {{"1", {"90", "180", "270"}}, {"0", {"90", "270"}}};
  for (const auto& kind : sources) {
    const std::string plain = test::MakeFixture(
        std::string("awkward_plain_sar") + kind.sar + ".mp4",
        std::string("-f lavfi -i testsrc=size=160x90:rate=25:duration=1 -vf setsar=") + kind.sar +
            " -c:v libx264 -preset ultrafast");
    for (const char* rotate : kind.rotations) {
      const std::string name = std::string("sar") + kind.sar + "_rotate" + rotate;
      SCOPED_TRACE(name);
      const std::string source = test::MakeFixture(
          "awkward_" + name + ".mp4",
          "-i " + test::ShellQuote(plain) + " -c copy -metadata:s:v:0 rotate=" + rotate);
      const std::string ours = Output("upright_" + name + ".mkv");
      EXPECT_EQ(Convert(source, ours, {{"vcodec", "ffv1"}}), "");
      const std::string theirs = Output("upright_cli_" + name + ".mkv");
      ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -i " + test::ShellQuote(source) +
                                 " -c:v ffv1 " + test::ShellQuote(theirs)),
                0);
      const auto probe = test::Ffprobe(ours);
      const bool quarter = std::string(rotate) != "180";
      EXPECT_EQ(Number(probe, "streams.stream.0.width"), quarter ? 90 : 160);
      EXPECT_EQ(Number(probe, "streams.stream.0.height"), quarter ? 160 : 90);
      std::string side_data;
      test::RunCommand("ffprobe -v error -show_streams " + test::ShellQuote(ours), &side_data);
      EXPECT_EQ(side_data.find("Display Matrix"), std::string::npos) << "a turn is left";
      const std::vector<std::string> expected = test::FrameChecksums(theirs);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(test::FrameChecksums(ours), expected);
    }
  }
}

// A phone clip whose 8 kHz sound starts 0.3 s after its pictures: DV needs sound under
// every picture, so the gap is filled with silence and no picture is lost.
TEST_F(AwkwardSources, LateSoundStillGivesEveryDvPicture) {
  const std::string source = test::MakeFixture(
      "awkward_late_sound.3gp",
      "-f lavfi -i testsrc=size=176x144:rate=15:duration=3 -itsoffset 0.3 "
      "-f lavfi -i sine=sample_rate=8000:duration=2.7 -c:v h263 -c:a aac -ar 8000 -ac 1");
  for (const char* target : {"pal-dv", "ntsc-dv"}) {
    SCOPED_TRACE(target);
    const std::string out = Output(std::string("late_sound_") + target + ".dv");
    EXPECT_EQ(Convert(source, out, {{"target", target}}), "");
    std::string counts;
    test::RunCommand(
        "ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
        "-of csv=p=0 " +
            test::ShellQuote(out),
        &counts);
    const double rate = std::string(target) == "pal-dv" ? 25 : 30000 / 1001.0;
    int video = 0, audio = 0;
    ASSERT_EQ(std::sscanf(counts.c_str(), "%d %d", &video, &audio), 2) << counts;
    EXPECT_NEAR(video, 2.95 * rate, 3);  // the last picture shows at 2.93 s
    EXPECT_EQ(audio, video);
  }
}

}  // namespace
}  // namespace kestrel
