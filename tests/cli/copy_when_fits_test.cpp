// Copying streams that already fit the profile: the H.264/AAC iPod profile (code 1,
// 320x240 at 29.97 frames/s, 768 kbit/s video, AAC 44.1 kHz stereo 128 kbit/s) on small
// clips made to fit it, or made to miss it in one respect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel::test {
namespace {

constexpr const char* kProfile = "convert --profile 1 ";

std::string Clip(const std::string& name, const std::string& video_rate,
                 const std::string& container_args = "") {
  return MakeFixture(name,
                     "-f lavfi -i testsrc=size=320x240:rate=30000/1001 -f lavfi -i "
                     "sine=frequency=440:sample_rate=44100 -ac 2 -t 2.5 -c:v libx264 -b:v " +
                         video_rate + " -g 30 -pix_fmt yuv420p -c:a aac -b:a 96k " +
                         container_args);
}
std::string FittingClip() {
  return Clip("copy_fit.mp4", "400k");
}

// One line per packet of every stream (stream, dts, pts, duration, size, MD5 of the data).
std::vector<std::string> Packets(const std::string& path, const std::string& stream = "0") {
  std::string text;
  RunCommand(
      "ffmpeg -nostdin -v error -i " + Q(path) + " -map 0:" + stream + " -c copy -f framemd5 -",
      &text);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line[0] != '#') lines.push_back(line);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(CopyWhenFits, AFittingSourceIsCopiedPacketForPacket) {
  const std::string clip = FittingClip();
  const std::string out = OutDir();
  const CliRun run =
      Cli(kProfile + std::string("--copy-when-fits --output-dir ") + Q(out) + " " + Q(clip));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "video and audio copied")) << run.out;
  const std::vector<std::string> source = Packets(clip, "v");
  ASSERT_GT(source.size(), 60u);
  EXPECT_EQ(Packets(out + "/copy_fit_(new).mp4", "v"), source);
  EXPECT_EQ(Packets(out + "/copy_fit_(new).mp4", "a"), Packets(clip, "a"));
}

// What is not copied is encoded as the profile says, and the file is whole either way.
TEST(CopyWhenFits, StreamsThatDoNotFitOrAreEditedAreEncoded) {
  struct {
    const char* name;
    std::string clip;
    std::string options;
    bool video_copied;
    bool audio_copied;
    const char* told;  // on standard error, for the encoded stream
  } cases[] = {
      {"off by default", FittingClip(), "", false, false, ""},
      {"video bit rate above",
       Clip("copy_fat.mp4",
            "1500k -minrate 1500k -maxrate 1500k -bufsize 500k -x264-params nal-hrd=cbr"),
       "--copy-when-fits ", false, true, "the video is encoded: the source's video bit rate"},
      {"cropped", FittingClip(), "--copy-when-fits --crop 0,8,0,8 ", false, true,
       "the video is encoded: the job crops the picture"},
      {"coloured", FittingClip(), "--copy-when-fits --brightness 300 ", false, true,
       "the job marks or colours the picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = OutDir(std::string("_") + std::to_string(&c - cases));
    const CliRun run = Cli(kProfile + c.options + "--output-dir " + Q(out) + " " + Q(c.clip));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, c.told)) << run.err;
    const std::string name = c.clip.substr(c.clip.rfind('/') + 1);
    const std::string made = out + "/" + name.substr(0, name.rfind('.')) + "_(new).mp4";
    EXPECT_EQ(Packets(made, "v") == Packets(c.clip, "v"), c.video_copied);
    EXPECT_EQ(Packets(made, "a") == Packets(c.clip, "a"), c.audio_copied);
    auto probe = Ffprobe(made);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
    EXPECT_NEAR(std::stod(probe["format.duration"]), 2.5, 0.1);
    // Every picture decodes.
    EXPECT_EQ(FrameChecksums(made).size(), 75u);
  }
}

// A broadcast stream carries H.264 with start codes and AAC with ADTS headers; the MP4
// file gets them repacked, and decodes to the same pictures.
TEST(CopyWhenFits, ABroadcastStreamIsRepackedIntoMp4) {
  const std::string clip = Clip("copy_fit.ts", "400k", "-f mpegts");
  const std::string out = OutDir();
  const CliRun run =
      Cli(kProfile + std::string("--copy-when-fits --output-dir ") + Q(out) + " " + Q(clip));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "video and audio copied")) << run.out;
  const std::string made = out + "/copy_fit_(new).mp4";
  EXPECT_EQ(Ffprobe(made)["format.format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
  const std::vector<std::string> pictures = FrameChecksums(made);
  EXPECT_EQ(pictures, FrameChecksums(clip));
  EXPECT_EQ(Packets(made, "a").size(), Packets(clip, "a").size());
}

// Keyframes come every 30 pictures (1.001 s): a cut at 1.5 s copies from the one at
// 1.001 s and still ends at 2.5 s.
TEST(CopyWhenFits, ATrimmedCopyStartsAtTheKeyframeBeforeTheCut) {
  const std::string clip = FittingClip();
  const std::string out = OutDir();
  const CliRun run = Cli(kProfile + std::string("--copy-when-fits --trim 1.5,1 --output-dir ") +
                         Q(out) + " " + Q(clip));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "from the keyframe at 00:00:01.001 (0.499 s before the cut)"))
      << run.out;
  const std::string made = out + "/copy_fit_(new).mp4";
  const std::vector<std::string> source = Packets(clip, "v");
  const std::vector<std::string> copied = Packets(made, "v");
  ASSERT_EQ(copied.size(), 45u);  // pictures 30..74
  auto data = [](const std::string& line) { return line.substr(line.rfind(',') + 1); };
  for (size_t i = 0; i < copied.size(); ++i) EXPECT_EQ(data(copied[i]), data(source[30 + i]));
  EXPECT_NEAR(std::stod(Ffprobe(made)["format.duration"]), 1.5, 0.1);
}

}  // namespace
}  // namespace kestrel::test
