// Playing real files to their end through the memory surface and SDL's dummy audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "player/custom_player.h"
#include "player_recorder.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using test::PlayerRecorder;

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::LoadPlayerLibraries(&error)) << error;
  }
  MemorySurface surface_{320, 240};
  TMediaPlayer player_;
};

TEST_F(PlaybackTest, PlaysToTheEndWithGrowingPositionsEndingAtTheDuration) {
  const std::string file = test::AudioVideoFixture();
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(file, &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 15s));
  test::SleepMs(500);
  const auto positions = recorder.Positions();
  ASSERT_GT(positions.size(), 20u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  const double probed = std::stod(test::Ffprobe(file)["format.duration"]);
  EXPECT_NEAR(recorder.Duration(), probed * 1e6, 1000);
  EXPECT_EQ(positions.back(), recorder.Duration());
  EXPECT_LE(player_.CurrentPosition(), recorder.Duration());
  EXPECT_EQ(recorder.States().front(), psPlay);
  EXPECT_EQ(recorder.FrameWidth(), 160);
  // Pictures went to the surface in presentation order.
  const auto shown = surface_.PresentedPTS();
  EXPECT_GT(shown.size(), 40u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  player_.Stop(true);
  EXPECT_EQ(recorder.States().back(), psStop);
  EXPECT_FALSE(player_.IsOpen());
}

TEST_F(PlaybackTest, VideoOnlyFileReachesTheEnd) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::VideoOnlyFixture(), &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 10s));
  test::SleepMs(200);
  EXPECT_EQ(recorder.Positions().back(), recorder.Duration());
  const SurfaceFrame last = surface_.Last();
  ASSERT_TRUE(last.Picture);
  EXPECT_FALSE(last.Waveform);
  EXPECT_EQ(last.Picture->Width, 160);
  // A 4:3 picture in a 4:3 area fills it.
  EXPECT_EQ(last.Target, (TRect{0, 0, 320, 240}));
}

TEST_F(PlaybackTest, AudioOnlyStereoFileDrawsTwoBandsWithASeparator) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::AudioOnlyFixture(), &surface_)) << player_.LastErrMsg();
  test::SleepMs(800);
  const SurfaceFrame last = surface_.Last();
  ASSERT_TRUE(last.Picture);
  ASSERT_TRUE(last.Waveform);
  const TBitmap& area = *last.Picture;
  ASSERT_EQ(area.Width, 320);
  ASSERT_EQ(area.Height, 240);
  auto white_in_rows = [&](int from, int to) {
    int count = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < area.Width; ++x) count += area.ScanLine(y)[3 * x] == 255;
    return count;
  };
  EXPECT_EQ(white_in_rows(120, 121), 320) << "separator line";
  EXPECT_GT(white_in_rows(0, 120), 320) << "upper band";
  EXPECT_GT(white_in_rows(121, 240), 320) << "lower band";
  EXPECT_TRUE(player_.CurrentFrame().Empty());
  int64_t pts = 0;
  player_.CurrentFrameWithPTS(pts);
  EXPECT_EQ(pts, -1);
  ASSERT_TRUE(recorder.WaitForState(psEnd, 10s));
}

// Without a sound device the sound is decoded and dropped at the pace a device would take
// it: the file plays to its end on the wall clock, the waveform still drawn for sound only.
TEST_F(PlaybackTest, WithoutASoundDeviceFilesPlaySilentlyToTheEndOnTheWallClock) {
  const struct {
    const char* name;
    std::string file;
    bool video;
  } cases[] = {{"sound only", test::AudioOnlyFixture(), false},
               {"sound and pictures", test::AudioVideoFixture(), true}};
  test::NoSoundDevice no_device;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecorder recorder(player_);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(player_.Open(c.file, &surface_)) << player_.LastErrMsg();
    EXPECT_TRUE(player_.SoundDeviceMissing());
    ASSERT_TRUE(recorder.WaitForState(psEnd, 15s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto positions = recorder.Positions();
    ASSERT_GT(positions.size(), 20u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), recorder.Duration());
    EXPECT_GE(elapsed, std::chrono::microseconds(recorder.Duration() * 9 / 10))
        << "the sound rushed to the end";
    ASSERT_TRUE(surface_.Last().Picture);
    EXPECT_EQ(surface_.Last().Waveform, !c.video);
    if (c.video) {
      EXPECT_GT(player_.Stats().PicturesShown, 40);
    }
    player_.Stop(true);
    EXPECT_FALSE(player_.SoundDeviceMissing());
  }
}

TEST_F(PlaybackTest, AudioAndPictureStayInSync) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::LongAudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 40s));
  const TPlaybackStats stats = player_.Stats();
  EXPECT_GT(stats.PicturesShown, 400);
  ASSERT_GT(stats.PicturesMeasured, 300);
  // The player keeps pictures within about 10 ms of the sound (the sync threshold plus a
  // refresh); other work on a busy machine may starve its threads now and then, so the
  // typical difference is held to that with a margin, and the rare stall to a few pictures
  // off. kestrel-player --stats gives the figures.
  std::printf("sync: median %.1f ms, largest %.1f ms, %lld of %lld pictures off by > 45 ms\n",
              stats.MedianAVDifference * 1000, stats.MaxAVDifference * 1000,
              static_cast<long long>(stats.PicturesOutOfSync),
              static_cast<long long>(stats.PicturesMeasured));
  EXPECT_LE(stats.MedianAVDifference, 0.015);
  EXPECT_LE(stats.PicturesOutOfSync, stats.PicturesMeasured / 100);
}

