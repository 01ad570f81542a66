/*
 * AudioOutput takes decoded audio frames with timestamps, scales their volume when asked, converts
 * them to the encoder's format, rate and layout, and keeps them in step with their timestamps by
 * dropping input, inserting silence, moving the position or compensating drift. Samples then pass
 * through Emit, through a FIFO when the encoder has a fixed frame size, to NewFrame, Send and
 * WritePacket, which hands each packet to the write_ callback. sync_position_ counts the output
 * samples already sent to the encoder and stamps each frame's pts; samples in the FIFO and the
 * converter count as queued. Flush ends the stream once, after which Write and AddSilence raise.
 * Encoding runs on a TEncodeStage thread when options_.own_thread is set.
 */
#include "engine/audio_output.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "engine/audio_volume.h"
#include "medialib/text_utils.h"

namespace kestrel {
namespace {

// In the sync methods other than 0, a drift within 50 output samples is ignored.
constexpr double kMinimumDriftSamples = 50;
// Silence is built once, in chunks of at most this many samples, and reused, so a long gap needs
// no buffer of its full length.
constexpr int kSilenceChunkSamples = 8192;

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av::av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

[[noreturn]] void RaiseOutOfMemory() {
  RaiseAudioError("Out of memory in do_audio_out");
}

// Falls back to one tick per sample: at 48000 Hz the base is 1/48000.
AVRational EncoderTimeBase(const AVCodecContext& encoder) {
  if (encoder.time_base.num > 0 && encoder.time_base.den > 0) return encoder.time_base;
  return AVRational{1, encoder.sample_rate};
}

const char* SampleFormatName(AVSampleFormat format) {
  const char* name = av::av_get_sample_fmt_name(format);
  return name ? name : "none";
}

}  // namespace

AudioOutput::AudioOutput(AVCodecContext* encoder, AVRational stream_time_base, int stream_index,
                         const AudioOutputOptions& options, AudioPacketWriter write,
                         AudioLogSink log)
    : encoder_(encoder),
      stream_time_base_(stream_time_base),
      stream_index_(stream_index),
      options_(options),
      write_(std::move(write)),
      log_(std::move(log)),
      out_(encoder ? AudioParams::OfEncoder(*encoder) : AudioParams{}),
      out_bytes_per_sample_(encoder ? av::av_get_bytes_per_sample(encoder->sample_fmt) : 0),
      frame_size_(encoder && encoder->frame_size > 1 ? encoder->frame_size : 0),
      small_last_frame_(encoder && encoder->codec &&
                        (encoder->codec->capabilities &
                         (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))),
      converted_(out_.format, out_.layout.channels()) {
  if (!encoder_ || out_.sample_rate <= 0 || out_.layout.channels() <= 0 ||
      out_bytes_per_sample_ <= 0 || !write_)
    RaiseAudioError("Audio output needs an opened audio encoder and a packet writer");
  // Packets are rescaled into this base, so a missing stream base falls back to the encoder's
  // base.
  if (stream_time_base_.num <= 0 || stream_time_base_.den <= 0)
    stream_time_base_ = EncoderTimeBase(*encoder_);
  // The starting capacity is at least one sample; av_audio_fifo_write grows the FIFO as needed.
  fifo_ = av::av_audio_fifo_alloc(out_.format, out_.layout.channels(), std::max(frame_size_, 1));
  if (!fifo_) RaiseAudioError("av_fifo_alloc fail");
  packet_ = av::av_packet_alloc();
  if (!packet_) {
    // The destructor does not run when a constructor throws, so the FIFO is freed here.
    av::av_audio_fifo_free(fifo_);
    RaiseOutOfMemory();
  }
  if (options_.own_thread)
    stage_ =
        std::make_unique<TEncodeStage>(encoder_, options_.hold, false, "Audio encoding failed");
}

AudioOutput::~AudioOutput() {
  stage_.reset();
  av::av_packet_free(&packet_);
  av::av_audio_fifo_free(fifo_);
}

void AudioOutput::Log(TLogLevel level, const std::string& text) const {
  LogAudioMessage(log_, this, level, text);
}

void AudioOutput::Write(const AVFrame& frame, int64_t pts_us) {
  if (flushed_) RaiseAudioError("Audio output written after the end of its stream");
  // An empty frame changes nothing, not even the start state.
  if (frame.nb_samples <= 0) return;
  FramePtr scaled;
  const AVFrame* source = &frame;
  // The volume is applied to a writable clone, so the caller's frame stays unchanged.
  if (options_.audio_volume != kUnityVolume) {
    scaled.reset(av::av_frame_clone(&frame));
    if (!scaled || av::av_frame_make_writable(scaled.get()) < 0) RaiseOutOfMemory();
    ApplyVolume(*scaled, options_.audio_volume);
    source = scaled.get();
  }
  const AudioParams in = AudioParams::OfFrame(*source);
  PrepareConverter(in);
  // Raises on sizes that would overflow before anything is queued; the result, in output samples,
  // sizes the conversion buffer.
  const int buffer_samples = CheckBufferSizes(source->nb_samples, in);
  if (converter_ && !converted_.Reserve(buffer_samples)) RaiseOutOfMemory();

  const SyncStep step = Synchronise(pts_us, in);
  const int samples = source->nb_samples;
  // The drop is capped at this buffer. With drop_in 3000 and 1024 samples, all 1024 are skipped;
  // the next buffer's timestamp sets the drop again.
  const int skipped = static_cast<int>(std::min<int64_t>(step.drop_in, samples));
  if (skipped == samples) return;  // still at the start: the next buffer is checked again
  // Only a timestamped buffer ends the start phase.
  if (pts_us != AV_NOPTS_VALUE) is_start_ = false;
  if (step.insert_in > 0) {
    // The check is repeated with the inserted samples counted, so a huge gap raises instead of
    // overflowing.
    CheckBufferSizes(samples + step.insert_in, in);
    // When conversion fails and exit_on_error is off, the whole buffer is dropped.
    if (!InsertSilence(step.insert_in, in)) return;
  }
  const auto planes = OffsetPlanes(source->extended_data, in.format, in.layout.channels(), skipped);
  ConvertAndEmit(planes.data(), samples - skipped, in);
}

int AudioOutput::CheckBufferSizes(int64_t in_samples, const AudioParams& in) const {
  const int64_t sample_bytes = int64_t{out_bytes_per_sample_} * out_.layout.channels();
  const int64_t frame_bytes = int64_t{frame_size_} * sample_bytes;
  int64_t buf = 0;
  int64_t out = 0;
  if (in_samples <= INT_MAX) {
    // Rescales to the output rate, adding one input second's worth before dividing. For 1024
    // samples from 44100 to 48000: (49152000 + 44100) / 44100 = 1115, then 1115 * 2 + 10000 =
    // 12230 samples.
    buf = (in_samples * out_.sample_rate + in.sample_rate) / in.sample_rate;
    buf = std::max<int64_t>(buf * 2 + 10000, frame_size_) * sample_bytes;
    out = std::max(buf, frame_bytes);
    const int coded_bits = av::av_get_bits_per_sample(encoder_->codec_id);
    // Codecs that code more bits than the sample holds grow the output estimate in the same ratio;
    // out is only checked against INT_MAX.
    if (coded_bits > 8 * out_bytes_per_sample_)
      out = out * coded_bits / (8 * out_bytes_per_sample_);
    out += 16384;
  }
  if (in_samples > INT_MAX || buf > INT_MAX || out > INT_MAX)
    RaiseAudioError("Buffer sizes too large in do_audio_out");
  return static_cast<int>(buf / sample_bytes);
}

void AudioOutput::PrepareConverter(const AudioParams& in) {
  // With the same input as last time, the converter and the samples it holds stay as they are.
  if (have_input_ && in == converter_input_) return;
  const bool rates_or_channels =
      in.sample_rate != out_.sample_rate || in.layout.channels() != out_.layout.channels();
  // resampling_ sticks: once set, later inputs keep a resampler even at matching rates. A sync
  // method above 1 needs one for drift compensation.
  const bool resampling = resampling_ || rates_or_channels || options_.audio_sync_method > 1;
  if (in.sample_rate <= 0 || in.layout.channels() <= 0 || in.format == AV_SAMPLE_FMT_NONE)
    RaiseAudioError(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                               in.layout.channels(), in.sample_rate, out_.layout.channels(),
                               out_.sample_rate));
  // Samples held back by the converter of the previous input parameters go out first.
  if (have_input_) DrainConverter();
  converter_.reset();
  have_input_ = false;
  resampling_ = resampling;
  // With matching format, layout and rate and no resampling, there is no converter and samples go
  // straight to Emit.
  if (resampling_ || in.format != out_.format || !(in.layout == out_.layout)) {
    converter_ = AudioResampler::Create(in, out_, options_.audio_sync_method > 1);
    if (!converter_ && resampling_)
      RaiseAudioError(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                 in.layout.channels(), in.sample_rate, out_.layout.channels(),
                                 out_.sample_rate));
    if (!converter_)
      RaiseAudioError(FormatText("Cannot convert %s sample format to %s sample format",
                                 SampleFormatName(in.format), SampleFormatName(out_.format)));
  }
  converter_input_ = in;
  have_input_ = true;
}

