// Controlling a playing file: pause, seeks, failed and repeated opens, the picture hook,
// snapshots.
#include <dirent.h>
#include <signal.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "player/custom_player.h"
#include "player_recorder.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using test::PlayerRecorder;

constexpr std::uint8_t kSeekAnyFrame = 4;

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

class PlayerControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::LoadPlayerLibraries(&error)) << error;
  }
  MemorySurface surface_{320, 240};
  TMediaPlayer player_;
};

TEST_F(PlayerControlTest, PauseHoldsThePositionAndThePicture) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  test::SleepMs(800);
  player_.Pause();
  EXPECT_EQ(player_.PlayState(), psPause);
  test::SleepMs(300);
  const std::int64_t position = player_.CurrentPosition();
  std::int64_t pts = 0;
  const TBitmap picture = player_.CurrentFrameWithPTS(pts);
  const std::int64_t presented = surface_.PresentedPTS().size();
  test::SleepMs(700);
  EXPECT_EQ(player_.CurrentPosition(), position);
  std::int64_t pts_later = 0;
  EXPECT_EQ(player_.CurrentFrameWithPTS(pts_later).Bits, picture.Bits);
  EXPECT_EQ(pts_later, pts);
  EXPECT_EQ(static_cast<std::int64_t>(surface_.PresentedPTS().size()), presented);
  EXPECT_GT(position, 500000);

  player_.Resume();
  test::SleepMs(600);
  EXPECT_GT(player_.CurrentPosition(), position + 150000);  // loose: the machine may be busy
  EXPECT_TRUE(recorder.WaitForState(psResume, 1s));
}

TEST_F(PlayerControlTest, SeekWhilePausedShowsThePictureAtTheNewPlace) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  test::SleepMs(400);
  player_.Pause();
  test::SleepMs(200);
  player_.Seek(2000000, 0, true);
  // The first picture after the seek is shown, and playback stays paused.
  std::int64_t pts = -1;
  for (int i = 0; i < 500 && pts != 2000000; ++i) {
    test::SleepMs(10);
    player_.CurrentFrameWithPTS(pts);
  }
  EXPECT_EQ(pts, 2000000);
  EXPECT_EQ(surface_.Last().PTS, 2000000);
  EXPECT_NEAR(player_.CurrentPosition(), 2000000, 1000);
  EXPECT_EQ(player_.PlayState(), psPause);
  test::SleepMs(300);
  EXPECT_EQ(surface_.Last().PTS, 2000000);
  // Pictures from before the seek were never shown after it.
  const auto shown = surface_.PresentedPTS();
  const auto first_after = std::find(shown.begin(), shown.end(), 2000000);
  ASSERT_NE(first_after, shown.end());
  EXPECT_EQ(std::count(first_after, shown.end(), 2000000),
            static_cast<long>(shown.end() - first_after));
}

TEST_F(PlayerControlTest, SeekPastTheEndIsClampedToTheDuration) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  test::SleepMs(300);
  player_.Seek(60000000, 0, true);
  ASSERT_TRUE(recorder.WaitForState(psEnd, 5s));
  test::SleepMs(300);
  const auto positions = recorder.Positions();
  EXPECT_EQ(positions.back(), recorder.Duration());
  EXPECT_LE(*std::max_element(positions.begin(), positions.end()), recorder.Duration());
  EXPECT_LE(player_.CurrentPosition(), recorder.Duration());
}

