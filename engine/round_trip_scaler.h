// One direction of the hook's round trip between decoded pictures and 24-bit BGR: a
// scaler with the exact round-trip flags, kept while the pictures keep their size and
// formats, that spreads each picture over slice threads.
#pragma once

#include "medialib/av.h"

namespace kestrel {

class TRoundTripScaler {
 public:
  // `threads` 1 converts on the caller's thread only; more splits each picture into as
  // many bands of rows, converted at once. Every band gets the rows the whole picture
  // would, so the result does not depend on the count.
  explicit TRoundTripScaler(int threads) : threads_(threads < 1 ? 1 : threads) {}
  ~TRoundTripScaler();
  TRoundTripScaler(const TRoundTripScaler&) = delete;
  TRoundTripScaler& operator=(const TRoundTripScaler&) = delete;

  // Converts `src` into `dst`, each at its own size and format. Both must hold
  // reference-counted buffers (the scaler keeps a reference while it works); `dst` must
  // be writable. False when no scaler can be made for the pair or the conversion fails.
  bool Scale(AVFrame& dst, const AVFrame& src);

  // The slice threads a hook's scaler uses on this machine.
  static int DefaultThreads();

 private:
  bool Prepare(const AVFrame& dst, const AVFrame& src);
  void Release();

  int threads_ = 1;
  SwsContext* context_ = nullptr;
  // What context_ was made for.
  int src_width_ = 0;
  int src_height_ = 0;
  int src_format_ = AV_PIX_FMT_NONE;
  int dst_width_ = 0;
  int dst_height_ = 0;
  int dst_format_ = AV_PIX_FMT_NONE;
};

}  // namespace kestrel
