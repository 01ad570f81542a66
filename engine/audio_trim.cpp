/*
 * Cuts the head of a decoded audio frame so that its first sample falls on a requested start time.
 */
#include "engine/audio_trim.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

bool TrimAudioFrameStart(AVFrame& frame, int64_t& pts_us, int64_t begin_us) {
  const int rate = frame.sample_rate;
  const int samples = frame.nb_samples;
  if (rate <= 0 || samples <= 0 || pts_us == AV_NOPTS_VALUE || pts_us >= begin_us)
    return samples > 0;
  // This counts the samples lying before the start, rounded. At 48000 Hz with pts 1,000,000 and
  // begin 1,010,000 the gap is 10,000 us, giving 480 samples; a 1024-sample frame then keeps 544
  // and pts moves by 10,000.
  const double before = std::round(static_cast<double>(begin_us - pts_us) * rate / AV_TIME_BASE);
  const int first = static_cast<int>(std::min(before, static_cast<double>(samples)));
  if (first >= samples) return false;
  if (first <= 0) return true;
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int channels = frame.ch_layout.nb_channels;
  const int planes = av::av_sample_fmt_is_planar(format) ? channels : 1;
  const int64_t skip =
      int64_t{first} * av::av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
  for (int p = 0; p < planes; ++p) {
    frame.extended_data[p] += skip;
    if (p < AV_NUM_DATA_POINTERS && frame.extended_data != frame.data) frame.data[p] += skip;
  }
  frame.nb_samples = samples - first;
  pts_us += av::av_rescale_q(first, AVRational{1, rate}, AVRational{1, AV_TIME_BASE});
  return true;
}

}  // namespace kestrel