// A seek shows the picture at the asked time however far apart the key pictures are: the
// pictures from the key picture before it are decoded but not shown, and the sound starts
// at the target too, so playing on from there goes on at once.
TEST_F(PlayerControlTest, SeekShowsThePictureAtTheTargetWhateverTheKeyPictureInterval) {
  constexpr std::int64_t kTarget = 5000000;
  constexpr std::int64_t kFrame = 40000;  // 25 pictures a second
  for (const int interval : {1, 25, 250}) {
    SCOPED_TRACE("key picture every " + std::to_string(interval) + " pictures");
    const std::string clip = test::MakeFixture(
        "seek_keys_" + std::to_string(interval) + ".mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=12 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=12 -ac 2 -c:v libx264 "
        "-preset ultrafast -pix_fmt yuv420p -sc_threshold 0 -g " +
            std::to_string(interval) + " -keyint_min " + std::to_string(interval) + " -c:a aac");
    MemorySurface surface(320, 240);
    TMediaPlayer player;
    ASSERT_TRUE(player.Open(clip, &surface)) << player.LastErrMsg();
    test::SleepMs(300);
    player.Pause();
    const std::vector<std::int64_t> before = surface.PresentedPTS();
    const std::size_t shown_before = before.size();
    // Pictures queued when playback paused may still be drawn (a loaded machine plays on
    // a little longer than the test slept).
    std::int64_t paused_at = 0;
    for (const std::int64_t shown_pts : before) paused_at = std::max(paused_at, shown_pts);
    paused_at += 500000;
    player.Seek(kTarget, 0, true);
    std::int64_t pts = -1;
    // The picture and the position the player reports are set one after the other: on a
    // loaded machine the test may look in between.
    const auto landed = [&] {
      return pts >= kTarget - kFrame && std::abs(player.CurrentPosition() - kTarget) <= kFrame;
    };
    for (int i = 0; i < 1500 && !landed(); ++i) {
      test::SleepMs(10);
      player.CurrentFrameWithPTS(pts);
    }
    EXPECT_NEAR(pts, kTarget, kFrame);
    EXPECT_NEAR(player.CurrentPosition(), kTarget, kFrame);
    // Nothing from between the key picture and the target was shown on the way.
    const std::vector<std::int64_t> shown = surface.PresentedPTS();
    ASSERT_GT(shown.size(), shown_before);
    for (std::size_t i = shown_before; i < shown.size(); ++i)
      EXPECT_TRUE(shown[i] < paused_at || shown[i] >= kTarget - kFrame) << shown[i];

    player.Resume();
    for (int i = 0; i < 1500 && player.CurrentPosition() < kTarget + 500000; ++i) test::SleepMs(10);
    EXPECT_GE(player.CurrentPosition(), kTarget + 500000);
    player.Stop(true);
  }
}

// A window that rewinds at the end: the seek to the start and the pause right after it
// leave the first pictures on screen and the position there, though the sound had ended.
TEST_F(PlayerControlTest, SeekToTheStartAndPauseAtTheEndShowTheStart) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psEnd, 15s));
  player_.Seek(0, kSeekAnyFrame, false);
  player_.Pause();
  test::SleepMs(300);
  EXPECT_EQ(player_.PlayState(), psPause);
  EXPECT_LT(player_.CurrentPosition(), 200000);
  std::int64_t pts = -1;
  EXPECT_FALSE(player_.CurrentFrameWithPTS(pts).Empty());
  EXPECT_GE(pts, 0);
  EXPECT_LT(pts, 200000);
  EXPECT_LT(surface_.Last().PTS, 200000);
}