int64_t AudioOutput::QueuedSamples() const {
  // Samples accepted but not yet counted in sync_position_.
  return av::av_audio_fifo_size(fifo_) + (converter_ ? converter_->DelaySamples() : 0);
}

AudioOutput::SyncStep AudioOutput::Synchronise(int64_t pts_us, const AudioParams& in) {
  if (pts_us == AV_NOPTS_VALUE) return {};
  const double rate = out_.sample_rate;
  const double sync_ipts = static_cast<double>(pts_us - options_.start_time_us) / 1000000.0;
  // Method 0 follows timestamps in output samples: a pts of 2000000 µs with start 0 at 48000 Hz
  // gives a target of 96000.
  if (options_.audio_sync_method == 0) return Follow(std::llround(sync_ipts * rate), in);
  // A positive delta means the timestamps run ahead (a gap); a negative one means an overlap.
  const double delta = sync_ipts * rate - static_cast<double>(sync_position_ + QueuedSamples());
  if (std::fabs(delta) <= kMinimumDriftSamples) return {};
  const bool verbose = options_.verbose > 2;
  if (is_start_ || std::fabs(delta) > options_.audio_drift_threshold_s * rate) {
    // A hard correction is made in input samples: delta -960 at 48000 out with 44100 in gives
    // -882, which drops 882 input samples.
    const auto in_delta = static_cast<int64_t>(delta * in.sample_rate / rate);
    if (in_delta < 0) {
      if (verbose)
        Log(llVerbose, FormatText("discarding %d audio samples", static_cast<int>(-delta)));
      return {.drop_in = -in_delta};
    }
    if (in_delta > 0 && verbose)
      Log(llVerbose, FormatText("adding %d audio samples of silence", static_cast<int>(delta)));
    return {.insert_in = in_delta};
  }
  if (options_.audio_sync_method > 1) {
    const double bound = options_.audio_sync_method;
    // Small drift is compensated by at most audio_sync_method samples: with method 100, a delta of
    // 250.7 gives 100.
    const int compensation = static_cast<int>(std::clamp(std::trunc(delta), -bound, bound));
    if (!converter_) RaiseAudioError("Assertion failure: drift compensation needs the resampler");
    if (verbose)
      Log(llVerbose, FormatText("compensating audio timestamp drift:%f compensation:%d in:%d",
                                delta, compensation, out_.sample_rate));
    const int ret = converter_->Compensate(compensation, out_.sample_rate);
    if (ret < 0) RaiseAudioError("Audio drift compensation failed: " + ErrorText(ret));
  }
  // Under method 1, drift within the threshold is left alone.
  return {};
}

