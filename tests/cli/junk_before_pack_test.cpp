// An MPEG program stream with junk before its first pack: a stray packet in the junk
// opens a stream of its own, earlier than the real ones. The output's sound and picture
// start as they do for the same file without the junk.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel::test {
namespace {

// A PES packet of MPEG audio stream 0xC1 holding zeros, with a presentation time.
std::string StrayPacket(double pts_s) {
  const auto pts = static_cast<uint64_t>(pts_s * 90000);
  std::string header = {'\x80', '\x80', '\x05'};
  header += static_cast<char>(0x21 | ((pts >> 29) & 0x0e));
  header += static_cast<char>((pts >> 22) & 0xff);
  header += static_cast<char>(((pts >> 14) & 0xfe) | 1);
  header += static_cast<char>((pts >> 7) & 0xff);
  header += static_cast<char>(((pts << 1) & 0xfe) | 1);
  const std::string payload(200, '\0');
  const size_t length = header.size() + payload.size();
  std::string packet = {'\0', '\0', '\x01', '\xc1'};
  packet += static_cast<char>(length >> 8);
  packet += static_cast<char>(length & 0xff);
  return packet + header + payload;
}

// The clean file with a few kilobytes of junk before it that hold a stray packet 100 ms
// before the file's first timestamp.
std::string WithJunk(const std::string& clean, const std::string& name) {
  const double first_s = std::stod(Ffprobe(clean)["format.start_time"]);
  std::ifstream in(clean, std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary)
      << std::string(3000, '\0') << StrayPacket(first_s - 0.1) << std::string(1000, '\xff') << body;
  return path;
}

// Start of the sound less start of the picture, in seconds, as ffprobe reads the output.
double SoundAfterPicture(const std::string& path) {
  auto probe = Ffprobe(path);
  double video = 0, audio = 0;
  int found = 0;
  for (int i = 0; !probe["streams.stream." + std::to_string(i) + ".codec_type"].empty(); ++i) {
    const std::string key = "streams.stream." + std::to_string(i);
    if (probe[key + ".codec_type"] == "video") video = std::stod(probe[key + ".start_time"]);
    if (probe[key + ".codec_type"] == "audio") audio = std::stod(probe[key + ".start_time"]);
    found += probe[key + ".codec_type"] == "video" || probe[key + ".codec_type"] == "audio";
  }
  EXPECT_EQ(found, 2) << path;
  return audio - video;
}

std::string Converted(const std::string& source, const std::string& profile,
                      const std::string& suffix) {
  const std::string out = OutDir(suffix);
  const CliRun run =
      Cli("convert --profile " + profile + " --output-dir " + Q(out) + " " + Q(source));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    if (entry.path().filename().string()[0] != '.') return entry.path().string();
  return "";
}

TEST(JunkBeforePack, SoundAndPictureStartAsTheyDoWithoutTheJunk) {
  const std::map<std::string, std::string> sounds = {{"mp2", "-c:a mp2"}, {"ac3", "-c:a ac3"}};
  for (const auto& [sound, args] : sounds) {
    const std::string clean =
        MakeFixture("ps_" + sound + ".mpg",
                    "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000:duration=2 -c:v mpeg2video " +
                        args + " -f mpeg");
    const std::string junk = WithJunk(clean, "ps_junk_" + sound + ".mpg");
    for (const std::string profile : {"2602", "2201"}) {  // MP4, PAL DVD
      SCOPED_TRACE(sound + " into profile " + profile);
      const double reference = SoundAfterPicture(Converted(clean, profile, "_clean" + profile));
      const double shifted = SoundAfterPicture(Converted(junk, profile, "_junk" + profile));
      EXPECT_NEAR(shifted, reference, 0.005);
    }
  }
}

}  // namespace
}  // namespace kestrel::test