TEST_F(PlayerControlTest, UnreadableFilesFailOpenWithNameAndMessageAndLeaveNoThread) {
  const std::string junk = test::TempDir() + "/junk.mp4";
  std::ofstream(junk) << std::string(4096, 'x');
  const std::string missing = test::TempDir() + "/missing.mp4";
  const int threads = ThreadCount();
  struct Case {
    std::string file, message;
  } cases[] = {{junk, junk + ": Invalid data found when processing input"},
               {missing, missing + ": No such file or directory"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(player_.Open(c.file, &surface_));
    EXPECT_EQ(player_.LastErrMsg(), c.message);
    EXPECT_FALSE(player_.IsOpen());
  }
  // SDL may keep its own helper threads; the player's are gone.
  EXPECT_LE(ThreadCount(), threads + 1);
}

// Ctrl-C and SIGTERM stay with the host while a file plays: the sound library would turn
// them into events nobody reads, and the program would play on to the end.
TEST_F(PlayerControlTest, PlayingLeavesTheHostsSignalHandlingAlone) {
  const int signals[] = {SIGINT, SIGTERM};
  auto handlers = [&] {
    std::vector<void (*)(int)> found;
    for (int signal_number : signals) {
      struct sigaction action {};
      sigaction(signal_number, nullptr, &action);
      found.push_back(action.sa_handler);
    }
    return found;
  };
  const auto before = handlers();
  ASSERT_TRUE(player_.Open(test::AudioOnlyFixture(), &surface_)) << player_.LastErrMsg();
  EXPECT_EQ(handlers(), before);
  player_.Stop(true);
  EXPECT_EQ(handlers(), before);
}

TEST_F(PlayerControlTest, SecondOpenEndsTheFirstPlaybackCompletely) {
  PlayerRecorder first(player_);
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  test::SleepMs(300);
  ASSERT_TRUE(player_.Open(test::VideoOnlyFixture(), &surface_)) << player_.LastErrMsg();
  // By the time the second Open returns, the first playback delivered psStop; the second
  // playback's own psPlay may already follow it.
  const auto states = first.States();
  const auto stop = std::find(states.begin(), states.end(), psStop);
  ASSERT_NE(stop, states.end());
  EXPECT_TRUE(std::all_of(stop + 1, states.end(), [](TPlayState s) { return s == psPlay; }));
  EXPECT_TRUE(first.WaitForState(psEnd, 10s));
  EXPECT_EQ(player_.FileName(), test::VideoOnlyFixture());
}

TEST_F(PlayerControlTest, HookPaintsThePictureUnlessItRaises) {
  for (const bool raises : {false, true}) {
    SCOPED_TRACE(raises ? "raising hook" : "painting hook");
    MemorySurface surface(320, 240);
    std::atomic<int> calls{0};
    player_.SetHook(true);
    player_.SetOnHook([&](TCustomPlayer&, TBitmap& bitmap, std::int64_t pts) {
      ++calls;
      EXPECT_EQ(bitmap.Width, 160);
      EXPECT_GE(pts, 0);
      std::fill(bitmap.Bits.begin(), bitmap.Bits.end(), 255);
      if (raises) throw std::runtime_error("broken handler");
    });
    ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface)) << player_.LastErrMsg();
    test::SleepMs(600);
    EXPECT_GT(calls.load(), 5);
    const SurfaceFrame last = surface.Last();
    ASSERT_TRUE(last.Picture);
    const double mean = test::MeanByte(*last.Picture);
    if (raises) {
      EXPECT_LT(mean, 200);  // the test pattern as decoded
    } else {
      EXPECT_GT(mean, 250);  // what the handler painted
    }
    player_.Stop(true);
  }
}

TEST_F(PlayerControlTest, CurrentFrameSizes) {
  EXPECT_TRUE(player_.CurrentFrame().Empty());  // nothing open
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  test::SleepMs(300);
  const TBitmap& frame = player_.CurrentFrame();
  EXPECT_EQ(frame.Width, 160);
  EXPECT_EQ(frame.Height, 120);
  EXPECT_GT(test::MeanByte(frame), 20);
  player_.Stop(true);
  EXPECT_TRUE(player_.CurrentFrame().Empty());
}

// True once `done` holds, polled for up to five seconds (sanitizers and a loaded machine
// slow the first picture down a lot).
template <typename TCondition>
bool Eventually(TCondition done) {
  for (int waited = 0; waited < 5000; waited += 10) {
    if (done()) return true;
    test::SleepMs(10);
  }
  return done();
}

