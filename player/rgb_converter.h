// Converts pictures of the picture queue to 24-bit BGR bitmaps and back, with cached
// bicubic scaler contexts; the hook's round trip gives unpainted pixels back unchanged.
#pragma once

#include "medialib/scale_flags.h"
#include "player/player_types.h"

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace kestrel {

// A picture of the given format and size in buffers the media library laid out (rows
// rounded up to whole vector widths, room past the last row), every byte zero: the
// scaler's vector readers also read the ends of rows past the picture. Null when there is
// no memory.
AVFrame* NewLibraryPicture(int format, int width, int height);

// One direction of conversion between pictures and bitmaps. The scaler never sees a
// bitmap: it writes and reads a BGR picture the media library laid out itself (rows
// rounded up to whole vector widths, room past the last row), and the rows are copied
// between that picture and the bitmap. Written straight into a bitmap's tight rows, the
// scaler's vector paths wrote past the last row (heap corruption) and left the last
// pixels of each row unconverted on widths that are not a multiple of 16.
class BgrScaler {
 public:
  explicit BgrScaler(int scale_flags) : flags_(scale_flags) {}
  ~BgrScaler();
  BgrScaler(const BgrScaler&) = delete;
  BgrScaler& operator=(const BgrScaler&) = delete;

  // Frees the scaler context and the BGR picture.
  void Reset();
  // The picture into `out` at the picture's size; false when no context or memory.
  bool ToBitmap(const AVFrame& picture, TBitmap& out);
  // `in` into the picture (scaled to its size); false when no context or memory.
  bool FromBitmap(const TBitmap& in, AVFrame& picture);

 private:
  bool EnsureBgr(int width, int height);

  const int flags_;
  SwsContext* context_ = nullptr;
  AVFrame* bgr_ = nullptr;
};

// The hook's converter: the picture to a bitmap the handler paints on, and back.
class RGBConverter {
 public:
  // Frees the bitmap and both scaler contexts.
  void Reset();
  // Picture to Bitmap() at the picture's size; false when no scaler context can be made.
  bool ToBitmap(const AVFrame* picture);
  // Bitmap() back into the picture (same size); false when no context can be made.
  bool FromBitmap(AVFrame* picture);
  TBitmap& Bitmap() { return bitmap_; }

 private:
  TBitmap bitmap_;
  BgrScaler to_rgb_{kRgbRoundTripScaleFlags};
  BgrScaler from_rgb_{kRgbRoundTripScaleFlags};
};

}  // namespace kestrel
