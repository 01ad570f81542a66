// The Qt widget surface: frames presented from another thread are painted on the GUI
// thread, the newest one winning, scaled from the player's area to the widget; a picture
// as large as its place is painted pixel for pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <thread>

#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "ui/player/widget_surface.h"

namespace kestrel {
namespace {

SurfaceFrame SolidFrame(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  auto picture = std::make_shared<TBitmap>();
  picture->Resize(16, 16);
  for (std::size_t i = 0; i < picture->Bits.size(); i += 3) {
    picture->Bits[i] = blue;
    picture->Bits[i + 1] = green;
    picture->Bits[i + 2] = red;
  }
  SurfaceFrame frame;
  frame.AreaWidth = 160;
  frame.AreaHeight = 120;
  frame.Target = TRect{40, 0, 80, 120};  // the middle half of the area
  frame.Picture = picture;
  return frame;
}

// Pixels of a 24-bit RGB shot that differ from the BGR bitmap of the same size.
int PixelsUnlike(const QImage& shot, const TBitmap& bitmap) {
  int wrong = 0;
  for (int y = 0; y < shot.height(); ++y) {
    const std::uint8_t* expected = bitmap.ScanLine(y);
    const uchar* painted = shot.constScanLine(y);
    for (int x = 0; x < shot.width(); ++x) {
      wrong += painted[3 * x] != expected[3 * x + 2] || painted[3 * x + 1] != expected[3 * x + 1] ||
               painted[3 * x + 2] != expected[3 * x];
    }
  }
  return wrong;
}

TEST(WidgetSurface, PaintsTheNewestFramePresentedFromAnotherThread) {
  WidgetSurface surface;
  surface.resize(320, 240);
  surface.show();
  QApplication::processEvents();
  int width = 0, height = 0;
  surface.AreaSize(width, height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  std::thread play_thread([&] {
    surface.Present(SolidFrame(0, 0, 255));  // red, overtaken before it is painted
    surface.Present(SolidFrame(255, 0, 0));  // blue
  });
  play_thread.join();
  for (int i = 0; i < 20 && surface.PaintedFrames() == 0; ++i) QApplication::processEvents();
  EXPECT_EQ(surface.PaintedFrames(), 1);

  const QImage shot = surface.grab().toImage();
  EXPECT_EQ(shot.pixelColor(160, 120), QColor(Qt::blue));  // inside the target
  EXPECT_EQ(shot.pixelColor(20, 120), QColor(Qt::black));  // left of it
  EXPECT_EQ(shot.pixelColor(300, 10), QColor(Qt::black));  // right of it
}

// A picture at its own size, as large as the area: left half red, right half blue, with
// a different byte at every pixel so that a shifted or swapped pixel shows. The width is
// not a multiple of four.
SurfaceFrame PatternFrame(int width, int height) {
  auto picture = std::make_shared<TBitmap>();
  picture->Resize(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2;
      row[3 * x] = left ? static_cast<std::uint8_t>(x + y) : 200;
      row[3 * x + 1] = static_cast<std::uint8_t>(x * 7 + y * 3);
      row[3 * x + 2] = left ? 200 : static_cast<std::uint8_t>(x ^ y);
    }
  }
  SurfaceFrame frame;
  frame.AreaWidth = width;
  frame.AreaHeight = height;
  frame.Target = TRect{0, 0, width, height};
  frame.Picture = picture;
  return frame;
}

TEST(WidgetSurface, PictureAtItsOwnSizeIsPaintedExactlyAndScaledAgainWhenTheWidgetGrows) {
  constexpr int kWidth = 318;
  constexpr int kHeight = 240;
  WidgetSurface surface;
  surface.resize(kWidth, kHeight);
  surface.show();
  QApplication::processEvents();
  const SurfaceFrame frame = PatternFrame(kWidth, kHeight);
  surface.Present(frame);
  for (int i = 0; i < 20 && surface.PaintedFrames() == 0; ++i) QApplication::processEvents();
  ASSERT_EQ(surface.PaintedFrames(), 1);

  const QImage shot = surface.grab().toImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(shot.size(), QSize(kWidth, kHeight));
  EXPECT_EQ(PixelsUnlike(shot, *frame.Picture), 0);

  // The same picture in a widget twice as large (the area stays): scaled to the new place.
  surface.resize(2 * kWidth, 2 * kHeight);
  const QImage grown = surface.grab().toImage();
  ASSERT_EQ(grown.size(), QSize(2 * kWidth, 2 * kHeight));
  EXPECT_EQ(grown.pixelColor(40, kHeight).red(), 200);                // left half
  EXPECT_EQ(grown.pixelColor(2 * kWidth - 40, kHeight).blue(), 200);  // right half
}

// A decoded picture (planar YUV 4:2:0) as large as the area: a red left half and a blue
// right half, with the luma changing at every pixel so that a shifted pixel shows.
SurfaceFrame VideoPatternFrame(int width, int height) {
  AVFrame* picture = av::av_frame_alloc();
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = width;
  picture->height = height;
  if (av::av_frame_get_buffer(picture, 0) < 0) av::av_frame_free(&picture);
  SurfaceFrame frame;
  if (!picture) return frame;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture->data[0][y * picture->linesize[0] + x] = static_cast<std::uint8_t>(60 + (x + y) % 64);
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      const bool left = x < width / 4;
      picture->data[1][y * picture->linesize[1] + x] = left ? 90 : 240;   // Cb
      picture->data[2][y * picture->linesize[2] + x] = left ? 240 : 110;  // Cr
    }
  }
  frame.AreaWidth = width;
  frame.AreaHeight = height;
  frame.Target = TRect{0, 0, width, height};
  frame.Video = std::make_shared<TVideoPicture>(*picture);
  av::av_frame_free(&picture);
  return frame;
}

TEST(WidgetSurface, VideoPictureIsPaintedAsItsBitmapAtItsOwnSizeAndScaledToALargerPlace) {
  ASSERT_TRUE(LoadLibs(kPlayerLibs)) << LastError();
  constexpr int kWidth = 318;
  constexpr int kHeight = 240;
  WidgetSurface surface;
  surface.resize(kWidth, kHeight);
  surface.show();
  QApplication::processEvents();
  const SurfaceFrame frame = VideoPatternFrame(kWidth, kHeight);
  ASSERT_TRUE(frame.Video);
  surface.Present(frame);
  for (int i = 0; i < 20 && surface.PaintedFrames() == 0; ++i) QApplication::processEvents();
  ASSERT_EQ(surface.PaintedFrames(), 1);

  const std::shared_ptr<const TBitmap> bitmap = frame.Video->Bitmap();
  ASSERT_TRUE(bitmap);
  const QImage shot = surface.grab().toImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(shot.size(), QSize(kWidth, kHeight));
  EXPECT_EQ(PixelsUnlike(shot, *bitmap), 0);

  surface.resize(2 * kWidth, 2 * kHeight);
  const QImage grown = surface.grab().toImage();
  ASSERT_EQ(grown.size(), QSize(2 * kWidth, 2 * kHeight));
  const QColor left = grown.pixelColor(40, kHeight);
  const QColor right = grown.pixelColor(2 * kWidth - 40, kHeight);
  EXPECT_GT(left.red(), left.blue() + 100);
  EXPECT_GT(right.blue(), right.red() + 100);
  EXPECT_EQ(grown.pixelColor(2 * kWidth - 1, 2 * kHeight - 1).alpha(), 255);
}

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
  // Also when the suite is only listed: no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
