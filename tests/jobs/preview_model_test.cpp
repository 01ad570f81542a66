// The preview pane's logic without widgets: label texts, enabling through play, pause,
// resume, stop and the end of the file, and the seek of a release on the position bar.
#include <gtest/gtest.h>

#include "jobs/preview_model.h"

namespace kestrel::jobs {
namespace {

TEST(PreviewTexts, DurationRoundsHalfToEvenAndPositionKeepsMilliseconds) {
  const struct {
    std::int64_t us;
    const char* duration;
    const char* position;
  } cases[] = {
      {307'500'000, "0:05:08", "00:05:07.500"},      // 307.5 rounds up to the even 308
      {306'500'000, "0:05:06", "00:05:06.500"},      // 306.5 rounds down to the even 306
      {306'500'001, "0:05:07", "00:05:06.500"},      // above the half
      {3'725'000'000, "1:02:05", "01:02:05.000"},    // hours
      {36'000'999'999, "10:00:01", "10:00:00.999"},  // hours not wrapped, milliseconds cut
      {0, "0:00:00", "00:00:00.000"},
      {-1, "0:00:00", "00:00:00.000"},  // unknown
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PreviewDurationText(c.us), c.duration) << c.us;
    EXPECT_EQ(PreviewPositionText(c.us), c.position) << c.us;
  }
}

TEST(PreviewModel, ControlsFollowPlayPauseResumeAndStop) {
  using C = TPreviewControls;
  TPreviewModel model;
  EXPECT_EQ(model.Controls(), (C{true, false, false, false, false}));
  EXPECT_FALSE(model.Paused());  // nothing plays
  EXPECT_FALSE(model.Stopped());

  model.Opened();
  EXPECT_EQ(model.State(), TPreviewState::kPlaying);
  EXPECT_EQ(model.Controls(), (C{false, true, true, true, true}));
  model.FileOpened(307'500'000);
  model.PositionChanged(1'250'000);
  EXPECT_EQ(model.DurationText(), "0:05:08");
  EXPECT_EQ(model.PositionText(), "00:00:01.250");

  EXPECT_FALSE(model.Resumed());  // playing already
  EXPECT_TRUE(model.Paused());
  EXPECT_EQ(model.Controls(), (C{true, false, true, true, true}));
  EXPECT_FALSE(model.Paused());
  EXPECT_TRUE(model.Resumed());
  EXPECT_EQ(model.Controls(), (C{false, true, true, true, true}));

  EXPECT_TRUE(model.Stopped());
  EXPECT_EQ(model.State(), TPreviewState::kStopped);
  EXPECT_EQ(model.Controls(), C{});
  EXPECT_EQ(model.PositionText(), "00:00:00");
  EXPECT_EQ(model.DurationText(), "00:00:00");
  // The player reports the seek to the start after the end: the stopped pane stays at zero.
  model.PositionChanged(0);
  EXPECT_EQ(model.PositionText(), "00:00:00");
  EXPECT_EQ(model.SeekTarget(50, 100), -1);
}

TEST(PreviewModel, ReleaseOnTheBarSeeksToItsShareOfTheDuration) {
  TPreviewModel model;
  model.Opened();
  EXPECT_EQ(model.SeekTarget(10, 20), -1);  // no duration known yet
  model.FileOpened(10'000'001);
  const struct {
    int value, maximum;
    std::int64_t target;
  } cases[] = {{121, 242, 5'000'000},
               {0, 242, 0},
               {242, 242, 10'000'001},
               {1, 3, 3'333'333},  // truncated
               {5, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(model.SeekTarget(c.value, c.maximum), c.target) << c.value << "/" << c.maximum;
}

TEST(PreviewModel, TheBarStandsAtThePositionsShareOfTheDuration) {
  TPreviewModel model;
  model.Opened();
  model.PositionChanged(4'000'000);
  EXPECT_EQ(model.BarValue(242), 0);  // no duration known yet
  model.FileOpened(10'000'000);
  const struct {
    std::int64_t position;
    int maximum, value;
  } cases[] = {{5'000'000, 242, 121},  {0, 242, 0},  {9'999'999, 242, 241}, {10'000'000, 242, 242},
               {12'000'000, 242, 242}, {-1, 242, 0}, {5'000'000, 0, 0}};
  for (const auto& c : cases) {
    model.PositionChanged(c.position);
    EXPECT_EQ(model.BarValue(c.maximum), c.value) << c.position << "/" << c.maximum;
    // A release where the bar stands seeks back to about the same place.
    if (c.maximum > 0 && c.position >= 0 && c.position <= 10'000'000) {
      EXPECT_NEAR(model.SeekTarget(c.value, c.maximum), c.position, 10'000'000 / c.maximum + 1);
    }
  }
  model.Stopped();
  EXPECT_EQ(model.BarValue(242), 0);
}

}  // namespace
}  // namespace kestrel::jobs
