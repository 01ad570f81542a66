// Opening input and output files and creating output streams from the pending options.
#include "engine/stream_setup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "engine/engine_log.h"
#include "engine/ffmpeg_core.h"
#include "engine/filter_graph.h"
#include "engine/input_origin.h"
#include "engine/input_seek.h"
#include "engine/option_values.h"
#include "engine/sound_track.h"
#include "medialib/display_rotation.h"
#include "medialib/file_names.h"
#include "medialib/library_loader.h"
#include "medialib/pixel_aspect.h"
#include "medialib/text_utils.h"

namespace kestrel {
namespace {

// Thin wrapper so std::string values can go into a dictionary; flags 0 makes av_dict_set copy key
// and value and overwrite an existing entry with the same key.
void SetDict(AVDictionary** dict, const char* key, const std::string& value) {
  av::av_dict_set(dict, key, value.c_str(), 0);
}

// True as soon as one stream of the opened inputs has the given media type. With join the loop
// stops after the first input, because a joined output takes its shape from it. A codec_type
// outside the enum's range throws, and OpenOutputFile turns that into an error.
bool InputsHave(const std::vector<TInputFile>& inputs, AVMediaType type, bool join) {
  for (const TInputFile& input : inputs) {
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
      const int t = input.context->streams[i]->codecpar->codec_type;
      if (t < AVMEDIA_TYPE_UNKNOWN || t >= AVMEDIA_TYPE_NB)
        throw FFmpegException("invalid codec_type of input file");
      if (t == type) return true;
    }
    if (join) break;
  }
  return false;
}

// Strictness comes from the generic codec options for the type, falling back to 0 (normal
// compliance) when there is no generic context; FindCodec compares it with
// FF_COMPLIANCE_EXPERIMENTAL.
int StrictnessOf(const TFFmpegOptions& options, AVMediaType type) {
  const AVCodecContext* generic = options.GenericOptions().CodecContext(type);
  return generic ? generic->strict_std_compliance : 0;
}

// av_opt_set_dict2 leaves entries the context does not know in dict; they are freed here, so
// unknown options are dropped without an error.
void ApplyGenericOptions(AVCodecContext* context, const TOptionValues& values) {
  AVDictionary* dict = TGenericOptions::ToDictionary(values);
  av::av_opt_set_dict2(context, &dict, AV_OPT_SEARCH_CHILDREN);
  av::av_dict_free(&dict);
}

// "start,end,q/start,end,q...": q > 0 a fixed quantiser, else a quality factor -q/100.
void ParseRcOverride(const std::string& text, AVCodecContext* context) {
  // An empty string leaves rc_override untouched. Items are split on '/'; a trailing '/' produces
  // an empty last item, which fails sscanf and throws.
  if (text.empty()) return;
  std::vector<RcOverride> items;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('/', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    int start = 0, stop = 0, q = 0;
    char extra = 0;
    // The trailing %c catches junk after the third number: "10,20,5x" fills four fields and is
    // refused, and "10,20" fills two; only exactly three numbers pass.
    if (std::sscanf(item.c_str(), "%d,%d,%d%c", &start, &stop, &q, &extra) != 3)
      throw FFmpegException("error parsing rc_override");
    RcOverride o{};
    o.start_frame = start;
    o.end_frame = stop;
    // "100,199,4" gives a fixed qscale 4 with factor 1, while "0,99,-80" gives qscale 0 and
    // quality_factor 0.8.
    if (q > 0) {
      o.qscale = q;
      o.quality_factor = 1.0f;
    } else {
      o.qscale = 0;
      o.quality_factor = -q / 100.0f;
    }
    items.push_back(o);
    // After the last item end equals the size, so pos becomes size + 1 and the loop stops.
    pos = end + 1;
  }
  // The array goes into the codec context, which releases it with its own cleanup, so it is
  // allocated with av_malloc rather than new.
  context->rc_override = static_cast<RcOverride*>(av::av_malloc(sizeof(RcOverride) * items.size()));
  if (!context->rc_override) throw FFmpegException("av_mallocz fail");
  std::copy(items.begin(), items.end(), context->rc_override);
  context->rc_override_count = static_cast<int>(items.size());
}

// Returns kMatrixSize values in av_malloc memory for intra_matrix or inter_matrix; the codec
// context then owns the copy. std::copy writes matrix's whole range, so it must hold kMatrixSize
// entries.
uint16_t* CopyMatrix(const TMatrix& matrix) {
  auto* copy = static_cast<uint16_t*>(av::av_malloc(sizeof(uint16_t) * kMatrixSize));
  if (!copy) throw FFmpegException("av_mallocz fail");
  std::copy(matrix.begin(), matrix.end(), copy);
  return copy;
}

}  // namespace

TEngineFiles::~TEngineFiles() {
  CloseAll();
}

// The two-pass statistics text is freed before the context itself, under the codec lock.
// avcodec_free_context nulls setup.settings, so a second call on the same setup finds nothing to
// free.
void FreeStreamSetup(TOutputStreamSetup& setup) {
  if (setup.settings) {
    std::lock_guard<std::mutex> lock(CodecLock());
    av::av_freep(&setup.settings->stats_in);
    av::avcodec_free_context(&setup.settings);
  }
}

