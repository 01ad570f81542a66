/*
 * Wraps one libswscale context that is reused while the source and destination frame sizes and
 * formats stay the same. Scale calls Prepare, which compares the six cached values and rebuilds
 * the context only when one of them changes, then converts with sws_scale_frame. Release frees the
 * context; the destructor calls it too.
 */
#include "engine/round_trip_scaler.h"

#include <algorithm>

#include "medialib/scale_flags.h"

namespace kestrel {
namespace {

// More threads than this only add idle workers for the picture sizes converted.
constexpr int kMaxThreads = 8;

}  // namespace

TRoundTripScaler::~TRoundTripScaler() {
  Release();
}

void TRoundTripScaler::Release() {
  // The pointer is reset to null afterwards, so calling Release again, or from the destructor,
  // frees nothing twice.
  av::sws_freeContext(context_);
  context_ = nullptr;
}

int TRoundTripScaler::DefaultThreads() {
  // The CPU count is clamped to the range 1 to 8; for example, 16 CPUs gives 8.
  return std::clamp(av::av_cpu_count(), 1, kMaxThreads);
}

bool TRoundTripScaler::Prepare(const AVFrame& dst, const AVFrame& src) {
  // A reused context requires one to exist, so the first call, or the call after a failed build,
  // always rebuilds.
  if (context_ && src.width == src_width_ && src.height == src_height_ &&
      src.format == src_format_ && dst.width == dst_width_ && dst.height == dst_height_ &&
      dst.format == dst_format_) {
    return true;
  }
  // The old context is freed first. If the new build fails, no context is left, and the next call
  // tries again.
  Release();
  SwsContext* context = av::sws_alloc_context();
  if (!context) return false;
  const struct {
    const char* name;
    int64_t value;
  } kOptions[] = {
      {"srcw", src.width},
      {"srch", src.height},
      {"src_format", src.format},
      {"dstw", dst.width},
      {"dsth", dst.height},
      {"dst_format", dst.format},
      {"sws_flags", kRgbRoundTripScaleFlags},
  };
  for (const auto& option : kOptions) {
    // If any option is rejected, the new context is freed and the cached sizes stay as they were.
    if (av::av_opt_set_int(context, option.name, option.value, 0) < 0) {
      av::sws_freeContext(context);
      return false;
    }
  }
  // A library without slice threads converts on this thread alone: the same result.
  if (threads_ > 1) av::av_opt_set_int(context, "threads", threads_, 0);
  if (av::sws_init_context(context, nullptr, nullptr) < 0) {
    av::sws_freeContext(context);
    return false;
  }
  // The cache is updated only after initialisation succeeds.
  context_ = context;
  src_width_ = src.width;
  src_height_ = src.height;
  src_format_ = src.format;
  dst_width_ = dst.width;
  dst_height_ = dst.height;
  dst_format_ = dst.format;
  return true;
}

bool TRoundTripScaler::Scale(AVFrame& dst, const AVFrame& src) {
  if (!Prepare(dst, src)) return false;
  // A negative result from the conversion is reported as false.
  return av::sws_scale_frame(context_, &dst, &src) >= 0;
}

}  // namespace kestrel
