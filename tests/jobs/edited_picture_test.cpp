// An edited job's pictures as the engine hands them over: decoded YUV converted to 24-bit
// pixels, painted by the conversion hook and converted back. Whatever shortcuts the hook
// and the picture conversions take, the result must be, byte for byte, that of the
// straight path: one single-threaded scaler each way and the renderer's steps one after
// another on the whole picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/color_adjust.h"
#include "effects/image_mark.h"
#include "effects/item_effects.h"
#include "effects/text_mark.h"
#include "engine/video_picture.h"
#include "jobs/frame_hook.h"
#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "tests/effects/test_frame.h"
#include "tests/engine/picture_support.h"

namespace kestrel::jobs {
namespace {

using test::FramePtr;
using test::PlaneBytes;

// A decoded-like picture: smooth gradients with noise, so both flat and busy areas occur.
FramePtr SourceFrame(int width, int height, unsigned seed) {
  FramePtr frame(av::av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  EXPECT_GE(av::av_frame_get_buffer(frame.get(), 0), 0);
  std::mt19937 rng(seed);
  for (int p = 0; p < 3; ++p) {
    const int w = p == 0 ? width : (width + 1) / 2;
    const int h = p == 0 ? height : (height + 1) / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int level = (x * 3 + y * 2 + p * 40) % 200 + static_cast<int>(rng() % 56);
        frame->data[p][y * frame->linesize[p] + x] = static_cast<std::uint8_t>(level);
      }
    }
  }
  return frame;
}

// The renderer's steps, each over the whole picture, in the order the flags choose.
void StraightRender(const TBgrFrame& frame, const TItemEffects& fx) {
  auto text = [&] {
    if (!fx.WaterText.empty()) DrawTextMark(frame, fx.WaterText, fx.WaterFont, fx.TextX, fx.TextY);
  };
  auto image = [&] {
    if (fx.WaterImage.empty()) return;
    const TBgrImage mark = LoadMarkImage(fx.WaterImage);
    BlendImageMark(frame, mark, fx.ImageX, fx.ImageY, fx.ImageAlpha, fx.TransparentStyle);
  };
  auto colour = [&] {
    if (!IsNeutralColor(fx)) ApplyColorAdjust(frame, fx.Brightness, fx.Contrast, fx.Saturation);
    if (fx.Exposure != 0) ApplyExposure(frame, static_cast<float>(fx.Exposure));
  };
  if (fx.ProcessText && !fx.ProcessImage) {
    text(), colour(), image();
  } else if (!fx.ProcessText && fx.ProcessImage) {
    image(), colour(), text();
  } else if (fx.ProcessText && fx.ProcessImage) {
    text(), image(), colour();
  } else {
    colour(), text(), image();
  }
}

std::vector<std::uint8_t> StraightPath(const AVFrame& source, const TlvFilesRecord& record) {
  const int w = source.width, h = source.height;
  // The engine's layout: rows 4-byte aligned, zeroed beyond the last row. The scaler reads
  // one pixel past the right edge of an odd-width picture for its last chroma sample, so
  // the bytes after each row take part in the result.
  const int stride = (3 * w + 3) & ~3;
  std::vector<std::uint8_t> bgr(static_cast<size_t>(stride) * h + 64);
  std::uint8_t* bgr_planes[4] = {bgr.data()};
  const int bgr_strides[4] = {stride};
  test::ReferenceScale(source.data, source.linesize, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24, w, h,
                       bgr_planes, bgr_strides);
  StraightRender({bgr.data(), w, h, stride}, ItemEffectsOf(record));
  const FramePtr back = SourceFrame(w, h, 0);
  test::ReferenceScale(bgr_planes, bgr_strides, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P, w, h,
                       back->data, back->linesize);
  return PlaneBytes(*back);
}

// What a conversion does with the picture: the engine's picture and the job's hook.
std::vector<std::uint8_t> HookPath(TRgbPicture& picture, const TConversionHook& hook,
                                   const AVFrame& source) {
  FramePtr frame(av::av_frame_alloc());
  EXPECT_GE(av::av_frame_ref(frame.get(), &source), 0);
  EXPECT_TRUE(picture.FromFrame(*frame));
  THookInfo info;
  info.Bitmap = picture.Picture();
  hook(info);
  EXPECT_TRUE(info.Update);
  EXPECT_TRUE(picture.ToFrame(*frame));
  return PlaneBytes(*frame);
}

struct EditCase {
  const char* name;
  std::function<void(TlvFilesRecord&, int width, int height)> edit;
};

void Text(TlvFilesRecord& r, int x, int y) {
  r.WaterText = "Kestrel Wg";
  r.WaterFont.Size = 18;
  r.WaterFont.Color = 0x00FFFFFF;
  r.TextX = x;
  r.TextY = y;
}

void Image(TlvFilesRecord& r, int x, int y) {
  r.WaterImage = test::WriteBmp("edited_mark.bmp", 37, 11, [](int x, int y) {
    return test::Bgr{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 20), 200};
  });
  r.ImageX = x;
  r.ImageY = y;
}