// Outputs are torn down before inputs. keep_outputs keeps every file on disk; otherwise empty
// files and files whose header failed are removed. joining is cleared so a later run can join
// again.
void TEngineFiles::CloseAll(bool keep_outputs) {
  for (TOutputFile& file : outputs) {
    for (TOutputStreamSetup& setup : file.streams) FreeStreamSetup(setup);
    if (!file.context) continue;
    // Muxers with AVFMT_NOFILE write by their own means and have no pb to close and no file to
    // delete.
    const bool writes_file = !(file.context->oformat->flags & AVFMT_NOFILE);
    if (writes_file && file.context->pb) {
      av::avio_closep(&file.context->pb);
      // An output that never received data, or whose header the muxer refused, leaves no
      // file behind.
      struct stat info {};
      // file_opened is set only when avio_open2 created the file here, so only such files are ever
      // removed. The stat runs after avio_closep, so the size includes the data flushed on close.
      if (!keep_outputs && file.file_opened && ::stat(file.name.c_str(), &info) == 0 &&
          (info.st_size == 0 || file.header_failed))
        std::remove(file.name.c_str());
    }
    av::avformat_free_context(file.context);
    file.context = nullptr;
  }
  outputs.clear();
  for (TInputFile& input : inputs) av::avformat_close_input(&input.context);
  inputs.clear();
  joining = false;
}