TEST_F(PlayerControlTest, AspectRatioChangeRelaysTheDisplayAtOnce) {
  MemorySurface wide(640, 360);
  ASSERT_TRUE(player_.Open(test::VideoOnlyFixture(), &wide)) << player_.LastErrMsg();
  const auto target_is = [&](TRect rect) {
    return Eventually([&] { return wide.Last().Target == rect; });
  };
  EXPECT_TRUE(target_is({80, 0, 480, 360}));
  player_.Pause();
  player_.SetAspectRatio(-1);
  EXPECT_TRUE(target_is({0, 0, 640, 360}));
  player_.NotifyResize(320, 320);
  EXPECT_TRUE(target_is({0, 0, 320, 320}));
  EXPECT_EQ(wide.Last().AreaWidth, 320);
}

}  // namespace
}  // namespace kestrel
namespace kestrel {
namespace {
TEST_F(PlayerControlTest, ProbeDescribesTheFileWhileItPlays) {
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  EXPECT_EQ(player_.Probe().VideoStreamCount(), 1);
  EXPECT_EQ(player_.Probe().AudioStreamCount(), 1);
  player_.Stop(true);
  EXPECT_EQ(player_.Probe().FormatContext(), nullptr);
}
}  // namespace
}  // namespace kestrel
namespace kestrel {
namespace {

struct StreamOptionCase {
  const char* name;
  bool disable_audio, disable_video, disable_display, mute;
  bool expect_pictures, expect_waveform;
};

class StreamOptions : public PlayerControlTest,
                      public ::testing::WithParamInterface<StreamOptionCase> {};

// Whatever is switched off, the clock runs and the position advances.
TEST_P(StreamOptions, ChooseWhatPlaysAndWhatIsDrawn) {
  const StreamOptionCase& c = GetParam();
  player_.SetDisableAudio(c.disable_audio);
  player_.SetDisableVideo(c.disable_video);
  player_.SetDisableDisplay(c.disable_display);
  player_.SetMute(c.mute);
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_)) << player_.LastErrMsg();
  test::SleepMs(900);
  EXPECT_GT(player_.CurrentPosition(), 400000);
  const SurfaceFrame last = surface_.Last();
  EXPECT_EQ(!surface_.PresentedPTS().empty(), c.expect_pictures);
  EXPECT_EQ(last.Waveform, c.expect_waveform);
  EXPECT_EQ(player_.CurrentFrame().Empty(), !c.expect_pictures);
  player_.Stop(true);
}

INSTANTIATE_TEST_SUITE_P(
    Player, StreamOptions,
    ::testing::Values(StreamOptionCase{"Muted", false, false, false, true, true, false},
                      StreamOptionCase{"NoAudio", true, false, false, false, true, false},
                      StreamOptionCase{"NoVideo", false, true, false, false, false, true},
                      StreamOptionCase{"NoDisplay", false, false, true, false, false, false}),
    [](const ::testing::TestParamInfo<StreamOptionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrel
namespace kestrel {
namespace {
TEST_F(PlayerControlTest, StartPausedShowsTheFirstPictureAndWaits) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::AudioVideoFixture(), &surface_, true)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psPause, 3s));
  std::int64_t pts = -1;
  EXPECT_TRUE(Eventually([&] {
    player_.CurrentFrameWithPTS(pts);
    return pts >= 0;
  })) << "no picture shown";
  test::SleepMs(500);
  EXPECT_EQ(player_.PlayState(), psPause);
  EXPECT_LT(player_.CurrentPosition(), 100000);
  EXPECT_FALSE(player_.CurrentFrameWithPTS(pts).Empty());
  EXPECT_EQ(pts, 0);
  player_.Resume();
  test::SleepMs(600);
  EXPECT_GT(player_.CurrentPosition(), 150000);
}

// A file opened paused (the preview showing a selected row's first picture), moved with a
// seek and then resumed plays on from the new place with its sound: the sound's clock
// starts at the target, not at the file's start with the distance played as silence (the
// pictures then waited 8 s for it).
TEST_F(PlayerControlTest, StartPausedSeekedAndResumedPlaysOnAtOnce) {
  PlayerRecorder recorder(player_);
  ASSERT_TRUE(player_.Open(test::LongAudioVideoFixture(), &surface_, true)) << player_.LastErrMsg();
  ASSERT_TRUE(recorder.WaitForState(psPause, 3s));
  player_.Seek(8000000, 0, true);
  player_.Resume();
  EXPECT_TRUE(Eventually([&] { return surface_.Last().PTS >= 8500000; }))
      << "the pictures stand at " << surface_.Last().PTS;
}
}  // namespace
}  // namespace kestrel