// Without a sync method the sound follows its timestamps, but never backwards: packets
// that step back are refused by muxers. Timestamps wobble around the sample count (those
// of Vorbis by up to a quarter block, those of millisecond containers by their rounding),
// so a difference within the drift threshold is not followed and the sound stays
// continuous. A larger gap moves the position on; a larger overlap is cut.
AudioOutput::SyncStep AudioOutput::Follow(int64_t target, const AudioParams& in) {
  const int64_t queued = QueuedSamples();
  if (is_start_ && !options_.fill_gaps) {
    // At the start, without gap filling, the position jumps to the timestamp, so the first sample
    // carries its pts and nothing is dropped or inserted.
    sync_position_ = target - queued;
    return {};
  }
  const int64_t delta = target - (sync_position_ + queued);
  // The tolerance is in output samples: a 0.1 s threshold at 48000 Hz gives 4800.
  const auto tolerance = std::llround(options_.audio_drift_threshold_s * out_.sample_rate);
  const auto in_samples = [&](int64_t out_samples) {
    return av::av_rescale(out_samples, in.sample_rate, out_.sample_rate);
  };
  // Once cut, the overlap is cut whole, across as many buffers as it spans. Sound that
  // fills gaps starts at the start, exactly.
  if (delta < -tolerance || (is_start_ && delta < 0)) cutting_overlap_ = true;
  if (cutting_overlap_ && delta < 0) return {.drop_in = in_samples(-delta)};
  cutting_overlap_ = false;
  // A gap within the tolerance is ignored, except at the start, where fill_gaps fills even a small
  // gap exactly.
  if (delta <= tolerance && !(is_start_ && delta > 0)) return {};
  if (options_.fill_gaps) return {.insert_in = in_samples(delta)};
  // Without fill_gaps the position jumps ahead. A delta of 9600 at 48000 Hz makes the next frame's
  // pts 0.2 s later, with no samples added.
  sync_position_ += delta;
  return {};
}