const EditCase kEdits[] = {
    {"text", [](TlvFilesRecord& r, int, int) { Text(r, 16, 16); }},
    {"text past the right and bottom edges",
     [](TlvFilesRecord& r, int w, int h) { Text(r, w - 9, h - 7); }},
    {"image at the corner, style 2",
     [](TlvFilesRecord& r, int w, int h) {
       Image(r, w - 20, h - 5);
       r.TransparentStyle = 2;
     }},
    {"brightness", [](TlvFilesRecord& r, int, int) { r.Brightness = 300; }},
    {"contrast", [](TlvFilesRecord& r, int, int) { r.Contrast = -40; }},
    {"exposure", [](TlvFilesRecord& r, int, int) { r.Exposure = 100; }},
    {"brightness and exposure",
     [](TlvFilesRecord& r, int, int) {
       r.Brightness = 200;
       r.Contrast = 30;
       r.Saturation = 256;
       r.Exposure = -50;
     }},
    {"saturation, brightness, contrast",
     [](TlvFilesRecord& r, int, int) {
       r.Brightness = 300;
       r.Contrast = 20;
       r.Saturation = 300;
     }},
    {"text and brightness",
     [](TlvFilesRecord& r, int, int) {
       Text(r, 16, 16);
       r.Brightness = 300;
     }},
    {"text, then colour, then image",
     [](TlvFilesRecord& r, int, int) {
       Text(r, 0, 0);
       Image(r, 3, 2);
       r.Saturation = 0;
       r.Exposure = 60;
       r.ProcessText = true;
     }},
    {"image, then colour, then text",
     [](TlvFilesRecord& r, int w, int h) {
       Text(r, w / 3, h / 2);
       Image(r, 0, h - 4);
       r.Brightness = 260;
       r.ProcessImage = true;
     }},
    {"both marks, then colour",
     [](TlvFilesRecord& r, int w, int) {
       Text(r, w - 30, 1);
       Image(r, 1, 1);
       r.Brightness = 350;
       r.Saturation = 100;
       r.Exposure = 200;
       r.ProcessText = true;
       r.ProcessImage = true;
     }},
};

class EditedPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }
};

TEST_F(EditedPictures, AreThoseOfTheStraightPath) {
  // Odd sizes leave partial chroma samples and rows that do not split evenly into bands,
  // blocks or vectors.
  const struct { int width, height; } kSizes[] = {{640, 480}, {333, 97}, {17, 5}};
  for (const auto& size : kSizes) {
    // One picture per size, as in a run: its buffers and scalers are reused per picture.
    TRgbPicture picture;
    for (const EditCase& edit : kEdits) {
      SCOPED_TRACE(testing::Message() << edit.name << ", " << size.width << "x" << size.height);
      TlvFilesRecord record;
      edit.edit(record, size.width, size.height);
      const TConversionHook hook([&](int) { return &record; });
      for (unsigned seed : {1u, 2u}) {
        const FramePtr source = SourceFrame(size.width, size.height, seed);
        const std::vector<std::uint8_t> expected = StraightPath(*source, record);
        const std::vector<std::uint8_t> got = HookPath(picture, hook, *source);
        ASSERT_EQ(got.size(), expected.size());
        const auto differs = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_TRUE(differs.first == got.end())
            << "picture " << seed << ": first differing byte " << (differs.first - got.begin())
            << " of " << got.size() << " (" << int{*differs.first} << " instead of "
            << int{*differs.second} << ")";
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::jobs
