/*
 * Asks the library for the best stream of each wanted kind, skips streams that are discarded or
 * have no start, and takes the smallest start among the rest, rescaled to microseconds.
 */
#include "engine/input_origin.h"

#include <algorithm>

#include "medialib/library_loader.h"

namespace kestrel {

int64_t InputTimeOrigin(const AVFormatContext* context, bool video, bool audio, bool subtitle) {
  const std::pair<AVMediaType, bool> kinds[] = {
      {AVMEDIA_TYPE_VIDEO, video}, {AVMEDIA_TYPE_AUDIO, audio}, {AVMEDIA_TYPE_SUBTITLE, subtitle}};
  int64_t origin = AV_NOPTS_VALUE;
  for (const auto& [type, wanted] : kinds) {
    if (!wanted) continue;
    const int best =
        av::av_find_best_stream(const_cast<AVFormatContext*>(context), type, -1, -1, nullptr, 0);
    if (best < 0) continue;
    const AVStream* stream = context->streams[best];
    if (stream->discard == AVDISCARD_ALL || stream->start_time == AV_NOPTS_VALUE) continue;
    const int64_t start =
        av::av_rescale_q(stream->start_time, stream->time_base, AVRational{1, AV_TIME_BASE});
    // The first usable start seeds the origin and later ones can only lower it; video at 1.2 s and
    // audio at 0.9 s give 900000.
    origin = origin == AV_NOPTS_VALUE ? start : std::min(origin, start);
  }
  return origin == AV_NOPTS_VALUE ? context->start_time : origin;
}

}  // namespace kestrel