bool AudioOutput::InsertSilence(int64_t samples, const AudioParams& in) {
  const int chunk = static_cast<int>(std::min<int64_t>(samples, kSilenceChunkSamples));
  // The silence is in the input format, so it passes through the same converter as the real
  // samples.
  AudioSampleBuffer silence(in.format, in.layout.channels());
  if (!silence.Reserve(chunk)) RaiseOutOfMemory();
  silence.Silence(chunk);
  while (samples > 0) {
    const int count = static_cast<int>(std::min<int64_t>(samples, chunk));
    // A failed conversion stops the insertion and makes Write drop its buffer.
    if (!ConvertAndEmit(silence.planes(), count, in)) return false;
    samples -= count;
  }
  return true;
}

bool AudioOutput::ConvertAndEmit(const uint8_t* const* data, int samples, const AudioParams&) {
  if (!converter_) {
    Emit(data, samples);
    return true;
  }
  const int produced = converter_->Convert(data, samples, converted_);
  // Out of memory always raises; other errors raise only under exit_on_error.
  if (produced == AVERROR(ENOMEM)) RaiseOutOfMemory();
  if (produced < 0) {
    const std::string text = "av_audio_convert() failed";
    if (options_.exit_on_error) RaiseAudioError(text);
    Log(llError, text);
    return false;
  }
  Emit(converted_.planes(), produced);
  return true;
}

void AudioOutput::DrainConverter() {
  if (!converter_) return;
  for (;;) {
    // A null input makes the converter give up the samples it holds, until it returns 0.
    const int produced = converter_->Convert(nullptr, 0, converted_);
    if (produced == AVERROR(ENOMEM)) RaiseOutOfMemory();
    if (produced < 0) {
      const std::string text = "av_audio_convert() failed";
      if (options_.exit_on_error) RaiseAudioError(text);
      Log(llError, text);
      return;
    }
    if (produced == 0) return;
    Emit(converted_.planes(), produced);
  }
}

void AudioOutput::Emit(const uint8_t* const* data, int samples) {
  if (samples <= 0) return;
  if (frame_size_ == 0) {
    // Each chunk becomes its own frame. The position moves only after encoding, because NewFrame
    // stamps the pts from it.
    EncodeSamples(data, samples);
    sync_position_ += samples;
    return;
  }
  void* const* planes = reinterpret_cast<void* const*>(const_cast<uint8_t* const*>(data));
  if (av::av_audio_fifo_write(fifo_, const_cast<void**>(planes), samples) < samples)
    RaiseAudioError("av_fifo_realloc2() failed");
  // Only whole frames go out; with a frame size of 1024, writing 2500 sends two frames and leaves
  // 452 in the FIFO until the next Emit or Flush.
  while (av::av_audio_fifo_size(fifo_) >= frame_size_) {
    EncodeFromFifo(frame_size_, frame_size_);
    sync_position_ += frame_size_;
  }
}

AVFrame* AudioOutput::NewFrame(int samples) {
  AVFrame* frame = av::av_frame_alloc();
  if (!frame) RaiseOutOfMemory();
  frame->nb_samples = samples;
  frame->format = out_.format;
  frame->sample_rate = out_.sample_rate;
  if (av::av_channel_layout_copy(&frame->ch_layout, &out_.layout.get()) < 0 ||
      av::av_frame_get_buffer(frame, 0) < 0) {
    av::av_frame_free(&frame);
    RaiseOutOfMemory();
  }
  // The pts is sync_position_ rescaled from 1/sample_rate to the encoder base: 96000 samples at
  // 48000 Hz is 2 s.
  frame->pts =
      av::av_rescale_q(sync_position_, AVRational{1, out_.sample_rate}, EncoderTimeBase(*encoder_));
  return frame;
}

