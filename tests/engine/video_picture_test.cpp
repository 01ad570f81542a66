// The hook's 24-bit picture: both conversions, spread over slice threads, give exactly the
// pictures of a plain single-threaded scaler with the round-trip flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/video_picture.h"
#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "tests/engine/picture_support.h"

namespace kestrel {
namespace {

using test::FramePtr;
using test::PlaneBytes;
using test::ReferenceScale;

FramePtr NoiseFrame(int width, int height, AVPixelFormat format, unsigned seed) {
  FramePtr frame(av::av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // Tags the scalers must not act on: the hook's pictures always had the scaler's
  // default matrix and range, whatever the decoder reported.
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_range = AVCOL_RANGE_JPEG;
  EXPECT_GE(av::av_frame_get_buffer(frame.get(), 0), 0);
  std::mt19937 rng(seed);
  for (int p = 0; p < 4 && frame->buf[p]; ++p) {
    for (size_t i = 0; i < frame->buf[p]->size; ++i) frame->buf[p]->data[i] = rng() & 0xFF;
  }
  return frame;
}

std::vector<uint8_t> PictureBytes(const TFramePicture& picture) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* at = picture.data + static_cast<ptrdiff_t>(y) * picture.stride;
    bytes.insert(bytes.end(), at, at + 3 * picture.width);
  }
  return bytes;
}

struct PictureCase {
  int width;
  int height;
  AVPixelFormat format;
};

// Odd sizes leave a partial chroma sample at the right and bottom edges, a partial run
// of pixels for the interleaving, and do not split evenly over the threads. YUV and grey
// pictures go through planar G, B, R; RGB ones convert directly.
constexpr PictureCase kCases[] = {
    {333, 97, AV_PIX_FMT_YUV420P}, {641, 479, AV_PIX_FMT_YUVJ420P},
    {17, 5, AV_PIX_FMT_NV12},      {99, 61, AV_PIX_FMT_YUV422P},
    {64, 33, AV_PIX_FMT_YUV444P},  {35, 19, AV_PIX_FMT_YUV420P10LE},
    {1, 1, AV_PIX_FMT_GRAY8},      {47, 9, AV_PIX_FMT_RGB24},
    {16, 4, AV_PIX_FMT_BGR0},
};

class RgbPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }
};

TEST_F(RgbPicture, ThreadedRoundTripEqualsTheSingleThreadedScaler) {
  // One picture object for every size: its scalers and buffer follow each change.
  for (int threads : {1, 3}) {
    TRgbPicture picture(threads);
    unsigned seed = 1;
    for (const PictureCase& c : kCases) {
      SCOPED_TRACE(testing::Message()
                   << c.width << "x" << c.height << " " << av::av_get_pix_fmt_name(c.format) << ", "
                   << threads << " threads");
      const FramePtr source = NoiseFrame(c.width, c.height, c.format, seed++);
      ASSERT_TRUE(picture.FromFrame(*source));
      const TFramePicture& bgr = picture.Picture();
      ASSERT_EQ(bgr.width, c.width);
      ASSERT_EQ(bgr.height, c.height);
      EXPECT_EQ(bgr.stride, (c.width * 3 + 3) & ~3);

      std::vector<uint8_t> expected(static_cast<size_t>(bgr.stride) * c.height);
      uint8_t* expected_planes[4] = {expected.data()};
      const int expected_strides[4] = {bgr.stride};
      ReferenceScale(source->data, source->linesize, c.format, AV_PIX_FMT_BGR24, c.width, c.height,
                     expected_planes, expected_strides);
      ASSERT_EQ(PictureBytes(bgr), PictureBytes({expected.data(), c.width, c.height, bgr.stride}));

      // Paint noise, as a hook would, and convert it back.
      std::mt19937 rng(seed++);
      for (int y = 0; y < bgr.height; ++y)
        for (int x = 0; x < 3 * bgr.width; ++x) bgr.data[y * bgr.stride + x] = rng() & 0xFF;
      const FramePtr back_expected = NoiseFrame(c.width, c.height, c.format, 0);
      const uint8_t* bgr_planes[4] = {bgr.data};
      const int bgr_strides[4] = {bgr.stride};
      ReferenceScale(bgr_planes, bgr_strides, AV_PIX_FMT_BGR24, c.format, c.width, c.height,
                     back_expected->data, back_expected->linesize);
      FramePtr target = NoiseFrame(c.width, c.height, c.format, 0);
      ASSERT_TRUE(picture.ToFrame(*target));
      EXPECT_EQ(PlaneBytes(*target), PlaneBytes(*back_expected));
    }
  }
}

TEST_F(RgbPicture, ToFrameLeavesSharedPicturesAlone) {
  // A decoder keeps references to the pictures it hands out: the painted picture must go
  // into buffers of the frame's own, and the frame keeps its properties.
  const FramePtr decoded = NoiseFrame(161, 91, AV_PIX_FMT_YUV420P, 7);
  decoded->pts = 1234;
  decoded->sample_aspect_ratio = AVRational{4, 3};
  decoded->color_range = AVCOL_RANGE_MPEG;
  const std::vector<uint8_t> decoded_bytes = PlaneBytes(*decoded);
  FramePtr frame(av::av_frame_alloc());
  ASSERT_GE(av::av_frame_ref(frame.get(), decoded.get()), 0);

  TRgbPicture picture;
  ASSERT_TRUE(picture.FromFrame(*frame));
  const TFramePicture& bgr = picture.Picture();
  for (int y = 0; y < bgr.height; ++y) std::memset(bgr.data + y * bgr.stride, 200, 3 * bgr.width);
  ASSERT_TRUE(picture.ToFrame(*frame));

  EXPECT_EQ(PlaneBytes(*decoded), decoded_bytes);
  EXPECT_NE(frame->data[0], decoded->data[0]);
  EXPECT_TRUE(av::av_frame_is_writable(frame.get()));
  EXPECT_EQ(frame->pts, 1234);
  EXPECT_EQ(av_cmp_q(frame->sample_aspect_ratio, AVRational{4, 3}), 0);
  EXPECT_EQ(frame->color_range, AVCOL_RANGE_MPEG);
  // A flat grey picture comes back flat.
  const std::vector<uint8_t> luma(frame->data[0], frame->data[0] + frame->width);
  EXPECT_EQ(std::count(luma.begin(), luma.end(), luma[0]), frame->width);
}

}  // namespace
}  // namespace kestrel
