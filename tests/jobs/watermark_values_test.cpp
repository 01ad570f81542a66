// The watermark dialog's values and the editing previews' renderer: what the controls
// start with, what Ok stores, the positions taken from the last painted picture, the
// snapshot the video thread paints with and the paused picture painted again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "jobs/dialog_texts.h"
#include "jobs/job_record.h"
#include "jobs/preview_renderer.h"
#include "jobs/watermark_values.h"
#include "tests/effects/test_frame.h"

namespace kestrel::jobs {
namespace {

using test::Bgr;
using test::TestFrame;

TEST(WatermarkValues, UntouchedOkStoresTheInitialValuesWithComputedPositions) {
  const TlvFilesRecord fresh;
  const TItemEffects shown = WatermarkValuesOf(fresh);
  EXPECT_EQ(shown.TransparentStyle, 1);  // "Transparent style 1" checked
  EXPECT_EQ(shown.ImageAlpha, 168);
  TlvFilesRecord stored = fresh;
  stored.TextX = stored.ImageY = 99;  // replaced by what the preview computed
  StoreWatermark(shown, TMarkPositions{}, stored);
  EXPECT_EQ(stored.Brightness, 255);
  EXPECT_EQ(stored.Contrast, 0);
  EXPECT_EQ(stored.Saturation, 255);
  EXPECT_EQ(stored.Exposure, 0);
  EXPECT_EQ(stored.TransparentStyle, 1);
  EXPECT_EQ(stored.ImageAlpha, 168);
  EXPECT_EQ(stored.TextX, 0);
  EXPECT_EQ(stored.ImageY, 0);
  EXPECT_EQ(stored.WaterFont.Name, fresh.WaterFont.Name);
  EXPECT_EQ(stored.WaterFont.Size, 8);
}

TEST(WatermarkValues, ControlsShowTheRecordWithinTheirRanges) {
  TlvFilesRecord record;
  record.TextHoriz = -5;
  record.ImageVert = 140;
  record.ImageAlpha = -1;
  record.TransparentStyle = 7;
  record.Brightness = 900;
  record.Contrast = -300;
  record.Exposure = 600;
  const TItemEffects shown = WatermarkValuesOf(record);
  EXPECT_EQ(shown.TextHoriz, 0);
  EXPECT_EQ(shown.ImageVert, 100);
  EXPECT_EQ(shown.ImageAlpha, 0);
  EXPECT_EQ(shown.TransparentStyle, 2);
  EXPECT_EQ(shown.Brightness, 512);
  EXPECT_EQ(shown.Contrast, -100);
  EXPECT_EQ(shown.Exposure, 512);
}

TEST(WatermarkValues, ButtonsResetTheirPart) {
  TItemEffects v;
  v.WaterText = "Hello";
  v.TextHoriz = v.TextVert = 40;
  v.WaterImage = "/logo.png";
  v.ImageHoriz = v.ImageVert = 30;
  v.ImageAlpha = 200;
  v.Brightness = 10;
  v.Contrast = 20;
  v.Saturation = 30;
  v.Exposure = 40;
  v.ProcessText = v.ProcessImage = true;
  ResetColorEffects(v);
  EXPECT_TRUE(IsNeutralColor(v));
  EXPECT_EQ(v.Exposure, 0);
  EXPECT_FALSE(v.ProcessText || v.ProcessImage);
  EXPECT_EQ(v.WaterText, "Hello");
  ClearImageMark(v);
  EXPECT_EQ(v.WaterImage, "");
  EXPECT_EQ(v.ImageAlpha, 125);  // not the 168 of a new job
  EXPECT_EQ(v.ImageHoriz + v.ImageVert, 0);
  EXPECT_EQ(v.TextHoriz, 40);
  ClearTextMark(v);
  EXPECT_EQ(v.WaterText, "");
  EXPECT_EQ(v.TextHoriz + v.TextVert, 0);
}

TEST(DialogTexts, LongPathsAreShortened) {
  const std::string fifty = "/videos/" + std::string(38, 'a') + ".avi";  // 50 characters
  EXPECT_EQ(SourceLabelText(fifty), fifty);
  const std::string longer = "/videos/" + std::string(39, 'a') + ".avi";
  EXPECT_EQ(SourceLabelText(longer), longer.substr(0, 44) + "...avi  ");
  EXPECT_EQ(WatermarkCaption(longer), "Watermark  " + longer);  // 51 <= 55
  const std::string sixty = "/v/" + std::string(53, 'b') + ".mkv";
  EXPECT_EQ(WatermarkCaption(sixty), "Watermark  " + sixty.substr(0, 50) + "...mkv  ");
  // Characters, not bytes: 51 two-byte letters are cut after 44 of them.
  std::string wide;
  for (int i = 0; i < 51; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(SourceLabelText(wide), wide.substr(0, 88) + "..  ");
}

TEST(PercentToPixel, TruncatesTowardZero) {
  const struct {
    int size, percent, want;
  } cases[] = {{640, 50, 320}, {640, 33, 211}, {640, 100, 640},
               {31, 40, 12},   {0, 50, 0},     {639, 50, 319}};
  for (const auto& c : cases) EXPECT_EQ(PercentToPixel(c.size, c.percent), c.want);
}

TEST(PreviewRenderer, PositionsComeFromTheLastPaintedPicture) {
  TPreviewRenderer renderer(TRenderForm::WatermarkPreview);
  TItemEffects v;
  v.TextHoriz = 50;
  v.ImageVert = 25;
  renderer.SetEffects(v);
  EXPECT_EQ(renderer.Positions().TextX, 0);  // nothing painted yet
  TestFrame frame(640, 480);
  renderer.Render(frame.Frame(), 0);
  EXPECT_EQ(renderer.Positions().TextX, 320);
  EXPECT_EQ(renderer.Positions().ImageY, 120);
  // A slider moved while no picture is painted: the positions stay those painted.
  v.TextHoriz = 10;
  renderer.SetEffects(v);
  EXPECT_EQ(renderer.Positions().TextX, 320);
  renderer.ForgetTextPosition();
  EXPECT_EQ(renderer.Positions().TextX, 0);
  EXPECT_EQ(renderer.Positions().ImageY, 120);
  renderer.ForgetImagePosition();
  EXPECT_EQ(renderer.Positions().ImageY, 0);
}

TEST(PreviewRenderer, TheRecordPreviewDrawsTheOuterOutline) {
  TPreviewRenderer renderer(TRenderForm::RecordPreview);
  TItemEffects v;
  v.Brightness = 0;  // every level becomes 1
  renderer.SetEffects(v);
  TestFrame frame(8, 8);
  frame.Fill({100, 100, 100});
  renderer.Render(frame.Frame(), 0);
  EXPECT_EQ(frame.At(4, 4), (Bgr{1, 1, 1}));
  EXPECT_EQ(frame.At(0, 0), (Bgr{0, 128, 0}));
}

TEST(PreviewRenderer, APausedPictureIsPaintedAgainWithNewValues) {
  TPreviewRenderer renderer(TRenderForm::WatermarkPreview);
  renderer.KeepOriginals(2);
  TItemEffects v;
  renderer.SetEffects(v);
  for (int i = 0; i < 3; ++i) {  // pictures at 0, 40 and 80 ms, each its own grey
    TestFrame frame(64, 48);
    frame.Fill({static_cast<std::uint8_t>(50 + i), 60, 70});
    renderer.Render(frame.Frame(), i * 40000);
  }
  EXPECT_EQ(renderer.RenderAgain(0), nullptr);  // only the last two are kept
  v.Saturation = 0;                             // every channel becomes the mean
  v.ImageHoriz = 50;
  renderer.SetEffects(v);
  const std::shared_ptr<const TBgrImage> again = renderer.RenderAgain(40000);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->width, 64);
  const std::uint8_t* p = again->bytes.data() + 3 * (20 * 64 + 20);
  const int mean = (51 + 60 + 70) / 3 - 1;  // then brightness 255 takes one level off
  EXPECT_EQ(p[0], mean);
  EXPECT_EQ(p[1], mean);
  EXPECT_EQ(p[2], mean);
  EXPECT_EQ(renderer.Positions().ImageX, 32);
}

TEST(PreviewRenderer, SnapshotsChangeWhilePicturesArePainted) {
  // The video thread paints while the dialog replaces the values; each picture is painted
  // with one whole snapshot (uniform frames stay uniform).
  TPreviewRenderer renderer(TRenderForm::Conversion);
  std::atomic<bool> done{false};
  std::thread painter([&] {
    for (int i = 0; i < 300; ++i) {
      TestFrame frame(32, 32);
      frame.Fill({128, 128, 128});
      renderer.Render(frame.Frame(), i);
      const Bgr first = frame.At(0, 0);
      for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 32; x += 5) ASSERT_EQ(frame.At(x, y), first);
    }
    done = true;
  });
  for (int b = 0; !done; b = (b + 37) % 512) {
    TItemEffects v;
    v.Brightness = b;
    v.Exposure = b % 3 == 0 ? 100 : 0;
    renderer.SetEffects(v);
  }
  painter.join();
}

}  // namespace
}  // namespace kestrel::jobs