void AudioOutput::EncodeSamples(const uint8_t* const* data, int samples) {
  FramePtr frame(NewFrame(samples));
  av::av_samples_copy(frame->extended_data, const_cast<uint8_t* const*>(data), 0, 0, samples,
                      out_.layout.channels(), out_.format);
  Send(frame.get());
}

void AudioOutput::EncodeFromFifo(int samples, int frame_samples) {
  FramePtr frame(NewFrame(frame_samples));
  if (av::av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->extended_data), samples) <
      samples)
    RaiseAudioError("Audio encoding failed");
  // A short read, as in the tail that Flush sends, is padded with silence up to frame_samples.
  if (samples < frame_samples)
    av::av_samples_set_silence(frame->extended_data, samples, frame_samples - samples,
                               out_.layout.channels(), out_.format);
  Send(frame.get());
}

void AudioOutput::Send(AVFrame* frame) {
  if (stage_) {
    stage_->Send(frame);
    std::string stats;
    while (stage_->Take(packet_, &stats, frame == nullptr)) WritePacket();
    return;
  }
  const int ret = av::avcodec_send_frame(encoder_, frame);
  // AVERROR_EOF on a null frame means the encoder was already flushed, so it is not an error.
  if (ret < 0 && !(frame == nullptr && ret == AVERROR_EOF))
    RaiseAudioError("Audio encoding failed");
  ReceivePackets();
}

void AudioOutput::ReceivePackets() {
  for (;;) {
    const int ret = av::avcodec_receive_packet(encoder_, packet_);
    // EAGAIN asks for more input and AVERROR_EOF means the encoder is drained; both end this
    // round.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
    if (ret < 0) RaiseAudioError("Audio encoding failed");
    WritePacket();
  }
}

void AudioOutput::WritePacket() {
  encoded_bytes_ += packet_->size;
  packet_->stream_index = stream_index_;
  // Every packet is rescaled from the encoder base to the stream base and marked as a key packet.
  av::av_packet_rescale_ts(packet_, EncoderTimeBase(*encoder_), stream_time_base_);
  packet_->flags |= AV_PKT_FLAG_KEY;
  write_(*packet_);
  av::av_packet_unref(packet_);
}

void AudioOutput::EmitSilence(int64_t samples) {
  // Silence here is already in the output format and goes straight to Emit, bypassing the
  // converter and synchronisation.
  AudioSampleBuffer silence(out_.format, out_.layout.channels());
  const int chunk = static_cast<int>(std::min<int64_t>(samples, kSilenceChunkSamples));
  if (!silence.Reserve(chunk)) RaiseOutOfMemory();
  silence.Silence(chunk);
  for (; samples > 0; samples -= chunk)
    Emit(silence.planes(), static_cast<int>(std::min<int64_t>(samples, chunk)));
}

void AudioOutput::AddSilence(int64_t until) {
  if (flushed_) RaiseAudioError("Audio output written after the end of its stream");
  // until is in output samples, and converter delay is not counted: with until 48000, position
  // 46080 and 512 samples in the FIFO, 1408 samples of silence are added.
  const int64_t missing = until - (sync_position_ + av::av_audio_fifo_size(fifo_));
  if (missing > 0) EmitSilence(missing);
}

void AudioOutput::Flush(int64_t until) {
  if (flushed_) return;
  flushed_ = true;
  // The converter is drained first, so the samples it held count before any padding is worked out.
  DrainConverter();
  const int64_t missing = until - (sync_position_ + av::av_audio_fifo_size(fifo_));
  if (missing > 0) EmitSilence(missing);
  const int left = av::av_audio_fifo_size(fifo_);
  if (frame_size_ > 0 && left > 0) {
    // The tail may be padded up to frame_size_, but the position advances only by the real
    // samples.
    EncodeFromFifo(left, small_last_frame_ ? left : frame_size_);
    sync_position_ += left;
  }
  // A null frame flushes the encoder, or the stage, of its last packets.
  Send(nullptr);
}

}  // namespace kestrel
