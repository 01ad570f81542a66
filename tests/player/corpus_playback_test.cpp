// Every file of the real-world corpus (damaged ones included) plays headless to its end,
// or fails to open with a clear error when it has nothing to play: no crash, no hang, and
// every picture the decoder gives is shown or dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "player/custom_player.h"
#include "player_recorder.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The corpus's media files, by name; one empty name when the corpus is absent.
std::vector<std::string> CorpusNames() {
  std::vector<std::string> names;
  const std::string readme = test::CorpusFile("README.md");
  if (!readme.empty()) {
    for (const auto& entry : fs::directory_iterator(fs::path(readme).parent_path())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name != "README.md") names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("");
  return names;
}

// Pictures the ffmpeg command line decodes from the first video stream (cover pictures
// aside) with one decoder thread, as the player decodes them.
int DecodablePictures(const std::string& path) {
  std::string out;
  test::RunCommand("ffmpeg -nostdin -v quiet -threads 1 -i " + test::ShellQuote(path) +
                       " -map 0:V:0? -an -sn -dn -fps_mode passthrough -f framecrc -",
                   &out);
  int pictures = 0;
  for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
    if (out[at] != '#' && out[at] != '\n') ++pictures;
    if (out.find('\n', at) == std::string::npos) break;
  }
  return pictures;
}

// True when ffprobe finds an audio or video stream in the file.
bool HasAudioOrVideo(const std::string& path) {
  for (const auto& [key, value] : test::Ffprobe(path)) {
    if (key.ends_with(".codec_type") && (value == "\"audio\"" || value == "\"video\"")) {
      return true;
    }
  }
  return false;
}

class CorpusPlayback : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::LoadPlayerLibraries(&error)) << error;
  }
};

TEST_P(CorpusPlayback, PlaysToItsEndOrFailsClearly) {
  if (GetParam().empty()) GTEST_SKIP() << "the media corpus is absent";
  const std::string path = test::CorpusFile(GetParam());
  MemorySurface surface(320, 240);
  TMediaPlayer player;
  test::PlayerRecorder recorder(player);
  if (!player.Open(path, &surface)) {
    EXPECT_EQ(player.LastErrMsg().rfind(path + ": ", 0), 0u) << player.LastErrMsg();
    EXPECT_FALSE(HasAudioOrVideo(path)) << "a playable file failed: " << player.LastErrMsg();
    return;
  }
  ASSERT_TRUE(recorder.WaitForState(psEnd, 90s)) << "no end after 90 s";
  const TPlaybackStats stats = player.Stats();
  player.Stop(true);

  const int decodable = DecodablePictures(path);
  const std::int64_t handled = stats.PicturesShown + stats.PicturesDropped;
  EXPECT_NEAR(handled, decodable, std::max(3, decodable / 20))
      << stats.PicturesShown << " shown, " << stats.PicturesDropped << " dropped";
  if (decodable > 0) {
    EXPECT_GE(stats.PicturesShown, 1);
  }
  if (stats.MaxAVDifference >= 0) {
    std::printf(
        "%s: audio/video difference median %.1f ms, largest %.1f ms (%lld of %lld "
        "pictures off by > 45 ms)\n",
        GetParam().c_str(), stats.MedianAVDifference * 1000, stats.MaxAVDifference * 1000,
        static_cast<long long>(stats.PicturesOutOfSync),
        static_cast<long long>(stats.PicturesMeasured));
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPlayback, ::testing::ValuesIn(CorpusNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.empty() ? "absent" : info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kestrel
