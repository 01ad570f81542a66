/*
 * Thin owners over the library's channel layouts, sample buffers and resampling context.
 * AudioParams gathers the format, rate and layout of a frame or an encoder. AudioResampler::Create
 * builds a context from two such sets, and Convert pushes samples through it into an
 * AudioSampleBuffer, growing that buffer to the size the context asks for. Passing null input to
 * Convert drains what the context still holds, while DelaySamples and Compensate read and steer
 * the same context for timestamp keeping.
 */
#include "engine/audio_resampler.h"

#include <algorithm>
#include <utility>

namespace kestrel {

AudioChannelLayout::AudioChannelLayout(const AVChannelLayout& layout) {
  // An unspecified or invalid layout is replaced by the default layout for its channel count, so
  // comparisons and the resampler get a concrete layout wherever the library has one for that
  // count.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av::av_channel_layout_check(&layout) == 0)
    av::av_channel_layout_default(&layout_, layout.nb_channels);
  else
    av::av_channel_layout_copy(&layout_, &layout);
}

AudioChannelLayout::AudioChannelLayout(const AudioChannelLayout& other) {
  av::av_channel_layout_copy(&layout_, &other.layout_);
}

AudioChannelLayout& AudioChannelLayout::operator=(const AudioChannelLayout& other) {
  if (this != &other) av::av_channel_layout_copy(&layout_, &other.layout_);
  return *this;
}

AudioChannelLayout::~AudioChannelLayout() {
  // The uninit runs only when that av:: entry point is non-null.
  if (av::av_channel_layout_uninit) av::av_channel_layout_uninit(&layout_);
}

bool AudioChannelLayout::operator==(const AudioChannelLayout& other) const {
  return av::av_channel_layout_compare(&layout_, &other.layout_) == 0;
}

AudioParams AudioParams::OfFrame(const AVFrame& frame) {
  return {static_cast<AVSampleFormat>(frame.format), frame.sample_rate,
          AudioChannelLayout(frame.ch_layout)};
}

AudioParams AudioParams::OfEncoder(const AVCodecContext& encoder) {
  return {encoder.sample_fmt, encoder.sample_rate, AudioChannelLayout(encoder.ch_layout)};
}

// Planar formats keep one plane pointer per channel (at least one); packed formats keep a single
// pointer for all channels.
AudioSampleBuffer::AudioSampleBuffer(AVSampleFormat format, int channels)
    : format_(format),
      channels_(channels),
      planes_(av::av_sample_fmt_is_planar(format) ? std::max(channels, 1) : 1, nullptr) {}

AudioSampleBuffer::~AudioSampleBuffer() {
  // av_samples_alloc puts every plane in one block that starts at planes_[0], so freeing that
  // pointer releases them all.
  if (planes_[0]) av::av_freep(&planes_[0]);
}

// Reserve only grows, and the old samples are not carried over. On a failed allocation the old
// buffer and capacity stay as they were.
bool AudioSampleBuffer::Reserve(int samples) {
  if (samples <= capacity_) return true;
  std::vector<uint8_t*> grown(planes_.size(), nullptr);
  if (av::av_samples_alloc(grown.data(), nullptr, channels_, samples, format_, 0) < 0) return false;
  if (planes_[0]) av::av_freep(&planes_[0]);
  planes_ = std::move(grown);
  capacity_ = samples;
  return true;
}

void AudioSampleBuffer::Silence(int samples) {
  av::av_samples_set_silence(planes_.data(), 0, samples, channels_, format_);
}

// Worked example: packed 16-bit stereo gives one pointer with a step of 2 * 2 = 4 bytes, so offset
// 10 moves it 40 bytes. Planar float gives one pointer per channel, each moved 10 * 4 = 40 bytes.
std::vector<const uint8_t*> OffsetPlanes(const uint8_t* const* planes, AVSampleFormat format,
                                         int channels, int offset) {
  const bool planar = av::av_sample_fmt_is_planar(format) != 0;
  const int count = planar ? channels : 1;
  const int step = av::av_get_bytes_per_sample(format) * (planar ? 1 : channels);
  std::vector<const uint8_t*> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out[i] = planes[i] + static_cast<ptrdiff_t>(offset) * step;
  return out;
}

std::unique_ptr<AudioResampler> AudioResampler::Create(const AudioParams& in,
                                                       const AudioParams& out, bool compensation) {
  if (in.sample_rate <= 0 || out.sample_rate <= 0 || in.layout.channels() <= 0 ||
      out.layout.channels() <= 0)
    return nullptr;
  SwrContext* context = nullptr;
  if (av::swr_alloc_set_opts2(&context, const_cast<AVChannelLayout*>(&out.layout.get()), out.format,
                              out.sample_rate, const_cast<AVChannelLayout*>(&in.layout.get()),
                              in.format, in.sample_rate, 0, nullptr) < 0)
    return nullptr;
  // The resample flag keeps the context able to take compensation (Compensate) even when both
  // rates are equal.
  if (compensation) av::av_opt_set_int(context, "flags", SWR_FLAG_RESAMPLE, 0);
  // The normalised matrix: a downmix (5.1 to stereo) can never clip, whatever the sample
  // format (the library normalises only for integer formats by itself).
  av::av_opt_set_double(context, "rematrix_maxval", 1.0, 0);
  if (av::swr_init(context) < 0) {
    av::swr_free(&context);
    return nullptr;
  }
  return std::unique_ptr<AudioResampler>(new AudioResampler(context, in, out));
}

AudioResampler::AudioResampler(SwrContext* context, AudioParams in, AudioParams out)
    : context_(context), in_(std::move(in)), out_(std::move(out)) {}

AudioResampler::~AudioResampler() {
  av::swr_free(&context_);
}

int AudioResampler::Convert(const uint8_t* const* in, int samples, AudioSampleBuffer& out) {
  // This is an upper bound on the output of this call, counting what the context has buffered;
  // null input asks only for the buffered remainder, which is the drain.
  const int room = av::swr_get_out_samples(context_, in ? samples : 0);
  if (room < 0) return room;
  // At least one sample is reserved, so the planes exist even when nothing is due.
  if (!out.Reserve(std::max(room, 1))) return AVERROR(ENOMEM);
  // Returns the number of samples written into out, or a negative library error.
  return av::swr_convert(context_, out.planes(), out.capacity(), const_cast<const uint8_t**>(in),
                         in ? samples : 0);
}

int64_t AudioResampler::DelaySamples() const {
  // The buffered samples, expressed at the output rate.
  return av::swr_get_delay(context_, out_.sample_rate);
}

int AudioResampler::Compensate(int sample_delta, int distance) {
  return av::swr_set_compensation(context_, sample_delta, distance);
}

}  // namespace kestrel
