// A 24-bit B, G, R picture kept between frames, with cached bicubic scalers to and from
// the decoder's pictures: what hooks and previews are handed.
#pragma once

#include "engine/round_trip_scaler.h"
#include "engine/task_records.h"
#include "medialib/av.h"

namespace kestrel {

class TRgbPicture {
 public:
  // `threads`: slice threads of each scaler (see TRoundTripScaler).
  explicit TRgbPicture(int threads = TRoundTripScaler::DefaultThreads());
  ~TRgbPicture();
  TRgbPicture(const TRgbPicture&) = delete;
  TRgbPicture& operator=(const TRgbPicture&) = delete;

  // Converts `frame` (reference-counted, as decoders and filter graphs give them) at its
  // own size; false when no scaler can be made for it or the conversion fails.
  bool FromFrame(const AVFrame& frame);
  // Converts the picture back into `frame`, first giving the frame buffers of its own
  // when others share them; false when no scaler can be made, no buffer allocated or the
  // conversion fails.
  bool ToFrame(AVFrame& frame);
  // The picture of the last FromFrame; rows 4-byte aligned.
  TFramePicture& Picture() { return picture_; }

 private:
  bool Allocate(int width, int height);
  bool FromFrameThroughPlanes(const AVFrame& frame);
  bool MakeWritableForOverwrite(AVFrame& frame);

  // Rows of the pictures handed back start on this boundary, and the encoders may read
  // this far past the last plane.
  static constexpr int kPlaneAlign = 64;
  static constexpr int kPlanePadding = AV_INPUT_BUFFER_PADDING_SIZE;

  // The picture's bytes, as a frame the scalers can keep a reference to.
  AVFrame* rgb_ = nullptr;
  TFramePicture picture_;
  // YUV and grey pictures go to planar G, B, R first: the scaler writes the same levels
  // there several times faster than into packed pixels, and interleaving them is cheap.
  AVFrame* planes_ = nullptr;
  // Buffers for pictures whose own ones are shared (decoders keep references to theirs).
  AVBufferPool* pool_ = nullptr;
  int pool_size_ = 0;
  TRoundTripScaler to_planes_;
  TRoundTripScaler to_rgb_;
  TRoundTripScaler from_rgb_;
};

}  // namespace kestrel
