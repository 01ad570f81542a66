// What reaches the audio device (SDL's disk driver writes it to a file): the volume and
// mute settings, and the silence of a gap in a stream's sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "player/custom_player.h"
#include "player_recorder.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using test::DiskAudio;
using test::PlayerRecorder;

constexpr int kRate = 44100;  // both fixtures, stereo

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::LoadPlayerLibraries(&error)) << error;
  }
  DiskAudio disk_;
  MemorySurface surface_{320, 240};
  TMediaPlayer player_;
};

// The largest sample magnitude in [from, to) seconds of stereo sound.
int Peak(const std::vector<std::int16_t>& samples, double from, double to) {
  const auto first = static_cast<std::size_t>(from * kRate) * 2;
  const auto last = std::min(samples.size(), static_cast<std::size_t>(to * kRate) * 2);
  int peak = 0;
  for (std::size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
  return peak;
}

TEST_F(SoundTest, VolumeScalesAndMuteSilencesTheSamplesAtTheDevice) {
  const std::string file = test::AudioOnlyFixture();
  const std::string raw = test::MakeFixture("player_audio.s16", "-i " + file + " -f s16le");
  const std::vector<std::int16_t> decoded = [&] {
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(3 * kRate * 2));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    samples.resize(static_cast<std::size_t>(in.gcount()) / 2);
    return samples;
  }();
  ASSERT_GT(decoded.size(), static_cast<std::size_t>(kRate));
  const struct {
    int volume;
    bool mute;
  } cases[] = {{128, false}, {64, false}, {0, false}, {128, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume) + (c.mute ? " muted" : ""));
    player_.SetAudioVolume(c.volume);
    player_.SetMute(c.mute);
    ASSERT_TRUE(player_.Open(file, &surface_)) << player_.LastErrMsg();
    test::SleepMs(700);
    const std::int64_t position = player_.CurrentPosition();
    player_.Stop(true);
    EXPECT_GT(position, 200000) << "the clock runs whatever the level";
    const std::vector<std::int16_t> played = disk_.Samples();
    ASSERT_GT(played.size(), static_cast<std::size_t>(kRate / 5)) << "the device was fed";
    const int level = c.mute ? 0 : c.volume;
    if (level == 0) {
      EXPECT_EQ(Peak(played, 0, 10), 0);
      continue;
    }
    // The sound starts after the silence played while nothing was decoded yet; from there
    // on every sample is the decoded one at the level (the mixer's integer scaling).
    constexpr std::size_t kCompared = kRate / 5 * 2;
    auto matches_at = [&](std::size_t offset) {
      for (std::size_t i = 0; i < kCompared; ++i) {
        if (played[offset + i] != decoded[i] * level / 128) return false;
      }
      return true;
    };
    std::size_t offset = 0;
    while (offset + kCompared <= played.size() && !matches_at(offset)) offset += 2;
    EXPECT_LE(offset + kCompared, played.size()) << "the decoded sound at level " << level;
  }
}

TEST_F(SoundTest, GapInTheSoundIsSilenceAndThePicturesPlayToTheirEnd) {
  PlayerRecorder recorder(player_);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(player_.Open(test::SoundGapFixture(), &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 20s));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  test::SleepMs(300);  // the clock runs on through the last picture's time
  const TPlaybackStats stats = player_.Stats();
  player_.Stop(true);

  // The tone at its times: a second of silence in the middle, none of the sound skipped.
  const std::vector<std::int16_t> played = disk_.Samples();
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0) ++first;
  const std::vector<std::int16_t> sound(played.begin() + static_cast<long>(first & ~1u),
                                        played.end());
  EXPECT_GT(Peak(sound, 0.05, 0.95), 1000);
  EXPECT_EQ(Peak(sound, 1.1, 1.95), 0);
  EXPECT_GT(Peak(sound, 2.05, 2.45), 1000);
  EXPECT_EQ(Peak(sound, 2.55, 3.4), 0);

  // After the sound the pictures go on at their pace to the last one.
  EXPECT_GE(stats.PicturesShown + stats.PicturesDropped, 86);
  EXPECT_LE(stats.PicturesDropped, 8);
  EXPECT_GE(elapsed, 3300ms) << "pictures rushed to the end";
  EXPECT_EQ(recorder.Positions().back(), recorder.Duration());
}

}  // namespace
}  // namespace kestrel