TEST_F(PlaybackTest, OfTwoVideoStreamsTheDefaultOneWithMoreFramesPlays) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::TwoVideoStreamsFixture(), &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 15s));
  EXPECT_EQ(recorder.FrameWidth(), 160);
  ASSERT_TRUE(surface_.Last().Picture);
  EXPECT_EQ(surface_.Last().Picture->Width, 160);
  const TPlaybackStats stats = player_.Stats();
  EXPECT_GE(stats.PicturesShown + stats.PicturesDropped, 73);
}

TEST_F(PlaybackTest, BitmapSubtitleIsBlendedIntoThePicturesOfItsTime) {
  const std::string file = test::BitmapSubtitleFixture();
  ASSERT_EQ(test::Ffprobe(file)["streams.stream.1.codec_name"], "dvd_subtitle");
  surface_.KeepFrames(true);
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(file, &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 10s));
  const TRect box{44, 84, 72, 12};  // inside the subtitle's 80x20 box at (40, 80)
  const TRect above{0, 0, 160, 70};
  int with = 0, without = 0;
  for (const SurfaceFrame& frame : surface_.Frames()) {
    ASSERT_TRUE(frame.Picture);
    ASSERT_EQ(frame.Picture->Width, 160);
    EXPECT_LT(test::MeanByte(*frame.Picture, above), 40) << frame.PTS;
    if (frame.PTS >= 1040000 && frame.PTS <= 1920000) {
      EXPECT_GT(test::MeanByte(*frame.Picture, box), 200) << frame.PTS;
      ++with;
    } else if (frame.PTS <= 960000 || frame.PTS >= 2040000) {
      EXPECT_LT(test::MeanByte(*frame.Picture, box), 40) << frame.PTS;
      ++without;
    }
  }
  EXPECT_GT(with, 10);
  EXPECT_GT(without, 20);
}

// One second of a solid colour as MPEG-2 in MPEG-TS, its times following the seconds
// before it, so that the segments appended to one another play as one stream.
std::string SolidSegment(const std::string& colour, const std::string& size, int second) {
  return test::MakeFixture("player_" + colour + "_" + size + ".ts",
                           "-f lavfi -i color=" + colour + ":size=" + size +
                               ":rate=25:duration=1 -c:v mpeg2video -q:v 2 -output_ts_offset " +
                               std::to_string(second));
}

// Red 160x120, then blue 320x240, then green 160x120: one video stream changing size.
std::string SizeChangeFixture() {
  const std::string path = test::TempDir() + "/player_size_change.ts";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& part :
       {SolidSegment("red", "160x120", 0), SolidSegment("blue", "320x240", 1),
        SolidSegment("green", "160x120", 2)}) {
    std::ifstream in(part, std::ios::binary);
    out << in.rdbuf();
  }
  return out ? path : "";
}

// Notes the size and colour of every picture presented.
class ColourSurface : public VideoSurface {
 public:
  struct Shown {
    int Width;
    int Height;
    char Colour;  // 'r', 'g', 'b', or '?' for a picture not of one pure colour
  };
  void AreaSize(int& width, int& height) const override {
    width = 320;
    height = 240;
  }
  void Present(const SurfaceFrame& frame) override {
    if (frame.Waveform || !frame.Video) return;
    const std::shared_ptr<const TBitmap> bitmap = frame.Video->Bitmap();
    ASSERT_TRUE(bitmap);
    const TBitmap& picture = *bitmap;
    std::lock_guard lock(mutex_);
    shown_.push_back({picture.Width, picture.Height, ColourOf(picture)});
  }
  std::vector<Shown> All() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static char ColourOf(const TBitmap& picture) {
    const std::uint8_t* first = picture.Bits.data();
    if (picture.Bits.size() != static_cast<std::size_t>(picture.Stride) * picture.Height ||
        picture.Stride != 3 * picture.Width) {
      return '?';
    }
    for (std::size_t i = 0; i < picture.Bits.size(); ++i) {
      if (std::abs(picture.Bits[i] - first[i % 3]) > 8) return '?';
    }
    const int blue = first[0], green = first[1], red = first[2];
    if (red > 200 && green < 60 && blue < 60) return 'r';
    if (green > 90 && red < 60 && blue < 60) return 'g';  // lavfi green is (0, 128, 0)
    if (blue > 200 && red < 60 && green < 60) return 'b';
    return '?';
  }
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;  // guarded by mutex_
};

TEST_F(PlaybackTest, PicturesChangingSizeAreShownAtEachSizeInTheirOwnColours) {
  const std::string file = SizeChangeFixture();
  ASSERT_FALSE(file.empty());
  ColourSurface surface;
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(file, &surface)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 15s));
  player_.Stop(true);
  std::string sequence;  // one letter per run of equal pictures
  for (const ColourSurface::Shown& shown : surface.All()) {
    const bool small = shown.Width == 160 && shown.Height == 120;
    const bool large = shown.Width == 320 && shown.Height == 240;
    EXPECT_TRUE(shown.Colour == 'b' ? large : small && shown.Colour != '?')
        << shown.Width << "x" << shown.Height << " " << shown.Colour;
    if (sequence.empty() || sequence.back() != shown.Colour) sequence += shown.Colour;
  }
  EXPECT_EQ(sequence, "rbg");
}

}  // namespace
}  // namespace kestrel
