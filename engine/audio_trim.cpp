#include "engine/audio_trim.h"

#include <algorithm>
#include <cmath>

namespace kestrel {
namespace {

// The number of samples from `pts_us` to `time_us`, within [0, samples].
int SamplesUntil(int64_t time_us, int64_t pts_us, int rate, int samples) {
  const double count = std::round(static_cast<double>(time_us - pts_us) * rate / AV_TIME_BASE);
  return static_cast<int>(std::clamp(count, 0.0, static_cast<double>(samples)));
}

}  // namespace

bool TrimAudioFrame(AVFrame& frame, int64_t& pts_us, int64_t begin_us, int64_t end_us) {
  const int rate = frame.sample_rate;
  const int samples = frame.nb_samples;
  if (rate <= 0 || samples <= 0 || pts_us == AV_NOPTS_VALUE) return samples > 0;
  const int first = begin_us == INT64_MIN ? 0 : SamplesUntil(begin_us, pts_us, rate, samples);
  const int last = end_us == INT64_MAX ? samples : SamplesUntil(end_us, pts_us, rate, samples);
  if (last <= first) return false;
  if (first == 0 && last == samples) return true;
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int channels = frame.ch_layout.nb_channels;
  const int planes = av::av_sample_fmt_is_planar(format) ? channels : 1;
  const int64_t skip =
      int64_t{first} * av::av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
  for (int p = 0; p < planes; ++p) {
    frame.extended_data[p] += skip;
    if (p < AV_NUM_DATA_POINTERS && frame.extended_data != frame.data) frame.data[p] += skip;
  }
  frame.nb_samples = last - first;
  pts_us += av::av_rescale_q(first, AVRational{1, rate}, AVRational{1, AV_TIME_BASE});
  return true;
}

}  // namespace kestrel