// An empty name means nothing is forced: true with *codec null. On any failure *codec stays null
// and *error holds the message. An experimental codec passes only when strict is at most
// FF_COMPLIANCE_EXPERIMENTAL (-2): strict 0 refuses it, and '-strict experimental' accepts it.
bool FindCodec(const std::string& name, AVMediaType type, bool encoder, int strict,
               const AVCodec** codec, std::string* error) {
  *codec = nullptr;
  if (name.empty()) return true;
  const char* kind = encoder ? "encoder" : "decoder";
  const AVCodec* found = encoder ? av::avcodec_find_encoder_by_name(name.c_str())
                                 : av::avcodec_find_decoder_by_name(name.c_str());
  if (!found) {
    *error = FormatText("Unknown %s '%s'", kind, name.c_str());
    return false;
  }
  if (found->type != type) {
    *error = FormatText("Invalid %s type '%s'", kind, name.c_str());
    return false;
  }
  if ((found->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strict > FF_COMPLIANCE_EXPERIMENTAL) {
    *error = FormatText(
        "%s '%s' is experimental and might produce bad results.\r\n"
        "Add '-strict experimental' if you want to use it.",
        kind, name.c_str());
    // The default codec for the same id is suggested as the alternative, but only when it is not
    // experimental itself.
    const AVCodec* other =
        encoder ? av::avcodec_find_encoder(found->id) : av::avcodec_find_decoder(found->id);
    if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
      *error += FormatText("\r\nOr use the non experimental %s '%s'.", kind, other->name);
    return false;
  }
  *codec = found;
  return true;
}

void TCustomFFmpeg::Log(int level, const std::string& text) const {
  EngineLog(this, level, text);
}

// Opens a demuxer for one input and consumes the per-input pending options: format, forced
// decoders, program, start time. The input's stream parameters then become the defaults for
// outputs declared after it. Returns false with last_error_ set on expected failures, and throws
// on an unknown forced format or a failed allocation.
bool TCustomFFmpeg::OpenInputFile(const std::string& file_name) {
  TOptionState& o = MutableOptions();
  if (files_->inputs.size() >= static_cast<size_t>(kMaxInputFiles)) {
    last_error_ = FormatText("max input files %d reached", kMaxInputFiles);
    return false;
  }
  const AVInputFormat* format = nullptr;
  if (!o.file_format.empty()) {
    format = av::av_find_input_format(o.file_format.c_str());
    if (!format)
      throw FFmpegException(FormatText("Unknown input format: \"%s\"", o.file_format.c_str()));
    // A forced format applies to this input only.
    o.file_format.clear();
  }
  // Decoder names and video_channel belong to one input; every return from here on clears them, so
  // the next input starts without them.
  auto reset_names = [&o] {
    o.video_codec_name.clear();
    o.audio_codec_name.clear();
    o.subtitle_codec_name.clear();
    o.video_channel = 0;
  };
  AVFormatContext* context = av::avformat_alloc_context();
  if (!context) throw FFmpegException("avformat_alloc_context failed");

  // Decoders forced by name.
  const AVCodec* forced[3] = {};
  const std::pair<AVMediaType, std::string*> names[3] = {
      {AVMEDIA_TYPE_VIDEO, &o.video_codec_name},
      {AVMEDIA_TYPE_AUDIO, &o.audio_codec_name},
      {AVMEDIA_TYPE_SUBTITLE, &o.subtitle_codec_name}};
  // Both arrays use index 0 for video, 1 for audio and 2 for subtitles; the forced decoders later
  // go into input.decoders by each stream's type.
  for (int i = 0; i < 3; ++i) {
    std::string error;
    if (!FindCodec(*names[i].second, names[i].first, false, StrictnessOf(*this, names[i].first),
                   &forced[i], &error)) {
      av::avformat_free_context(context);
      reset_names();
      last_error_ = error;
      return false;
    }
  }
  if (forced[0]) context->video_codec_id = forced[0]->id;
  if (forced[1]) context->audio_codec_id = forced[1]->id;
  if (forced[2]) context->subtitle_codec_id = forced[2]->id;
  // The old "pgmyuv" format: image files read by the PGMYUV decoder.
  if (o.pgmyuv_compat) context->video_codec_id = AV_CODEC_ID_PGMYUV;
  context->flags |= AVFMT_FLAG_NONBLOCK;

  // Container options and, for a forced (raw) format, the format parameters.
  AVDictionary* options = TGenericOptions::ToDictionary(FormatOptionValues());
  // Raw demuxers learn size, rate and layout only from these, so they are set only for a forced
  // format. For example 640x480 becomes "640x480", and 2 channels become the layout string "2C".
  if (format) {
    if (o.frame_width > 0 && o.frame_height > 0)
      SetDict(&options, "video_size", FormatText("%dx%d", o.frame_width, o.frame_height));
    if (o.frame_rate.num > 0)
      SetDict(&options, "framerate", FormatText("%d/%d", o.frame_rate.num, o.frame_rate.den));
    if (o.frame_pix_fmt != AV_PIX_FMT_NONE)
      SetDict(&options, "pixel_format", av::av_get_pix_fmt_name(o.frame_pix_fmt));
    SetDict(&options, "sample_rate", std::to_string(o.audio_sample_rate));
    SetDict(&options, "ch_layout", FormatText("%dC", o.audio_channels));
  }
  // Input looping is the image demuxer's: a still picture repeats for as long as asked.
  if (o.loop_input) SetDict(&options, "loop", "1");
  const std::string url = FileNameToURL(file_name);
  int ret = av::avformat_open_input(&context, url.c_str(), format, &options);
  // avformat_open_input takes the options the demuxer consumed out of the dictionary, so "loop"
  // still being present means this demuxer has no such option.
  const bool loop_unused = ret >= 0 && av::av_dict_get(options, "loop", nullptr, 0);
  av::av_dict_free(&options);
  if (ret < 0) {
    reset_names();
    last_error_ = FormatErrorText(file_name, ret);
    return false;
  }
  if (loop_unused)
    Log(AV_LOG_WARNING, FormatText("-loop_input has no effect on this input (%s): only image "
                                   "files loop",
                                   context->iformat->name));
  auto fail = [&](const std::string& text) {
    av::avformat_close_input(&context);
    reset_names();
    last_error_ = text;
    return false;
  };

  // Every stream is discarded first, then only the streams of the matching program are re-enabled;
  // other programs are discarded whole. program_id is consumed whether or not it was found.
  if (o.program_id) {
    for (unsigned i = 0; i < context->nb_streams; ++i) context->streams[i]->discard = AVDISCARD_ALL;
    bool found = false;
    for (unsigned p = 0; p < context->nb_programs; ++p) {
      AVProgram* program = context->programs[p];
      if (program->id != o.program_id) {
        program->discard = AVDISCARD_ALL;
        continue;
      }
      found = true;
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        context->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
    o.program_id = 0;
    if (!found) return fail("Specified program id not found");
  }

  {
    // Probing may open decoders, so it runs under the same lock as the rest of the codec setup.
    std::lock_guard<std::mutex> lock(CodecLock());
    ret = av::avformat_find_stream_info(context, nullptr);
  }
  if (ret < 0) {
    const std::string text = FormatText("%s: could not find codec parameters", file_name.c_str());
    if (o.verbose >= 0) Log(AV_LOG_VERBOSE, text);
    return fail(text);
  }

  // The start time counts from the input's own origin: an origin of 1.4 s with -ss 10 s gives an
  // absolute target of 11.4 s (11,400,000 us). When the origin is AV_NOPTS_VALUE the target is the
  // start time alone.
  const int64_t origin =
      InputTimeOrigin(context, !o.video_disable, !o.audio_disable, !o.subtitle_disable);
  int64_t timestamp = o.start_time_us;
  if (origin != AV_NOPTS_VALUE) timestamp += origin;
  TInputFile input;
  if (o.start_time_us != 0) {
    // A failed seek is only logged, and only at verbose above 0; opening goes on.
    if (SeekToDecodablePoint(context, timestamp, !o.video_disable) < 0 && o.verbose > 0)
      Log(AV_LOG_VERBOSE, FormatText("%s: could not seek to position %0.3f", file_name.c_str(),
                                     static_cast<double>(timestamp) / AV_TIME_BASE));
    input.discard_before_us = o.input_ts_offset_us;
  }
  // The start time is consumed here whether or not it was set.
  o.start_time_us = 0;

  // One slot per stream; a null slot means no decoder was forced for it.
  input.decoders.assign(context->nb_streams, nullptr);
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* st = context->streams[i];
    const AVCodecParameters* par = st->codecpar;
    // Each video or audio stream overwrites the pending options, so with several streams of a kind
    // the last one decides the defaults.
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        // The input's picture, turned upright, becomes the default of the outputs that
        // follow.
        const int rotation = UprightRotation(st);
        o.frame_width = par->width;
        o.frame_height = par->height;
        TurnedSize(rotation, o.frame_width, o.frame_height);
        const AVRational sar = TurnedPixelAspect(StreamPixelAspect(st), rotation);
        // The display aspect is sar × width / height: sar 1:1 at 1920x1080 gives about 1.778. A
        // height of 0 falls back to 4/3.
        o.frame_aspect_ratio =
            o.frame_height > 0 ? av_q2d(sar) * o.frame_width / o.frame_height : 4.0 / 3.0;
        // A negative format (unknown) becomes yuv420p.
        o.frame_pix_fmt =
            par->format < 0 ? AV_PIX_FMT_YUV420P : static_cast<AVPixelFormat>(par->format);
        o.frame_rate = av::av_guess_frame_rate(context, st, nullptr);
        input.defaults.video = true;
        input.defaults.width = o.frame_width;
        input.defaults.height = o.frame_height;
        input.defaults.aspect = o.frame_aspect_ratio;
        input.defaults.pix_fmt = o.frame_pix_fmt;
        input.defaults.rate = o.frame_rate;
        input.decoders[i] = forced[0];
        // video_discard only applies when video is not disabled outright.
        if (o.video_disable)
          st->discard = AVDISCARD_ALL;
        else if (o.video_discard)
          st->discard = static_cast<AVDiscard>(o.video_discard);
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        // A stream reporting 0 channels or rate 0 keeps the earlier value of that option.
        if (par->ch_layout.nb_channels > 0) o.audio_channels = par->ch_layout.nb_channels;
        if (par->sample_rate > 0) o.audio_sample_rate = par->sample_rate;
        o.audio_sample_fmt = static_cast<AVSampleFormat>(par->format);
        input.defaults.audio = true;
        input.defaults.channels = o.audio_channels;
        input.defaults.sample_rate = o.audio_sample_rate;
        input.defaults.sample_fmt = o.audio_sample_fmt;
        input.decoders[i] = forced[1];
        if (o.audio_disable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        input.decoders[i] = forced[2];
        if (o.subtitle_disable) st->discard = AVDISCARD_ALL;
        break;
      default:
        // Other valid types, such as data or attachments, are left as they are; only an
        // out-of-range type aborts the open.
        if (par->codec_type < AVMEDIA_TYPE_UNKNOWN || par->codec_type >= AVMEDIA_TYPE_NB)
          return fail("invalid codec_type");
        break;
    }
  }
  // total_duration_us grows to the longest input seen so far.
  if (context->duration != AV_NOPTS_VALUE && context->duration > o.total_duration_us)
    o.total_duration_us = context->duration;
  // Without copy_ts the absolute seek target is subtracted, so the origin goes even without -ss:
  // with an origin of 1 s, -ss 10 s and no offset, a packet at 11 s comes out at 0. With copy_ts
  // only the user's offset applies.
  input.ts_offset_us = o.input_ts_offset_us - (o.copy_ts ? 0 : timestamp);
  // With copy_ts timestamps keep their absolute values, so the cut point for a seeked input
  // becomes the absolute target as well.
  if (input.discard_before_us != kNoTimestamp && o.copy_ts) input.discard_before_us = timestamp;
  input.ts_scale = o.input_ts_scale;
  input.name = file_name;
  input.context = context;
  files_->inputs.push_back(std::move(input));
  // The index shown in the dump is the new input's position among the inputs.
  if (o.verbose >= 0)
    av::av_dump_format(context, static_cast<int>(files_->inputs.size()) - 1, url.c_str(), 0);
  reset_names();
  return true;
}

namespace {

// A joined output takes its shape from the first input: each default the last opened input
// left (and no option changed since) becomes the first input's again.
void UseFirstInputDefaults(const TInputDefaults& first, const TInputDefaults& last,
                           TOptionState& o) {
  if (first.video && last.video) {
    // A value is replaced only while it still equals what the last input left, so an option given
    // after it survives. With a first input of 1280x720 and a last of 1920x1080, the pending
    // 1920x1080 becomes 1280x720, but an explicit 640x480 stays. Width and height are compared as
    // a pair.
    if (o.frame_width == last.width && o.frame_height == last.height) {
      o.frame_width = first.width;
      o.frame_height = first.height;
    }
    if (o.frame_aspect_ratio == last.aspect) o.frame_aspect_ratio = first.aspect;
    if (o.frame_pix_fmt == last.pix_fmt) o.frame_pix_fmt = first.pix_fmt;
    if (av_cmp_q(o.frame_rate, last.rate) == 0) o.frame_rate = first.rate;
  }
  if (first.audio && last.audio) {
    if (o.audio_channels == last.channels) o.audio_channels = first.channels;
    if (o.audio_sample_rate == last.sample_rate) o.audio_sample_rate = first.sample_rate;
    if (o.audio_sample_fmt == last.sample_fmt) o.audio_sample_fmt = first.sample_fmt;
  }
}

}  // namespace

// Creates an output file and its streams from the pending options and the opened inputs. Returns
// the new number of outputs (1 for the first), or -1 with last_error_ set. A joined output must be
// the only output.
int TCustomFFmpeg::OpenOutputFile(const std::string& file_name, bool join) {
  TOptionState& o = MutableOptions();
  if (files_->joining) {
    last_error_ = "Cannot join more than one output file.";
    return -1;
  }
  // join with a single input makes an ordinary output.
  const bool joining = join && files_->inputs.size() > 1;
  if (joining && !files_->outputs.empty()) {
    // Every input feeds the joined file in turn, so no other output could receive them.
    last_error_ = "Cannot join more than one output file.";
    return -1;
  }
  // The first input's defaults are restored before any stream reads them.
  if (joining)
    UseFirstInputDefaults(files_->inputs.front().defaults, files_->inputs.back().defaults, o);
  if (files_->outputs.size() >= static_cast<size_t>(kMaxOutputFiles)) {
    last_error_ = FormatText("max output files %d reached", kMaxOutputFiles);
    return -1;
  }
  const std::string url = FileNameToURL(file_name);
  const AVOutputFormat* format = nullptr;
  // A format named explicitly wins; otherwise it is guessed from the file name's extension. Either
  // way file_format is consumed.
  if (!o.file_format.empty()) {
    format = av::av_guess_format(o.file_format.c_str(), nullptr, nullptr);
    if (!format) {
      last_error_ = FormatText("Requested output format '%s' is not a suitable output format",
                               o.file_format.c_str());
      o.file_format.clear();
      return -1;
    }
  } else {
    format = av::av_guess_format(nullptr, url.c_str(), nullptr);
    if (!format) {
      last_error_ =
          FormatText("Unable to find a suitable output format for '%s'", file_name.c_str());
      return -1;
    }
  }
  o.file_format.clear();
  AVFormatContext* context = nullptr;
  if (av::avformat_alloc_output_context2(&context, format, nullptr, url.c_str()) < 0 || !context)
    throw FFmpegException("avformat_alloc_context failed");

  // The file is appended before its streams so AddOutputStream can work on it. fail() relies on it
  // being the last entry: it frees its stream settings, closes pb, deletes the file only if it was
  // created here, and pops it.
  files_->outputs.emplace_back();
  TOutputFile& file = files_->outputs.back();
  file.context = context;
  file.name = file_name;
  auto fail = [&](const std::string& text) {
    TOutputFile& last = files_->outputs.back();
    for (TOutputStreamSetup& setup : last.streams) FreeStreamSetup(setup);
    if (last.context->pb) {
      av::avio_closep(&last.context->pb);
      if (last.file_opened) std::remove(last.name.c_str());
    }
    av::avformat_free_context(last.context);
    files_->outputs.pop_back();
    last_error_ = text;
    return -1;
  };

  // A stream kind is wanted when it is copied, when an encoder was named for it, or when the
  // container has a default codec of that kind.
  bool use_video =
      o.video_stream_copy || format->video_codec != AV_CODEC_ID_NONE || !o.video_codec_name.empty();
  bool use_audio =
      o.audio_stream_copy || format->audio_codec != AV_CODEC_ID_NONE || !o.audio_codec_name.empty();
  bool use_subtitle = o.subtitle_stream_copy || format->subtitle_codec != AV_CODEC_ID_NONE ||
                      !o.subtitle_codec_name.empty();
  // wants_audio and takes_* record the wish before the inputs are checked, so they still hold when
  // no input has that kind of stream.
  const bool wants_audio = use_audio;
  file.takes_video = use_video && !o.video_disable;
  file.takes_audio = use_audio && !o.audio_disable;
  // With no inputs opened yet, the wishes stand unchecked.
  if (!files_->inputs.empty()) {
    try {
      use_video = use_video && InputsHave(files_->inputs, AVMEDIA_TYPE_VIDEO, join);
      use_audio = use_audio && InputsHave(files_->inputs, AVMEDIA_TYPE_AUDIO, join);
      use_subtitle = use_subtitle && InputsHave(files_->inputs, AVMEDIA_TYPE_SUBTITLE, join);
    } catch (const FFmpegException& e) {
      return fail(FormatText("check_audio_video_sub_inputs fail: %s", e.what()));
    }
  }
  if (o.video_disable) use_video = false;
  if (o.audio_disable) use_audio = false;
  if (o.subtitle_disable) use_subtitle = false;
  // A container that refuses a picture without sound gets a silent track when no source
  // has sound, unless sound was turned off or the streams are mapped by hand.
  const bool silent_audio = wants_audio && !use_audio && use_video && !o.audio_disable &&
                            !o.audio_stream_copy && o.stream_maps.empty() &&
                            !files_->inputs.empty() && NeedsSoundTrack(format);
  if (silent_audio) use_audio = true;

  // stage is the format string for the error text; each step updates it so the message names the
  // stream kind whose creation threw.
  const char* stage = "new_video_stream fail: %s";
  try {
    if (use_video) NewVideoStream(file);
    stage = "new_audio_stream fail: %s";
    if (use_audio) NewAudioStream(file);
    // The audio stream just added is the last one, because subtitles are only added after this
    // line.
    if (silent_audio) file.streams.back().silent = true;
    stage = "new_subtitle_stream fail: %s";
    if (use_subtitle) NewSubtitleStream(file);
  } catch (const FFmpegException& e) {
    return fail(FormatText(stage, e.what()));
  }

  // Seconds since the epoch, written as UTC in ISO 8601 form with the fraction fixed at zero.
  if (o.rec_timestamp_s != 0) {
    const time_t seconds = static_cast<time_t>(o.rec_timestamp_s);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
    av::av_dict_set(&context->metadata, "creation_time", text, 0);
  }
  // av_dict_set overwrites existing keys, so the entries go in reverse: for a repeated key, the
  // one earlier in o.metadata is set last and stays.
  for (auto it = o.metadata.rbegin(); it != o.metadata.rend(); ++it)
    av::av_dict_set(&context->metadata, it->first.c_str(), it->second.c_str(), 0);
  o.metadata.clear();

  // Muxers with AVFMT_NEEDNUMBER write one file per picture and need a frame-number pattern in the
  // name.
  if ((format->flags & AVFMT_NEEDNUMBER) && !av::av_filename_number_test(url.c_str()))
    return fail(file_name + ": Number syntax expected in filename");
  // file_opened is set only after a successful open, so fail() and CloseAll delete only files
  // created here.
  if (!(format->flags & AVFMT_NOFILE)) {
    const int ret = av::avio_open2(&context->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (ret < 0) return fail(FormatErrorText(file_name, ret));
    file.file_opened = true;
  }
  // The mux delay is given in seconds and stored in AV_TIME_BASE units: 0.7 s becomes 700,000.
  context->max_delay = static_cast<int>(o.mux_delay_s * AV_TIME_BASE);
  context->flags |= AVFMT_FLAG_NONBLOCK;
  // Stream ids requested so far apply only to this file's streams.
  o.stream_id_map.fill(0);

  if (joining) {
    // The inputs play one after the other: the expected length is their sum.
    files_->joining = true;
    // Inputs play one after another, so only positive, known durations are summed: 10 s and 20 s
    // give 30 s, and a 25 s recording time cuts that to 25 s. With no known duration the total is
    // -1.
    int64_t sum = 0;
    for (const TInputFile& input : files_->inputs)
      if (input.context->duration != AV_NOPTS_VALUE && input.context->duration > 0)
        sum += input.context->duration;
    o.total_duration_us = sum > 0 ? sum : -1;
    // A recording time still bounds the joined length.
    if (sum > 0 && o.recording_time_us != kUnlimitedRecordingTime)
      o.total_duration_us = std::min(sum, o.recording_time_us);
  }
  return static_cast<int>(files_->outputs.size());
}

// The new stream's index is its position in the muxer, and that index looks up an id requested
// through stream_id_map. Throws at kMaxStreams. The returned setup is the last entry of
// file.streams.
TOutputStreamSetup& TCustomFFmpeg::AddOutputStream(TOutputFile& file, AVMediaType type) {
  TOptionState& o = MutableOptions();
  const int index = static_cast<int>(file.context->nb_streams);
  if (index >= kMaxStreams) throw FFmpegException("Could not alloc stream");
  AVStream* stream = av::avformat_new_stream(file.context, nullptr);
  if (!stream) throw FFmpegException("Could not alloc stream");
  if (o.stream_id_map[index]) stream->id = o.stream_id_map[index];
  file.streams.emplace_back();
  TOutputStreamSetup& setup = file.streams.back();
  setup.stream = stream;
  setup.type = type;
  stream->codecpar->codec_type = type;
  return setup;
}

namespace {

// codec is null for a copied stream or when no encoder was found; the settings then carry just the
// type and thread count.
AVCodecContext* NewSettings(const AVCodec* codec, AVMediaType type, int threads) {
  AVCodecContext* settings = av::avcodec_alloc_context3(codec);
  if (!settings) throw FFmpegException("av_mallocz fail");
  settings->codec_type = type;
  settings->thread_count = threads;
  return settings;
}

// A named encoder must exist, match the type and pass the strictness check, or this throws.
// Without a name the muxer's default for the file name is used, which can be null when the
// container has no codec of this type.
const AVCodec* EncoderFor(const std::string& name, AVMediaType type, int strict,
                          const AVFormatContext* file) {
  const AVCodec* codec = nullptr;
  std::string error;
  if (!FindCodec(name, type, true, strict, &codec, &error)) throw FFmpegException(error);
  if (codec) return codec;
  const AVCodecID id = av::av_guess_codec(file->oformat, nullptr, file->url, nullptr, type);
  return id == AV_CODEC_ID_NONE ? nullptr : av::avcodec_find_encoder(id);
}

// Bit 1 forces a global header and bit 2 adds local headers; 0 follows the muxer's
// AVFMT_GLOBALHEADER. So 2 alone sets no global header even when the muxer would want one, and 3
// sets both.
void SetGlobalHeaders(AVCodecContext* settings, const AVFormatContext* file, int vglobal) {
  if ((vglobal & 1) || (vglobal == 0 && (file->oformat->flags & AVFMT_GLOBALHEADER)))
    settings->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (vglobal & 2) settings->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
}

}  // namespace

// Adds a video stream to the file from the pending options and then clears the per-stream ones.
// Frame size, rate and aspect stay pending, so later video streams inherit them.
void TCustomFFmpeg::NewVideoStream(TOutputFile& file) {
  TOptionState& o = MutableOptions();
  TOutputStreamSetup& setup = AddOutputStream(file, AVMEDIA_TYPE_VIDEO);
  // The list is cleared after the move so the pending list is surely empty for the next stream.
  setup.bitstream_filters = std::move(o.video_bitstream_filters);
  o.video_bitstream_filters.clear();
  setup.copy = o.video_stream_copy;
  setup.aspect = o.frame_aspect_ratio;
  setup.encoder = setup.copy ? nullptr
                             : EncoderFor(o.video_codec_name, AVMEDIA_TYPE_VIDEO,
                                          StrictnessOf(*this, AVMEDIA_TYPE_VIDEO), file.context);
  // Settings are made even for a copied stream, to carry the codec tag and header flags.
  setup.settings = NewSettings(setup.encoder, AVMEDIA_TYPE_VIDEO, o.thread_count);
  AVCodecContext* c = setup.settings;
  c->codec_tag = o.video_codec_tag;
  SetGlobalHeaders(c, file.context, o.video_global_header);
  if (!setup.copy) {
    ApplyGenericOptions(c, CodecOptionValues(AVMEDIA_TYPE_VIDEO));
    if (setup.encoder) c->codec_id = setup.encoder->id;
    // With no valid pending rate 25/1 is used. Unless fps is forced, the encoder's nearest listed
    // rate replaces it: 24/1 asked of an encoder listing only 25 and 30 gives 25.
    AVRational rate =
        o.frame_rate.num > 0 && o.frame_rate.den > 0 ? o.frame_rate : AVRational{25, 1};
    if (setup.encoder && setup.encoder->supported_framerates && !o.force_fps)
      rate = setup.encoder->supported_framerates[av::av_find_nearest_q_idx(
          rate, setup.encoder->supported_framerates)];
    setup.frame_rate = rate;
    setup.force_fps = o.force_fps;
    // One time base tick per frame: 25/1 gives 1/25.
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    setup.width = o.frame_width;
    setup.height = o.frame_height;
    c->width = o.frame_width;
    c->height = o.frame_height;
    AVPixelFormat pix = o.frame_pix_fmt;
    // A format the encoder does not list is replaced by its first listed one.
    if (setup.encoder && setup.encoder->pix_fmts) {
      bool supported = false;
      for (const AVPixelFormat* p = setup.encoder->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        supported = supported || *p == pix;
      // The JPEG encoders list limited-range YUV but open with it only when non-standard
      // output is allowed; otherwise their first listed format is taken.
      const bool jpeg =
          setup.encoder->id == AV_CODEC_ID_MJPEG || setup.encoder->id == AV_CODEC_ID_LJPEG;
      const bool limited_yuv =
          pix == AV_PIX_FMT_YUV420P || pix == AV_PIX_FMT_YUV422P || pix == AV_PIX_FMT_YUV444P;
      // So yuv420p for MJPEG counts as supported only when strict_std_compliance is negative; at
      // the default 0 the first listed format is taken.
      if (jpeg && limited_yuv) supported = c->strict_std_compliance < 0;
      if (!supported) pix = setup.encoder->pix_fmts[0];
    }
    c->pix_fmt = pix;
    if (o.intra_only) c->gop_size = 0;
    if (o.video_qscale > 0) {
      c->flags |= AV_CODEC_FLAG_QSCALE;
      // The quantiser is scaled to lambda units: qscale 2 gives 2 × FF_QP2LAMBDA.
      c->global_quality = static_cast<int>(FF_QP2LAMBDA * o.video_qscale);
    }
    if (o.intra_matrix) c->intra_matrix = CopyMatrix(*o.intra_matrix);
    if (o.inter_matrix) c->inter_matrix = CopyMatrix(*o.inter_matrix);
    ParseRcOverride(o.video_rc_override, c);
    // With no explicit occupancy the rate control starts three quarters full: a buffer of 4000
    // gives 3000.
    if (!c->rc_initial_buffer_occupancy) c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
    // The option counts bits of DC precision while the codec counts from 8: 8 gives 0, and 10
    // gives 2.
    c->intra_dc_precision = o.intra_dc_precision - 8;
    if (o.do_psnr) c->flags |= AV_CODEC_FLAG_PSNR;
    if (o.do_pass == 1) c->flags |= AV_CODEC_FLAG_PASS1;
    if (o.do_pass == 2) c->flags |= AV_CODEC_FLAG_PASS2;
    setup.crop_top = o.crop_top;
    setup.crop_bottom = o.crop_bottom;
    setup.crop_left = o.crop_left;
    setup.crop_right = o.crop_right;
    setup.filters = o.vfilters;
  }
  if (!o.video_language.empty())
    av::av_dict_set(&setup.stream->metadata, "language", o.video_language.c_str(), 0);
  o.video_language.clear();
  o.video_disable = false;
  o.video_codec_name.clear();
  o.video_stream_copy = false;
  // The pixel format is cleared so the next video stream does not take this one's format unless it
  // is given again or another input is opened.
  o.frame_pix_fmt = AV_PIX_FMT_NONE;
}

void TCustomFFmpeg::NewAudioStream(TOutputFile& file) {
  TOptionState& o = MutableOptions();
  TOutputStreamSetup& setup = AddOutputStream(file, AVMEDIA_TYPE_AUDIO);
  setup.bitstream_filters = std::move(o.audio_bitstream_filters);
  o.audio_bitstream_filters.clear();
  setup.copy = o.audio_stream_copy;
  setup.volume = o.audio_volume;
  setup.encoder = setup.copy ? nullptr
                             : EncoderFor(o.audio_codec_name, AVMEDIA_TYPE_AUDIO,
                                          StrictnessOf(*this, AVMEDIA_TYPE_AUDIO), file.context);
  setup.settings = NewSettings(setup.encoder, AVMEDIA_TYPE_AUDIO, o.thread_count);
  AVCodecContext* c = setup.settings;
  c->codec_tag = o.audio_codec_tag;
  SetGlobalHeaders(c, file.context, 0);
  // Rate and layout are set even for a copied stream; the layout is the default one for the
  // channel count.
  c->sample_rate = o.audio_sample_rate;
  av::av_channel_layout_default(&c->ch_layout, o.audio_channels);
  if (!setup.copy) {
    ApplyGenericOptions(c, CodecOptionValues(AVMEDIA_TYPE_AUDIO));
    if (setup.encoder) c->codec_id = setup.encoder->id;
    // Values at or below kNoAudioQuality mean no quality was asked for.
    if (o.audio_qscale > kNoAudioQuality) {
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = static_cast<int>(FF_QP2LAMBDA * o.audio_qscale);
    }
    AVSampleFormat fmt = o.audio_sample_fmt;
    // A sample format the encoder does not list is replaced by its first listed one.
    if (setup.encoder && setup.encoder->sample_fmts) {
      bool supported = false;
      for (const AVSampleFormat* p = setup.encoder->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
        supported = supported || *p == fmt;
      if (!supported) fmt = setup.encoder->sample_fmts[0];
    }
    c->sample_fmt = fmt;
    // When the rate is not listed, the closest listed one is taken with a warning: 44100 against a
    // list of 48000 and 32000 gives 48000 (3900 off, against 12100).
    if (setup.encoder && setup.encoder->supported_samplerates) {
      int best = 0;
      bool supported = false;
      for (const int* r = setup.encoder->supported_samplerates; *r; ++r) {
        if (*r == c->sample_rate) supported = true;
        if (!best || std::abs(*r - c->sample_rate) < std::abs(best - c->sample_rate)) best = *r;
      }
      if (!supported && best) {
        Log(AV_LOG_WARNING,
            FormatText("Requested sampling rate unsupported using closest supported (%d)", best));
        c->sample_rate = best;
      }
    }
    // An unlisted layout is replaced by the first listed layout with the same channel count. When
    // there is none, the default layout stays as it was.
    if (setup.encoder && setup.encoder->ch_layouts) {
      bool supported = false;
      for (const AVChannelLayout* l = setup.encoder->ch_layouts; l->nb_channels; ++l)
        supported = supported || av::av_channel_layout_compare(l, &c->ch_layout) == 0;
      if (!supported) {
        for (const AVChannelLayout* l = setup.encoder->ch_layouts; l->nb_channels; ++l) {
          if (l->nb_channels == c->ch_layout.nb_channels) {
            av::av_channel_layout_uninit(&c->ch_layout);
            av::av_channel_layout_copy(&c->ch_layout, l);
            break;
          }
        }
      }
    }
    // One tick per sample: 48000 Hz gives 1/48000.
    c->time_base = AVRational{1, c->sample_rate};
  }
  if (!o.audio_language.empty())
    av::av_dict_set(&setup.stream->metadata, "language", o.audio_language.c_str(), 0);
  o.audio_language.clear();
  o.audio_disable = false;
  o.audio_codec_name.clear();
  o.audio_stream_copy = false;
}

// Subtitle streams take only an encoder, a codec tag and a language; their per-stream pending
// options are cleared the same way.
void TCustomFFmpeg::NewSubtitleStream(TOutputFile& file) {
  TOptionState& o = MutableOptions();
  TOutputStreamSetup& setup = AddOutputStream(file, AVMEDIA_TYPE_SUBTITLE);
  setup.bitstream_filters = std::move(o.subtitle_bitstream_filters);
  o.subtitle_bitstream_filters.clear();
  setup.copy = o.subtitle_stream_copy;
  setup.encoder = setup.copy ? nullptr
                             : EncoderFor(o.subtitle_codec_name, AVMEDIA_TYPE_SUBTITLE,
                                          StrictnessOf(*this, AVMEDIA_TYPE_SUBTITLE), file.context);
  setup.settings = NewSettings(setup.encoder, AVMEDIA_TYPE_SUBTITLE, o.thread_count);
  setup.settings->codec_tag = o.subtitle_codec_tag;
  if (setup.encoder) setup.settings->codec_id = setup.encoder->id;
  if (!o.subtitle_language.empty())
    av::av_dict_set(&setup.stream->metadata, "language", o.subtitle_language.c_str(), 0);
  o.subtitle_language.clear();
  o.subtitle_disable = false;
  o.subtitle_codec_name.clear();
  o.subtitle_stream_copy = false;
}

// Adds a stream to the most recently opened output; any type other than video or audio becomes a
// subtitle stream. Throws when no output exists yet.
void TCustomFFmpeg::NewStream(AVMediaType type) {
  if (files_->outputs.empty()) throw FFmpegException("At least one output file must be specified");
  TOutputFile& file = files_->outputs.back();
  if (type == AVMEDIA_TYPE_VIDEO)
    NewVideoStream(file);
  else if (type == AVMEDIA_TYPE_AUDIO)
    NewAudioStream(file);
  else
    NewSubtitleStream(file);
}

int TCustomFFmpeg::OutputFileCount() const {
  return static_cast<int>(files_->outputs.size());
}

int TCustomFFmpeg::InputFileCount() const {
  return static_cast<int>(files_->inputs.size());
}

// Null for an index outside the opened inputs.
const AVFormatContext* TCustomFFmpeg::InputContext(int file_index) const {
  if (file_index < 0 || file_index >= InputFileCount()) return nullptr;
  return files_->inputs[file_index].context;
}

// The rates of every opened input, in input order, as VideoFrameRatesOf reports them for each.
std::vector<AVRational> TCustomFFmpeg::OpenedInputVideoRates() const {
  std::vector<AVRational> rates;
  for (const TInputFile& input : files_->inputs) {
    const std::vector<AVRational> more = VideoFrameRatesOf(input.context);
    rates.insert(rates.end(), more.begin(), more.end());
  }
  return rates;
}

}  // namespace kestrel
