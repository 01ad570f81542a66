// A source without sound: containers that refuse a picture alone (the PSP profiles) get a
// silent track in the profile's sound format, other containers get none, and audio-only
// profiles still have nothing to convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel::test {
namespace {

// Two seconds of pictures at 25 frames/s and no sound.
std::string PictureOnlyClip() {
  return MakeFixture("picture_only.avi",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4 -an");
}

int AudioStreams(std::map<std::string, std::string>& probe) {
  int count = 0;
  for (int i = 0; !probe["streams.stream." + std::to_string(i) + ".codec_type"].empty(); ++i)
    count += probe["streams.stream." + std::to_string(i) + ".codec_type"] == "audio";
  return count;
}

// The decoded sound as 16-bit samples; true when it holds samples and every one is 0.
bool DecodesToSilence(const std::string& path) {
  std::string bytes;
  RunCommand("ffmpeg -nostdin -v error -i " + Q(path) + " -map 0:a -f s16le -", &bytes);
  return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == 0; });
}

TEST(SilentTrack, PspProfileGivesAPictureWithoutSoundASilentTrackOfItsFormat) {
  const CliInstall install("silent_psp");
  // The profile's sound format, not the defaults a track without source would take.
  std::ofstream(install.SettingsFile()) << "[formatInfo400]\nparaSampleRate=24000\nparaChannel=1\n";
  const std::string out = OutDir();
  const CliRun run =
      install.Run("convert --profile 400 --output-dir " + Q(out) + " " + Q(PictureOnlyClip()));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string file = out + "/picture_only_(new).mp4";
  auto probe = Ffprobe(file);
  ASSERT_EQ(probe["streams.stream.0.codec_type"], "video");
  EXPECT_EQ(AudioStreams(probe), 1);
  EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
  EXPECT_EQ(probe["streams.stream.1.sample_rate"], "24000");
  EXPECT_EQ(probe["streams.stream.1.channels"], "1");
  // As long as the picture, within two of its frames (29.97 frames/s).
  const double picture_s = std::stod(probe["streams.stream.0.duration"]);
  EXPECT_NEAR(picture_s, 2.0, 0.1);
  EXPECT_NEAR(std::stod(probe["streams.stream.1.duration"]), picture_s, 2 / 29.97);
  EXPECT_EQ(probe["streams.stream.1.start_time"], probe["streams.stream.0.start_time"]);
  EXPECT_TRUE(DecodesToSilence(file));
}

// Containers that take a picture alone keep it alone.
TEST(SilentTrack, OtherVideoProfilesWriteNoSoundTrack) {
  for (const char* profile : {"2602", "2604", "2201", "2609"}) {
    SCOPED_TRACE(profile);
    const std::string out = OutDir(profile);
    const CliRun run = Cli(std::string("convert --profile ") + profile + " --output-dir " + Q(out) +
                           " " + Q(PictureOnlyClip()));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(FilesIn(out), 1);
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      auto probe = Ffprobe(entry.path().string());
      EXPECT_EQ(AudioStreams(probe), 0);
    }
  }
}

TEST(SilentTrack, AudioOnlyProfileOfAPictureOnlySourceStillFails) {
  const std::string out = OutDir();
  const CliRun run =
      Cli("convert --profile 2700 --output-dir " + Q(out) + " " + Q(PictureOnlyClip()));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(FilesIn(out), 0);
}

}  // namespace
}  // namespace kestrel::test
