// Pictures for the tests of the hook's picture conversions: owned frames, their visible
// bytes, and the plain single-threaded scaler with the round-trip flags they are held to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "medialib/av.h"
#include "medialib/scale_flags.h"

namespace kestrel::test {

struct FrameDeleter {
  void operator()(AVFrame* f) const { av::av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The visible bytes of every plane, packed.
inline std::vector<std::uint8_t> PlaneBytes(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  std::vector<std::uint8_t> bytes(
      static_cast<size_t>(av::av_image_get_buffer_size(format, frame.width, frame.height, 1)));
  EXPECT_GE(av::av_image_copy_to_buffer(bytes.data(), static_cast<int>(bytes.size()), frame.data,
                                        frame.linesize, format, frame.width, frame.height, 1),
            0);
  return bytes;
}

// One conversion at the same size with a fresh single-threaded scaler.
inline void ReferenceScale(const std::uint8_t* const src[], const int src_stride[],
                           AVPixelFormat src_format, AVPixelFormat dst_format, int width,
                           int height, std::uint8_t* const dst[], const int dst_stride[]) {
  SwsContext* c = av::sws_getContext(width, height, src_format, width, height, dst_format,
                                     kRgbRoundTripScaleFlags, nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  av::sws_scale(c, src, src_stride, 0, height, dst, dst_stride);
  av::sws_freeContext(c);
}

}  // namespace kestrel::test
