// The start-of-conversion setup, the read loop and the end of a run.
#include "engine/transcode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/audio_trim.h"
#include "engine/engine_log.h"
#include "engine/ffmpeg_exception.h"
#include "engine/new_file.h"
#include "engine/option_values.h"
#include "engine/sound_track.h"
#include "medialib/display_rotation.h"
#include "medialib/library_loader.h"
#include "medialib/media_logger.h"
#include "medialib/pixel_aspect.h"
#include "medialib/text_utils.h"

namespace kestrel {
namespace {

// The time base of the engine's microsecond timestamps. Rescaling against it turns stream ticks
// into microseconds: 90000 ticks in 1/90000 become 1000000.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// Used in every error and log text. A null from the library, for a type it has no name for,
// becomes "unknown", so a %s in FormatText never receives null.
const char* TypeText(AVMediaType type) {
  const char* text = av::av_get_media_type_string(type);
  return text ? text : "unknown";
}

// Frees a packet of its own when the scope ends, also when an error is raised.
struct TOwnedPacket {
  // The destructor frees whatever packet is held, so the packet is released on both the normal
  // path and the throwing path of the functions that wrap a clone or a fresh allocation in it.
  AVPacket* packet;
  ~TOwnedPacket() { av::av_packet_free(&packet); }
};

// Appends 64 KiB chunks until fread returns 0, then sets *ok from the stream's error flag. *ok is
// false only when the file cannot be opened or a read error was flagged. An empty file gives an
// empty string with *ok true.
std::string ReadWholeFile(const std::string& name, bool* ok) {
  std::string data;
  FILE* f = std::fopen(name.c_str(), "rb");
  *ok = f != nullptr;
  if (!f) return data;
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  *ok = !std::ferror(f);
  std::fclose(f);
  return data;
}

}  // namespace

// Holds references to the engine, its options and its files for the whole run, so the engine must
// outlive the transcoder.
TTranscoder::TTranscoder(TCustomFFmpeg& engine)
    : engine_(engine), options_(engine.Options()), files_(*engine.files_) {
  // The three frames and two packets are reused for every decode, turn and read of the run rather
  // than allocated per packet.
  frame_ = av::av_frame_alloc();
  filtered_ = av::av_frame_alloc();
  upright_ = av::av_frame_alloc();
  packet_ = av::av_packet_alloc();
  encoded_ = av::av_packet_alloc();
  // A constructor that throws gets no destructor call, so each buffer that was allocated is freed
  // here before the throw. Freeing one that is still null is harmless.
  if (!frame_ || !filtered_ || !upright_ || !packet_ || !encoded_) {
    av::av_frame_free(&frame_);
    av::av_frame_free(&filtered_);
    av::av_frame_free(&upright_);
    av::av_packet_free(&packet_);
    av::av_packet_free(&encoded_);
    throw FFmpegException("av_mallocz fail");
  }
  // Read once, at construction: the hook state used for the run is the engine's state at that
  // moment.
  hook_active_ = engine.HasHook();
}

TTranscoder::~TTranscoder() {
  // Codecs close first. This also ends the encode stages and audio outputs, and their threads,
  // before the filters, buffers and frames they may use are freed below.
  CloseCodecs();
  for (TOutputStream& ost : outputs_) {
    for (AVBSFContext*& bsf : ost.bitstream_filters) av::av_bsf_free(&bsf);
    if (ost.pass_log) std::fclose(ost.pass_log);
    av::av_free(ost.subtitle_buffer);
  }
  if (vstats_) std::fclose(vstats_);
  av::av_frame_free(&frame_);
  av::av_frame_free(&filtered_);
  av::av_frame_free(&upright_);
  av::av_packet_free(&packet_);
  av::av_packet_free(&encoded_);
}

void TTranscoder::Log(int level, const std::string& text) const {
  EngineLog(&engine_, level, text);
}

bool TTranscoder::BreakRequested() const {
  return engine_.break_.load();
}

void TTranscoder::CheckPause() {
  engine_.WaitWhilePaused();
}

void TTranscoder::Run() {
  PrepareTranscode();
  // The wall clock starts after setup, so opening codecs and writing headers are not counted in
  // the reported frames per second. An exception from any step skips Finish.
  start_wall_ = av::av_gettime_relative();
  last_report_ = start_wall_;
  Loop();
  Finish();
}

// ---- Setup -----------------------------------------------------------------------------

void TTranscoder::PrepareTranscode() {
  // Order matters. Sources must be chosen before any stream can copy or encode from them, and
  // every Prepare* call fills encoder settings that OpenEncoders then needs.
  BuildStreamTables();
  ChooseSources();
  for (TOutputStream& ost : outputs_) {
    // A silent track has no source to copy metadata from; it is only marked for encoding.
    if (ost.setup->silent) {
      ost.encoding = true;
      continue;
    }
    TInputStream& ist = inputs_[ost.source];
    // AV_DICT_DONT_OVERWRITE keeps any value already set on the output stream and fills only the
    // keys it lacks.
    av::av_dict_copy(&ost.stream->metadata, ist.stream->metadata, AV_DICT_DONT_OVERWRITE);
    ost.stream->disposition = ist.stream->disposition;
    if (ost.setup->copy)
      PrepareCopy(ost);
    else
      PrepareEncoding(ost);
  }
  // Encoders open before decoders, and bitstream filters are prepared after the encoders because
  // they take the stream parameters the opened encoders wrote.
  OpenEncoders();
  OpenDecoders();
  for (TOutputStream& ost : outputs_) PrepareBitstreamFilters(ost);
  CopyMetadataAndChapters();
  LogStreamMapping();
  // The header is written after metadata and chapters are in place, since the muxer takes them
  // when it writes the header.
  WriteHeaders();
  // Audio outputs are built after the headers because they take ost.stream->time_base, which
  // avformat_write_header may change.
  for (TOutputStream& ost : outputs_) {
    if (!ost.encoding || ost.setup->type != AVMEDIA_TYPE_AUDIO) continue;
    AudioOutputOptions audio;
    audio.audio_sync_method = options_.audio_sync_method;
    audio.audio_drift_threshold_s = options_.audio_drift_threshold_s;
    audio.verbose = options_.verbose;
    audio.exit_on_error = options_.exit_on_error;
    audio.audio_volume = ost.setup->volume;
    audio.start_time_us = options_.start_time_us;
    // fill_gaps comes from the output container, so muxers that need sound under every picture get
    // continuous audio.
    audio.fill_gaps = NeedsSoundUnderEveryPicture(files_.outputs[ost.file].context->oformat);
    audio.own_thread = EncodeStagesWanted();
    // Lets the audio output block while the engine is paused, including on its own thread.
    audio.hold = [this] { engine_.WaitWhilePaused(); };
    // outputs_ is not resized after BuildStreamTables, so this pointer to the element stays valid
    // for the callback's lifetime.
    TOutputStream* target = &ost;
    ost.audio = std::make_unique<AudioOutput>(
        ost.encoder, ost.stream->time_base, ost.index, audio,
        [this, target](AVPacket& packet) {
          audio_bytes_ += packet.size;
          WritePacket(*target, &packet);
        },
        [this](TLogLevel level, const std::string& text) {
          EngineLog(&engine_, LibraryLevelOf(level), text);
        });
  }
  // The statistics file's times follow the pictures handed to the encoder: it keeps the
  // encoder in step with them.
  if (options_.vstats_filename.empty()) StartEncodeStages();
}

// Flattens every input's streams into inputs_. file_streams_[f][i] holds the inputs_ index of
// stream i of input f: two inputs with 2 and 3 streams give {{0,1},{2,3,4}}. Each output stream
// gets a global_index counted across all output files.
void TTranscoder::BuildStreamTables() {
  for (size_t f = 0; f < files_.inputs.size(); ++f) {
    AVFormatContext* context = files_.inputs[f].context;
    file_streams_.emplace_back();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      TInputStream ist;
      ist.file = static_cast<int>(f);
      ist.index = static_cast<int>(i);
      ist.stream = context->streams[i];
      // Each stream's own wall-clock start, against which rate emulation compares that stream's
      // timestamps.
      ist.start_wall = av::av_gettime_relative();
      if (ist.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        ist.rotation = UprightRotation(ist.stream);
      file_streams_.back().push_back(static_cast<int>(inputs_.size()));
      inputs_.push_back(std::move(ist));
    }
  }
  // One end-of-file flag and one no-packet flag per input, indexed like files_.inputs.
  file_eof_.assign(files_.inputs.size(), false);
  no_packet_.assign(files_.inputs.size(), false);
  int global = 0;
  for (size_t f = 0; f < files_.outputs.size(); ++f) {
    TOutputFile& file = files_.outputs[f];
    // An output file with no stream cannot be written. Its format is dumped to the log first, and
    // MissingKind says which kind of stream the sources lack.
    if (file.streams.empty()) {
      av::av_dump_format(file.context, static_cast<int>(f), file.context->url, 1);
      throw FFmpegSourceException(FormatText("Output file #%d does not contain any stream", int(f)),
                                  MissingKind(file));
    }
    for (size_t s = 0; s < file.streams.size(); ++s) {
      TOutputStream ost;
      ost.file = static_cast<int>(f);
      ost.index = static_cast<int>(s);
      ost.global_index = global++;
      // The setup lives in TOutputFile::streams. The encoder settings context is taken from it,
      // and the stream record only refers to it.
      ost.setup = &file.streams[s];
      ost.stream = file.streams[s].stream;
      ost.encoder = file.streams[s].settings;
      outputs_.push_back(std::move(ost));
    }
  }
}

void TTranscoder::ChooseSources() {
  // Explicit maps replace automatic choice. There must be exactly one map per output stream,
  // matched by position across all output files.
  const std::vector<TStreamMap>& maps = options_.stream_maps;
  if (!maps.empty() && maps.size() != outputs_.size())
    throw FFmpegException("Number of stream maps must match number of output streams");
  // Turns a (file, stream) pair into an inputs_ index, or -1 when either number is out of range.
  auto find = [this](int file, int stream) -> int {
    if (file < 0 || file >= static_cast<int>(file_streams_.size())) return -1;
    if (stream < 0 || stream >= static_cast<int>(file_streams_[file].size())) return -1;
    return file_streams_[file][stream];
  };
  for (size_t k = 0; k < outputs_.size(); ++k) {
    TOutputStream& ost = outputs_[k];
    const AVMediaType type = ost.setup->type;
    if (ost.setup->silent) {
      // A silent track reads nothing, so it has neither a source nor a sync stream.
      ost.source = ost.sync_source = kNoSource;
      continue;
    }
    if (!maps.empty()) {
      const TStreamMap& map = maps[k];
      const int source = find(map.file_index, map.stream_index);
      if (source < 0)
        throw FFmpegException(
            FormatText("Could not find input stream #%d.%d", map.file_index, map.stream_index));
      const int sync = find(map.sync_file_index, map.sync_stream_index);
      if (sync < 0)
        throw FFmpegException(FormatText("Could not find sync stream #%d.%d", map.sync_file_index,
                                         map.sync_stream_index));
      // A mapped stream must carry the same media type as the output stream it feeds.
      const AVMediaType in_type = inputs_[source].stream->codecpar->codec_type;
      if (in_type != type)
        throw FFmpegException(
            FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.file_index,
                       map.stream_index, TypeText(in_type), ost.file, ost.index, TypeText(type)));
      ost.source = source;
      ost.sync_source = sync;
    } else {
      // The best unused stream of that kind: the libraries' choice within each file.
      int chosen = -1;
      // Files are tried in order, and the search stops at the first file that yields a stream.
      // When joining, only the input whose index equals the output's file index is searched.
      for (size_t f = 0; f < files_.inputs.size() && chosen < 0; ++f) {
        if (files_.joining && static_cast<int>(f) != ost.file) continue;
        const int best =
            av::av_find_best_stream(files_.inputs[f].context, type, -1, -1, nullptr, 0);
        // The library's best stream counts only when no earlier output has taken it. Otherwise the
        // first unused, non-discarded stream of the type in that file is chosen.
        if (best >= 0 && !inputs_[file_streams_[f][best]].used) chosen = file_streams_[f][best];
        for (int i : file_streams_[f]) {
          if (chosen >= 0) break;
          const TInputStream& ist = inputs_[i];
          if (!ist.used && ist.stream->codecpar->codec_type == type &&
              ist.stream->discard != AVDISCARD_ALL)
            chosen = i;
        }
      }
      // Last resort, skipped for a chosen program or a join: a stream of the type that is not
      // discarded, even one already used. The loop keeps the last match, so the highest-numbered
      // stream of the type wins.
      if (chosen < 0 && !options_.program_id && !files_.joining) {
        for (size_t i = 0; i < inputs_.size(); ++i)
          if (inputs_[i].stream->codecpar->codec_type == type &&
              inputs_[i].stream->discard != AVDISCARD_ALL)
            chosen = static_cast<int>(i);
      }
      if (chosen < 0) {
        av::av_dump_format(files_.outputs[ost.file].context, ost.file,
                           files_.outputs[ost.file].context->url, 1);
        throw FFmpegException(
            FormatText("Could not find input stream matching output stream #%d.%d (%s)", ost.file,
                       ost.index, TypeText(type)));
      }
      ost.source = chosen;
      ost.sync_source = chosen;
    }
    // Marking the source used makes later outputs of the same kind pick other streams.
    inputs_[ost.source].used = true;
    if (!files_.joining) continue;
    // join_sources[f] is the inputs_ index feeding this output while input f is read. Input 0 uses
    // the source chosen above, and each later input is searched with the first source's index
    // within its file as the preferred index.
    ost.join_sources.assign(files_.inputs.size(), -1);
    ost.join_sources[0] = ost.source;
    for (size_t f = 1; f < files_.inputs.size(); ++f) {
      const int source = JoinedSource(ost, static_cast<int>(f), inputs_[ost.source].index);
      if (source < 0)
        throw FFmpegException(
            FormatText("Could not find input stream matching output stream #%d.%d (%s)", ost.file,
                       ost.index, TypeText(type)));
      inputs_[source].used = true;
      ost.join_sources[f] = source;
    }
  }
}

// The stream of input `file` that continues `ost` when joining: the one at the index the
// first input used when it has the same kind, else the libraries' best of that kind, else
// any unused one of that kind; -1 when the file has none.
int TTranscoder::JoinedSource(const TOutputStream& ost, int file, int first_choice) const {
  const AVMediaType type = ost.setup->type;
  const std::vector<int>& streams = file_streams_[file];
  auto usable = [&](int i) {
    const TInputStream& ist = inputs_[i];
    return !ist.used && ist.stream->codecpar->codec_type == type &&
           ist.stream->discard != AVDISCARD_ALL;
  };
  // The index carried over from the first input is used only if it exists in this file and is a
  // usable stream of the type.
  if (first_choice >= 0 && first_choice < static_cast<int>(streams.size()) &&
      usable(streams[first_choice]))
    return streams[first_choice];
  const int best = av::av_find_best_stream(files_.inputs[file].context, type, -1, -1, nullptr, 0);
  if (best >= 0 && best < static_cast<int>(streams.size()) && usable(streams[best]))
    return streams[best];
  for (int i : streams)
    if (usable(i)) return i;
  return -1;
}

void TTranscoder::PrepareCopy(TOutputStream& ost) {
  TInputStream& ist = inputs_[ost.source];
  const AVCodecParameters* in = ist.stream->codecpar;
  AVCodecParameters* out = ost.stream->codecpar;
  const AVMediaType type = ost.setup->type;
  // A copied stream is never decoded, so anything that needs decoded frames (hooks, picture
  // previews, volume) is refused before any parameter is copied.
  if (type == AVMEDIA_TYPE_VIDEO) {
    if (engine_.HasHook())
      throw FFmpegException(
          "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
    if (options_.using_vhook)
      throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
    if (engine_.PreviewFlags() & kPreviewBitmap)
      throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
  } else if (type == AVMEDIA_TYPE_AUDIO) {
    if (ost.setup->volume != 256)
      throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
  } else if (type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_DATA) {
    throw FFmpegException("invalid codec_type of output stream");
  }
  // Refuses extradata sizes close to INT32_MAX before avcodec_parameters_copy allocates its padded
  // copy.
  if (in->extradata_size >= INT32_MAX - 8)
    throw FFmpegException("icodec.extradata_size is invalid (too large)");
  const int ret = av::avcodec_parameters_copy(out, in);
  if (ret < 0) throw FFmpegException(FormatErrorText("avcodec_parameters_copy", ret));
  // Keep the tag only when the output format knows it for this codec.
  const AVOutputFormat* format = files_.outputs[ost.file].context->oformat;
  // The input tag is kept when the format has no tag table, when the table maps the tag back to
  // the same codec, or when the table has no tag for that codec at all. Otherwise the tag is set
  // to 0 so the muxer picks its own.
  unsigned tag = 0;
  if (!format->codec_tag || av::av_codec_get_id(format->codec_tag, in->codec_tag) == in->codec_id ||
      !av::av_codec_get_tag2(format->codec_tag, in->codec_id, &tag))
    out->codec_tag = in->codec_tag;
  else
    out->codec_tag = 0;
  if (type == AVMEDIA_TYPE_AUDIO && in->block_align == 1 && in->codec_id == AV_CODEC_ID_MP3)
    out->block_align = 0;
  if (type == AVMEDIA_TYPE_AUDIO && in->codec_id == AV_CODEC_ID_AC3) out->block_align = 0;
  // When an aspect was asked for on the output and the frame aspect option is set, the copied
  // stream takes the input's sample aspect ratio unchanged.
  if (type == AVMEDIA_TYPE_VIDEO && ost.setup->aspect > 0 && options_.frame_aspect_ratio > 0)
    ost.stream->sample_aspect_ratio = in->sample_aspect_ratio;
  // Copied pictures are not turned: the copy keeps the turn its player must make.
  size_t matrix_size = 0;
  // The display matrix side data is duplicated byte for byte onto the output stream. Allocation
  // failure throws.
  if (const uint8_t* matrix =
          av::av_stream_get_side_data(ist.stream, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size)) {
    uint8_t* copy = av::av_stream_new_side_data(ost.stream, AV_PKT_DATA_DISPLAYMATRIX, matrix_size);
    if (!copy) throw FFmpegException("av_mallocz fail");
    std::copy(matrix, matrix + matrix_size, copy);
  }
  // The copy starts in the input's time base and frame rates. The muxer may still change the time
  // base when the header is written, and CopyPacket rescales to whatever the stream holds then.
  ost.stream->time_base = ist.stream->time_base;
  ost.stream->avg_frame_rate = ist.stream->avg_frame_rate;
  ost.stream->r_frame_rate = ist.stream->r_frame_rate;
}

void TTranscoder::PrepareEncoding(TOutputStream& ost) {
  TInputStream& ist = inputs_[ost.source];
  const AVCodecParameters* in = ist.stream->codecpar;
  TOutputStreamSetup& setup = *ost.setup;
  // The source, and for a join every joined source, is marked for decoding, so OpenDecoders opens
  // a decoder for each.
  ost.encoding = true;
  ist.decoding = true;
  for (int source : ost.join_sources) inputs_[source].decoding = true;
  switch (setup.type) {
    case AVMEDIA_TYPE_AUDIO:
      break;
    case AVMEDIA_TYPE_VIDEO: {
      AVCodecContext* c = ost.encoder;
      if (c->pix_fmt == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
      int width = 0, height = 0;
      AVRational source_sar{0, 1};
      // The stream's size and pixel aspect as they are once turned upright by ist.rotation, since
      // the graph receives pictures already turned.
      UprightPicture(ist, width, height, source_sar);
      // Reading the file found no picture it could decode to learn the size from.
      if (width <= 0 || height <= 0)
        throw FFmpegSourceException("The source's pictures have no size",
                                    TSourceFailure::kNothingDecodable);
      // With no size asked for, the output takes the upright source size less the crop: 720x576
      // with crop_top 8 and crop_bottom 8 gives 720x560.
      if (setup.width <= 0 || setup.height <= 0) {
        setup.width = width - setup.crop_left - setup.crop_right;
        setup.height = height - setup.crop_top - setup.crop_bottom;
      }
      // The encoder's size is read back from the graph, because the user's filter text may change
      // the size the crop and scale would give.
      PrepareVideoGraph(ost, width, height, static_cast<AVPixelFormat>(in->format), source_sar);
      c->width = ost.graph->Width();
      c->height = ost.graph->Height();
      // "aspect" is the display aspect of the picture at the size it is scaled to, before
      // the filter text (whose padding keeps the pixels' shape): letterboxing into a DVD
      // frame keeps the frame's 4:3 or 16:9.
      AVRational sar{0, 1};
      // The setup asks for a display aspect, and the sample aspect is that times height over
      // width, reduced to terms of at most 255. For 16:9 at 720x576: 1.7778*576/720 = 1.4222,
      // llround gives 14222/10000, and av_reduce gives 64/45. Without an aspect the graph's aspect
      // is used only when user filters exist; otherwise 0/1 means unknown.
      if (setup.aspect > 0)
        av::av_reduce(&sar.num, &sar.den,
                      std::llround(setup.aspect * setup.height / setup.width * 10000), 10000, 255);
      else if (!setup.filters.empty())
        sar = ost.graph->SampleAspect();
      c->sample_aspect_ratio = sar;
      ost.stream->sample_aspect_ratio = sar;
      ost.stream->avg_frame_rate = setup.frame_rate;
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      // Subtitle timestamps are handled in microseconds, and HandleSubtitle passes pts in that
      // unit to the encoder.
      ost.encoder->time_base = kMicroseconds;
      break;
    default:
      throw FFmpegException("invalid codec_type of output stream");
  }
  // Either two-pass flag needs a statistics file: written in the first pass, read in the second.
  if (ost.encoder->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)) OpenPassLog(ost);
}

void TTranscoder::PrepareVideoGraph(TOutputStream& ost, int width, int height, AVPixelFormat format,
                                    AVRational sar) {
  TVideoGraphShape shape;
  shape.in_width = width;
  shape.in_height = height;
  shape.in_format = format == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : format;
  shape.in_sar = sar;
  shape.frame_rate = ost.setup->frame_rate;
  shape.crop_top = ost.setup->crop_top;
  shape.crop_bottom = ost.setup->crop_bottom;
  shape.crop_left = ost.setup->crop_left;
  shape.crop_right = ost.setup->crop_right;
  shape.out_width = ost.setup->width;
  shape.out_height = ost.setup->height;
  shape.out_format = ost.encoder->pix_fmt;
  shape.user_filters = ost.setup->filters;
  shape.deinterlace = options_.do_deinterlace;
  shape.sws_flags = options_.sws_flags;
  ost.graph = std::make_unique<TVideoFilterGraph>(shape);
}

void TTranscoder::OpenPassLog(TOutputStream& ost) {
  // The name is "<prefix>-<global stream index>.log", for example "ffmpeg2pass-0.log" for the
  // first output stream, cut to 1023 characters.
  const std::string prefix =
      options_.pass_log_file.empty() ? "ffmpeg2pass" : options_.pass_log_file;
  std::string name = FormatText("%s-%d.log", prefix.c_str(), ost.global_index);
  if (name.size() > 1023) name.resize(1023);
  if (ost.encoder->flags & AV_CODEC_FLAG_PASS1) {
    ost.pass_log = CreateNewFile(name, "pass-1 log file");
    return;
  }
  // Second pass: the whole log is read, and any failure to open or read it throws before encoding
  // starts.
  bool ok = false;
  const std::string data = ReadWholeFile(name, &ok);
  if (!ok)
    throw FFmpegException(FormatText(
        "Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
  // The statistics are placed in an av_malloc buffer with a terminating zero, because stats_in
  // belongs to the codec context and is released with av_freep in CloseCodecs. Any previous
  // stats_in is freed first.
  char* copy = static_cast<char*>(av::av_malloc(data.size() + 1));
  if (!copy)
    throw FFmpegException(FormatText(
        "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
        name.c_str()));
  std::copy(data.begin(), data.end(), copy);
  copy[data.size()] = 0;
  av::av_freep(&ost.encoder->stats_in);
  ost.encoder->stats_in = copy;
}

void TTranscoder::OpenEncoders() {
  for (TOutputStream& ost : outputs_) {
    if (!ost.encoding) continue;
    // When joining, only the first output file is written (headers, trailers and mapping stop
    // after it), so only its encoders are opened.
    if (files_.joining && ost.file != 0) continue;
    AVCodecContext* c = ost.encoder;
    // An encoder named in the setup takes precedence over the default encoder for the context's
    // codec id.
    const AVCodec* codec =
        ost.setup->encoder ? ost.setup->encoder : av::avcodec_find_encoder(c->codec_id);
    const char* type = TypeText(ost.setup->type);
    if (!codec) {
      const std::string text =
          FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)", c->codec_id,
                     ost.file, ost.index, type);
      // The stream mapping is logged before the error so the log shows which stream failed.
      LogStreamMapping();
      Log(AV_LOG_ERROR, text);
      throw FFmpegException(text);
    }
    // A subtitle encoder takes its canvas size from the source stream.
    if (ost.setup->type == AVMEDIA_TYPE_SUBTITLE) {
      const AVCodecParameters* in = inputs_[ost.source].stream->codecpar;
      c->width = in->width;
      c->height = in->height;
    }
    // Errors from opening, and from every later call on this codec, go to the current run's tap.
    // CloseCodecs detaches it again.
    RouteCodecErrors(c, CurrentLibraryErrorTap());
    int ret = 0;
    {
      // The same CodecLock guards the closing of codecs in CloseCodecs.
      std::lock_guard<std::mutex> lock(CodecLock());
      ret = av::avcodec_open2(c, codec, nullptr);
    }
    if (ret < 0) {
      const std::string text = FormatText(
          "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters "
          "such as bit_rate, rate, width or height. Please check error log message to find out "
          "more detail information.",
          ost.file, ost.index, type);
      LogStreamMapping();
      Log(AV_LOG_ERROR, text);
      throw FFmpegException(text);
    }
    // Set only after a successful open, so CloseCodecs closes only encoders that opened.
    ost.encoder_open = true;
    // The stream takes the opened encoder's parameters, including any extradata, and its time
    // base. The extradata bytes are counted as global headers in the final report.
    ret = av::avcodec_parameters_from_context(ost.stream->codecpar, c);
    if (ret < 0) throw FFmpegException(FormatErrorText("avcodec_parameters_from_context", ret));
    ost.stream->time_base = c->time_base;
    header_bytes_ += c->extradata_size;
  }
}

void TTranscoder::OpenDecoders() {
  for (TInputStream& ist : inputs_) {
    if (!ist.decoding) continue;
    const AVCodecParameters* par = ist.stream->codecpar;
    // A decoder chosen by name for this stream is used if set; otherwise the default decoder for
    // the stream's codec id.
    const AVCodec* codec = files_.inputs[ist.file].decoders[ist.index];
    if (!codec) codec = av::avcodec_find_decoder(par->codec_id);
    const char* type = TypeText(par->codec_type);
    if (!codec)
      throw FFmpegException(
          FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)", par->codec_id,
                     ist.file, ist.index, type));
    ist.decoder = av::avcodec_alloc_context3(codec);
    if (!ist.decoder) throw FFmpegException("av_mallocz fail");
    av::avcodec_parameters_to_context(ist.decoder, par);
    // pkt_timebase tells the decoder the time base of the packets it receives, which is the
    // stream's.
    ist.decoder->pkt_timebase = ist.stream->time_base;
    ist.decoder->thread_count = options_.thread_count;
    RouteCodecErrors(ist.decoder, CurrentLibraryErrorTap());
    int ret = 0;
    {
      std::lock_guard<std::mutex> lock(CodecLock());
      ret = av::avcodec_open2(ist.decoder, codec, nullptr);
    }
    if (ret < 0)
      throw FFmpegException(FormatText("Error while opening decoder for input stream #%d.%d (%s)",
                                       ist.file, ist.index, type));
  }
  // Every stream starts its clock here, decoded or not. Video with a decoder delay starts early by
  // that many frames: video_delay 2 at 25/1 gives -llround(2*1e6/25) = -80000 µs.
  for (TInputStream& ist : inputs_) {
    const AVRational rate = ist.stream->avg_frame_rate;
    ist.pts = 0;
    if (ist.stream->codecpar->video_delay && rate.num > 0)
      ist.pts = -std::llround(ist.stream->codecpar->video_delay * 1e6 * rate.den / rate.num);
    // next_pts stays unset until the first OutputPacket call, which seeds it from pts.
    ist.next_pts = kNoTimestamp;
  }
}

// Builds the chain in order. Each filter's input parameters are the previous filter's output, or
// the stream's for the first, and every filter gets the stream's time base.
void TTranscoder::PrepareBitstreamFilters(TOutputStream& ost) {
  for (const TBitstreamFilterSpec& wanted : ost.setup->bitstream_filters) {
    const AVBitStreamFilter* filter = av::av_bsf_get_by_name(wanted.name.c_str());
    if (!filter) throw FFmpegException("Unknown bitstream filter " + wanted.name);
    AVBSFContext* bsf = nullptr;
    int ret = av::av_bsf_alloc(filter, &bsf);
    if (ret < 0) throw FFmpegException(FormatErrorText(wanted.name, ret));
    ost.bitstream_filters.push_back(bsf);
    const AVCodecParameters* in =
        ost.bitstream_filters.size() > 1
            ? ost.bitstream_filters[ost.bitstream_filters.size() - 2]->par_out
            : ost.stream->codecpar;
    av::avcodec_parameters_copy(bsf->par_in, in);
    bsf->time_base_in = ost.stream->time_base;
    if (!wanted.args.empty()) {
      AVDictionary* dict = nullptr;
      // Arguments use "name=value" pairs separated by ':'.
      av::av_dict_parse_string(&dict, wanted.args.c_str(), "=", ":", 0);
      av::av_opt_set_dict2(bsf, &dict, AV_OPT_SEARCH_CHILDREN);
      av::av_dict_free(&dict);
    }
    ret = av::av_bsf_init(bsf);
    if (ret < 0) throw FFmpegException(FormatErrorText(wanted.name, ret));
  }
  // The stream takes the last filter's output parameters before the header is written, so the
  // muxer sees the stream as filtered.
  if (!ost.bitstream_filters.empty())
    av::avcodec_parameters_copy(ost.stream->codecpar, ost.bitstream_filters.back()->par_out);
}

void TTranscoder::CopyMetadataAndChapters() {
  // Each metadata map copies one input file's metadata into one output file, keeping keys the
  // output already has. An index out of range on either side throws.
  for (const TMetaDataMap& map : options_.meta_data_maps) {
    if (map.out_file < 0 || map.out_file >= static_cast<int>(files_.outputs.size()))
      throw FFmpegException(FormatText("Invalid output file index %d map_meta_data(%d,%d)",
                                       map.out_file, map.out_file, map.in_file));
    if (map.in_file < 0 || map.in_file >= static_cast<int>(files_.inputs.size()))
      throw FFmpegException(FormatText("Invalid input file index %d map_meta_data(%d,%d)",
                                       map.in_file, map.out_file, map.in_file));
    av::av_dict_copy(&files_.outputs[map.out_file].context->metadata,
                     files_.inputs[map.in_file].context->metadata, AV_DICT_DONT_OVERWRITE);
  }
  // Every input's chapters go to every output. Times are shifted by the start cut less the input's
  // offset and clipped to the recording time. With a 0–60 s chapter in 1/1000, a 10 s start, no
  // offset and a 30 s recording: off=10000, rt=30000, start=max(0,-10000)=0,
  // end=min(30000,50000)=30000.
  for (size_t in = 0; in < files_.inputs.size(); ++in) {
    // The chapters of later joined inputs would need times known only while converting.
    if (files_.joining && in > 0) break;
    const TInputFile& input = files_.inputs[in];
    for (TOutputFile& output : files_.outputs) {
      AVFormatContext* oc = output.context;
      for (unsigned k = 0; k < input.context->nb_chapters; ++k) {
        const AVChapter* in = input.context->chapters[k];
        const int64_t off = av::av_rescale_q(options_.start_time_us - input.ts_offset_us,
                                             kMicroseconds, in->time_base);
        const int64_t rt =
            options_.recording_time_us == kUnlimitedRecordingTime
                ? INT64_MAX
                : av::av_rescale_q(options_.recording_time_us, kMicroseconds, in->time_base);
        // A chapter that ends before the start is skipped.
        if (in->end < off) continue;
        // The loop stops at the first chapter that starts past the recording window.
        if (rt != INT64_MAX && in->start > rt + off) break;
        auto* chapter = static_cast<AVChapter*>(av::av_mallocz(sizeof(AVChapter)));
        if (!chapter) throw FFmpegException("av_realloc fail");
        chapter->id = in->id;
        chapter->time_base = in->time_base;
        chapter->start = std::max<int64_t>(0, in->start - off);
        chapter->end = std::min(rt, in->end - off);
        av::av_dict_copy(&chapter->metadata, in->metadata, 0);
        // The array grows by one per chapter. If growing fails, the new chapter and its metadata
        // are freed before the throw; on success the output context holds the chapter.
        void* grown = av::av_realloc(oc->chapters, sizeof(AVChapter*) * (oc->nb_chapters + 1));
        if (!grown) {
          av::av_dict_free(&chapter->metadata);
          av::av_free(chapter);
          throw FFmpegException("av_realloc fail");
        }
        oc->chapters = static_cast<AVChapter**>(grown);
        oc->chapters[oc->nb_chapters++] = chapter;
      }
    }
  }
}

void TTranscoder::LogStreamMapping() {
  for (size_t f = 0; f < files_.outputs.size(); ++f) {
    if (files_.joining && f > 0) break;
    // Only the first output is dumped when joining, matching the single file that is written.
    av::av_dump_format(files_.outputs[f].context, static_cast<int>(f),
                       files_.outputs[f].context->url, 1);
  }
  if (options_.verbose < 0) return;
  Log(AV_LOG_INFO, "Stream mapping:");
  for (const TOutputStream& ost : outputs_) {
    if (ost.setup->silent) {
      // For a join the output file is always shown as #0, since every output stream belongs to the
      // one written file.
      Log(AV_LOG_INFO, FormatText("  Silence -> #%d.%d (%s)", files_.joining ? 0 : ost.file,
                                  ost.index, TypeText(ost.setup->type)));
      continue;
    }
    const TInputStream& src = inputs_[ost.source];
    std::string line =
        FormatText("  Stream #%d.%d -> #%d.%d (%s)", src.file, src.index,
                   files_.joining ? 0 : ost.file, ost.index, TypeText(ost.setup->type));
    // The sync stream is shown only when a map gave one that differs from the source.
    if (ost.sync_source != ost.source) {
      const TInputStream& sync = inputs_[ost.sync_source];
      line += FormatText(" [sync #%d.%d (%s)]", sync.file, sync.index,
                         TypeText(sync.stream->codecpar->codec_type));
    }
    Log(AV_LOG_INFO, line);
  }
}

void TTranscoder::WriteHeaders() {
  for (size_t f = 0; f < files_.outputs.size(); ++f) {
    if (files_.joining && f > 0) break;
    AVFormatContext* oc = files_.outputs[f].context;
    // Each header starts from the engine's format options. Preload is added in microseconds (0.5 s
    // gives 500000), and the loop count is added when one was set.
    AVDictionary* options = TGenericOptions::ToDictionary(engine_.FormatOptionValues());
    if (options_.mux_preload_s > 0)
      av::av_dict_set_int(&options, "preload",
                          static_cast<int64_t>(options_.mux_preload_s * AV_TIME_BASE), 0);
    // The output loop count is the muxer's (animated GIF, APNG).
    if (options_.loop_output != kNoOutputLoop)
      av::av_dict_set_int(&options, "loop", options_.loop_output, 0);
    const int ret = av::avformat_write_header(oc, &options);
    // avformat_write_header takes out the options the muxer used. A "loop" entry still present
    // after success means this muxer ignored it, which is reported as a warning.
    const bool loop_unused = ret >= 0 && av::av_dict_get(options, "loop", nullptr, 0);
    av::av_dict_free(&options);
    if (loop_unused)
      Log(AV_LOG_WARNING,
          FormatText("-loop_output has no effect on this output (%s)", oc->oformat->name));
    // Recorded before the throw, so TEngineFiles::CloseAll can remove a file whose header the
    // muxer refused.
    files_.outputs[f].header_failed = ret < 0;
    if (ret < 0)
      throw FFmpegException(FormatText(
          "Could not write header for output file #%d (incorrect codec parameters ?)", int(f)));
  }
}

// ---- Loop ------------------------------------------------------------------------------

int TTranscoder::ChooseJoinedInput() {
  // When joining, reading stays on join_input_ until it ends. -1 means every stream is past its
  // recording time, or some output reached its frame limit.
  bool recording = false;
  for (const TOutputStream& ost : outputs_) {
    const AVMediaType type = ost.setup->type;
    const int limit = type == AVMEDIA_TYPE_VIDEO   ? options_.max_video_frames
                      : type == AVMEDIA_TYPE_AUDIO ? options_.max_audio_frames
                                                   : options_.max_data_frames;
    if (ost.setup->silent) continue;
    if (ost.frames >= limit) return -1;
    recording = recording || !inputs_[ost.source].past_recording;
  }
  if (!recording) return -1;
  // After an EAGAIN from the current input, the flag is cleared and the thread sleeps 10 ms before
  // that same input is tried again.
  if (no_packet_[join_input_]) {
    no_packet_[join_input_] = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return join_input_;
}

bool TTranscoder::NextJoinedInput() {
  // Drains the finished input's decoders, which also drains the filter graphs they feed.
  const int done = join_input_;
  for (int i : file_streams_[done]) {
    TInputStream& ist = inputs_[i];
    if (ist.decoding && !ist.flushed) OutputPacket(ist, nullptr);
  }
  // The join ends after the last input, or early when a stop was requested.
  if (done + 1 >= static_cast<int>(files_.inputs.size()) || BreakRequested()) return false;
  // The next input starts where the longest stream of this one ended.
  double t = 0;
  // The next input starts where the longest output stream ended: a stream that ended at 12.48 s
  // gives an offset of 12480000 µs, added to the input's offset and to any discard point from an
  // input seek.
  for (const TOutputStream& ost : outputs_) t = std::max({t, ost.out_time_s, ost.end_time_s});
  join_input_ = done + 1;
  TInputFile& next = files_.inputs[join_input_];
  const int64_t offset = std::llround(t * AV_TIME_BASE);
  next.ts_offset_us += offset;
  if (next.discard_before_us != kNoTimestamp) next.discard_before_us += offset;
  for (TOutputStream& ost : outputs_) {
    if (ost.setup->silent) continue;
    // Every non-silent output switches to the stream of the next input chosen by ChooseSources.
    ost.source = ost.sync_source = ost.join_sources[join_input_];
    if (!ost.encoding || ost.setup->type != AVMEDIA_TYPE_VIDEO) continue;
    // The drained graph takes no more pictures: a new one for the next input's pictures.
    // A size not known before decoding keeps the last one; the first picture corrects it.
    const TInputStream& source = inputs_[ost.source];
    const TVideoGraphShape& shape = ost.graph->Shape();
    int width = 0, height = 0;
    AVRational sar{0, 1};
    UprightPicture(source, width, height, sar);
    const bool sized = width > 0 && height > 0;
    RebuildVideoGraph(ost, sized ? width : shape.in_width, sized ? height : shape.in_height,
                      static_cast<AVPixelFormat>(source.stream->codecpar->format), sar);
  }
  return true;
}

// Picks the file whose stream is furthest behind, measured by output time, or by input pts when
// input_sync is set. The strict '<' lets ties go to the earlier output stream. With video written
// to 3.2 s and audio to 2.9 s, the audio's file is read next.
int TTranscoder::ChooseInput() {
  if (files_.joining) return ChooseJoinedInput();
  double best_out = 1e100, best_in = 1e100;
  int chosen = -1;
  for (const TOutputStream& ost : outputs_) {
    if (ost.setup->silent) continue;  // follows the pictures, reads nothing
    const TInputStream& ist = inputs_[ost.source];
    const AVMediaType type = ost.setup->type;
    const int limit = type == AVMEDIA_TYPE_VIDEO   ? options_.max_video_frames
                      : type == AVMEDIA_TYPE_AUDIO ? options_.max_audio_frames
                                                   : options_.max_data_frames;
    // Any output at its frame limit for its type ends the whole run.
    if (ost.frames >= limit) return -1;
    // A stream past its recording time, at end of file, or whose file gave EAGAIN is not a
    // candidate.
    if (ist.past_recording || no_packet_[ist.file] || file_eof_[ist.file]) continue;
    const double in_time = static_cast<double>(ist.pts);
    if (options_.input_sync ? in_time < best_in : ost.out_time_s < best_out) {
      best_in = in_time;
      best_out = ost.out_time_s;
      chosen = ist.file;
    }
  }
  return chosen;
}

void TTranscoder::Loop() {
  // The stop request is checked both before and after the pause wait, so a stop made during a
  // pause ends the loop without reading another packet.
  while (!BreakRequested()) {
    CheckPause();
    if (BreakRequested()) break;
    const int file_index = ChooseInput();
    // With no file chosen, the loop ends unless some file only had no packet ready. In that case
    // all flags are cleared and the files are retried after 10 ms.
    if (file_index < 0) {
      if (std::find(no_packet_.begin(), no_packet_.end(), true) != no_packet_.end()) {
        std::fill(no_packet_.begin(), no_packet_.end(), false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      break;
    }
    // The size limit ends the run once something was written, so the file holds a picture.
    if (options_.limit_filesize_bytes > 0 && files_.outputs[0].context->pb && packets_written_ &&
        av::avio_seek(files_.outputs[0].context->pb, 0, SEEK_CUR) >= options_.limit_filesize_bytes)
      break;
    TInputFile& file = files_.inputs[file_index];
    const int ret = av::av_read_frame(file.context, packet_);
    // EAGAIN takes that file out of the choice until another file yields a packet.
    if (ret == AVERROR(EAGAIN)) {
      no_packet_[file_index] = true;
      continue;
    }
    // Any other read error means end of file. A join moves on to the next input, and -shortest
    // ends the run; otherwise the other files keep being read.
    if (ret < 0) {
      file_eof_[file_index] = true;
      if (files_.joining && !NextJoinedInput()) break;
      if (options_.shortest && !files_.joining) break;
      continue;
    }
    // A packet arrived, so every file may be tried again.
    std::fill(no_packet_.begin(), no_packet_.end(), false);
    const int stream_index = packet_->stream_index;
    if (options_.do_pkt_dump && stream_index < static_cast<int>(file.context->nb_streams) &&
        EngineLogPasses(AV_LOG_DEBUG))
      DumpPacket(*packet_, file.context->streams[stream_index]->time_base);
    // Streams that appeared after the tables were built have no record, so their packets are
    // dropped.
    if (stream_index >= static_cast<int>(file_streams_[file_index].size())) {
      av::av_packet_unref(packet_);
      continue;
    }
    TInputStream& ist = inputs_[file_streams_[file_index][stream_index]];
    // Only streams chosen as a source or sync stream are processed.
    if (!ist.used) {
      av::av_packet_unref(packet_);
      continue;
    }
    ++packets_read_;
    AdjustTimestamps(file, ist, *packet_);
    // A packet at or past start + recording time (40 s for a 10 s start and 30 s of recording)
    // marks its stream as finished, which takes it out of ChooseInput, and the packet is dropped.
    if (options_.recording_time_us != kUnlimitedRecordingTime && packet_->pts != AV_NOPTS_VALUE &&
        av::av_compare_ts(packet_->pts, ist.stream->time_base,
                          options_.recording_time_us + options_.start_time_us,
                          kMicroseconds) >= 0) {
      ist.past_recording = true;
      av::av_packet_unref(packet_);
      continue;
    }
    // A packet that failed to decode throws under exit_on_error; otherwise it is logged and
    // reading continues.
    if (!OutputPacket(ist, packet_)) {
      const std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.file,
                                          ist.index, TypeText(ist.stream->codecpar->codec_type));
      if (options_.exit_on_error) throw FFmpegException(text);
      if (options_.verbose >= 0) Log(AV_LOG_VERBOSE, text);
    }
    av::av_packet_unref(packet_);
    // Runs after every packet read. A progress report goes out at most once per ProgressInterval
    // microseconds.
    FillSilentTracks();
    const int64_t now = av::av_gettime_relative();
    if (now - last_report_ > engine_.ProgressInterval()) {
      last_report_ = now;
      Report(false, file_index);
    }
  }
}

void TTranscoder::DumpPacket(const AVPacket& packet, AVRational time_base) const {
  const std::string text = PacketDumpText(packet, time_base, options_.do_hex_dump);
  // Logs each line of the dump separately. A last line without a newline is still logged, and a
  // trailing newline adds no empty line.
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    Log(AV_LOG_DEBUG, text.substr(pos, end - pos));
    pos = end == std::string::npos ? text.size() : end + 1;
  }
}

void TTranscoder::AdjustTimestamps(TInputFile& file, TInputStream& ist, AVPacket& packet) {
  const AVRational tb = ist.stream->time_base;
  // The file's offset is converted to this stream's time base and added before the scale, so the
  // scale also multiplies the offset.
  const int64_t offset = av::av_rescale_q(file.ts_offset_us, kMicroseconds, tb);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += offset;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += offset;
  if (ist.index < kMaxStreams && file.ts_scale[ist.index]) {
    const double scale = *file.ts_scale[ist.index];
    if (packet.dts != AV_NOPTS_VALUE) packet.dts = std::llround(packet.dts * scale);
    if (packet.pts != AV_NOPTS_VALUE) packet.pts = std::llround(packet.pts * scale);
  }
  // Only formats flagged as having timestamp discontinuities are checked, and not under copy_ts.
  // Checking needs a dts and a predicted next_pts.
  if ((file.context->iformat->flags & AVFMT_TS_DISCONT) && packet.dts != AV_NOPTS_VALUE &&
      ist.next_pts != kNoTimestamp && !options_.copy_ts) {
    const int64_t dts_us = av::av_rescale_q(packet.dts, tb, kMicroseconds);
    const int64_t delta = dts_us - ist.next_pts;
    // A jump beyond the threshold, or a dts that goes back before the current pts, is absorbed
    // into the file's offset. This shifts this packet and every later packet of the file. With
    // next_pts at 5 s, a dts of 95 s and a 10 s threshold, delta is 90 s and the packet lands back
    // at 5 s.
    if (std::llabs(delta) > options_.dts_delta_threshold_s * AV_TIME_BASE || dts_us + 1 < ist.pts) {
      file.ts_offset_us -= delta;
      const int64_t shift = av::av_rescale_q(delta, kMicroseconds, tb);
      packet.dts -= shift;
      if (packet.pts != AV_NOPTS_VALUE) packet.pts -= shift;
      if (options_.verbose >= 3)
        Log(AV_LOG_VERBOSE,
            FormatText("timestamp discontinuity %lld, new offset= %lld",
                       static_cast<long long>(delta), static_cast<long long>(file.ts_offset_us)));
    }
  }
}

bool TTranscoder::OutputPacket(TInputStream& ist, const AVPacket* packet) {
  const AVRational tb = ist.stream->time_base;
  // The first call seeds the prediction from the start pts set in OpenDecoders. After that, a
  // packet's dts resets both values, in microseconds.
  if (ist.next_pts == kNoTimestamp) ist.next_pts = ist.pts;
  if (packet && packet->dts != AV_NOPTS_VALUE)
    ist.next_pts = ist.pts = av::av_rescale_q(packet->dts, tb, kMicroseconds);

  // Streams fed without encoding receive every packet as it is. A null packet means end of stream,
  // and nothing is copied for it.
  if (packet) {
    for (TOutputStream& ost : outputs_)
      if (!ost.encoding && FedBy(ost, ist)) CopyPacket(ist, ost, *packet);
  }
  if (!ist.decoding) {
    const AVCodecParameters* par = ist.stream->codecpar;
    // Streams that are not decoded advance their clock by the frame length: 1152 samples at 44100
    // Hz adds 26122 µs. Otherwise the packet's own duration is used.
    if (packet && par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 &&
        par->frame_size > 0)
      ist.next_pts += int64_t(AV_TIME_BASE) * par->frame_size / par->sample_rate;
    else if (packet && packet->duration > 0)
      ist.next_pts += av::av_rescale_q(packet->duration, tb, kMicroseconds);
    return true;
  }

  const AVMediaType type = ist.stream->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_SUBTITLE) {
    // Subtitles have no flush here: a null packet returns at once.
    if (!packet) return true;
    AVSubtitle subtitle{};
    int got = 0;
    const int ret =
        av::avcodec_decode_subtitle2(ist.decoder, &subtitle, &got, const_cast<AVPacket*>(packet));
    if (ret < 0) return false;
    if (got) {
      HandleSubtitle(ist, subtitle);
      av::avsubtitle_free(&subtitle);
    }
    return true;
  }
  if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) return false;
  // A flush is sent to a decoder only once; flushed makes later flush calls, such as the one in
  // Finish after a join, return at once.
  if (!packet && ist.flushed) return true;
  if (!packet) ist.flushed = true;
  int ret = av::avcodec_send_packet(ist.decoder, packet);
  // AVERROR_EOF from sending counts as success, since a decoder already drained may refuse the
  // flush.
  bool ok = ret >= 0 || ret == AVERROR_EOF;
  while (true) {
    ret = av::avcodec_receive_frame(ist.decoder, frame_);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) {
      ok = false;
      break;
    }
    ++frames_decoded_;
    HandleDecodedFrame(ist, frame_);
    av::av_frame_unref(frame_);
    // A stop leaves any remaining frames in the decoder.
    if (BreakRequested()) break;
  }
  // After the decoder is drained, every filter graph fed by this stream gets an end-of-stream push
  // and its remaining pictures are drained.
  if (!packet) {
    // End of the stream: the filter graphs and encoders fed by it are drained.
    for (TOutputStream& ost : outputs_) {
      if (!ost.encoding || !FedBy(ost, ist)) continue;
      if (ost.graph) {
        ost.graph->Push(nullptr, 0);
        DrainGraph(ost);
      }
    }
  }
  return ok;
}

void TTranscoder::CopyPacket(TInputStream& ist, TOutputStream& ost, const AVPacket& packet) {
  // Before the first written packet, packets are skipped until a keyframe unless
  // copy_initial_nonkeyframes is set.
  if (!ost.wrote_frame && !(packet.flags & AV_PKT_FLAG_KEY) && !options_.copy_initial_nonkeyframes)
    return;
  // Only a start cut drops packets, by presentation time: streams with B-frames begin at
  // negative decoding times and must keep them.
  if (options_.start_time_us > 0) {
    // A packet with no pts is judged by the stream's current pts instead.
    const int64_t pts_us = packet.pts == AV_NOPTS_VALUE
                               ? ist.pts
                               : av::av_rescale_q(packet.pts, ist.stream->time_base, kMicroseconds);
    if (pts_us < options_.start_time_us) return;
  }
  const TInputFile& file = files_.inputs[ist.file];
  // The input seek's discard point drops packets only until the first one is written. After that,
  // earlier timestamps pass so that reordered packets are kept.
  if (file.discard_before_us != kNoTimestamp && packet.pts != AV_NOPTS_VALUE &&
      av::av_compare_ts(packet.pts, ist.stream->time_base, file.discard_before_us, kMicroseconds) <
          0 &&
      !ost.wrote_frame)
    return;
  TOwnedPacket owned{av::av_packet_clone(&packet)};
  AVPacket* copy = owned.packet;
  if (!copy) throw FFmpegException("av_mallocz fail");
  const AVRational out_tb = ost.stream->time_base;
  // Timestamps move to the output time base less the start cut: with a 10 s start in 1/1000, a pts
  // of 12.5 s becomes 2500.
  const int64_t start = av::av_rescale_q(options_.start_time_us, kMicroseconds, out_tb);
  if (copy->pts != AV_NOPTS_VALUE)
    copy->pts = av::av_rescale_q(copy->pts, ist.stream->time_base, out_tb) - start;
  if (copy->dts != AV_NOPTS_VALUE)
    copy->dts = av::av_rescale_q(copy->dts, ist.stream->time_base, out_tb) - start;
  copy->duration = av::av_rescale_q(copy->duration, ist.stream->time_base, out_tb);
  // out_time_s is the latest dts, and end_time_s is the furthest dts plus duration. ChooseInput
  // and NextJoinedInput read these.
  if (copy->dts != AV_NOPTS_VALUE) {
    ost.out_time_s = copy->dts * av_q2d(out_tb);
    ost.end_time_s = std::max(ost.end_time_s, (copy->dts + copy->duration) * av_q2d(out_tb));
  }
  const AVMediaType type = ost.setup->type;
  if (type == AVMEDIA_TYPE_VIDEO) {
    video_bytes_ += copy->size;
    ++ost.sync_position;
  } else if (type == AVMEDIA_TYPE_AUDIO) {
    audio_bytes_ += copy->size;
  }
  WritePacket(ost, copy);
  ++ost.frames;
}

void TTranscoder::HandleDecodedFrame(TInputStream& ist, AVFrame* frame) {
  const AVRational tb = ist.stream->time_base;
  const AVMediaType type = ist.stream->codecpar->codec_type;
  // The decoder's best-effort time wins; without it the predicted next_pts is used.
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
    ist.pts = av::av_rescale_q(frame->best_effort_timestamp, tb, kMicroseconds);
  else
    ist.pts = ist.next_pts;
  int64_t duration = 0;
  // The frame's duration predicts the next pts. 1024 samples at 48000 Hz give 21333 µs. Video
  // gives 1 + repeat_pict/2 frames at the guessed rate, 40000 µs at 25 fps, and 0 when no rate can
  // be guessed.
  if (type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0) {
    duration = int64_t(AV_TIME_BASE) * frame->nb_samples / frame->sample_rate;
  } else if (type == AVMEDIA_TYPE_VIDEO) {
    AVRational rate = av::av_guess_frame_rate(files_.inputs[ist.file].context, ist.stream, frame);
    if (rate.num > 0 && rate.den > 0)
      duration = av::av_rescale_q(1 + frame->repeat_pict / 2, av_inv_q(rate), kMicroseconds);
  }
  ist.next_pts = ist.pts + duration;
  const int64_t pts_us = ist.pts;

  if (type == AVMEDIA_TYPE_VIDEO) {
    // Pictures are turned upright before PreProcess. The returned frame can be the reused upright_
    // frame, which is overwritten by the next call.
    frame = TurnUpright(ist, frame);
    PreProcess(frame, pts_us);
  }

  // Rate emulation sleeps until this stream's wall clock reaches the frame time, but only when the
  // frame is more than 1 ms ahead.
  if (options_.rate_emu) {
    const int64_t elapsed = av::av_gettime_relative() - ist.start_wall;
    if (pts_us > elapsed + 1000) av::av_usleep(static_cast<unsigned>(pts_us - elapsed));
  }
  // A frame that ends at or before the start cut, or before the input seek's discard point, is
  // decoded but not passed to any output.
  if (pts_us + duration <= options_.start_time_us) return;
  const TInputFile& file = files_.inputs[ist.file];
  if (file.discard_before_us != kNoTimestamp && pts_us + duration <= file.discard_before_us) return;
  int64_t audio_pts_us = pts_us;
  // Audio frames are cut to the recorded span, which may move audio_pts_us; video keeps pts_us.
  if (type == AVMEDIA_TYPE_AUDIO && !TrimToRecordedSpan(file, *frame, audio_pts_us)) return;

  for (TOutputStream& ost : outputs_) {
    if (!ost.encoding || !FedBy(ost, ist)) continue;
    if (type == AVMEDIA_TYPE_AUDIO)
      ost.audio->Write(*frame, audio_pts_us);
    else
      FeedVideo(ist, ost, frame, pts_us);
    // The audio clock is the samples the output has taken, over the encoder's sample rate.
    if (type == AVMEDIA_TYPE_AUDIO)
      ost.out_time_s = static_cast<double>(ost.audio->sync_position()) / ost.encoder->sample_rate;
  }
}

void TTranscoder::UprightPicture(const TInputStream& ist, int& width, int& height,
                                 AVRational& sar) const {
  width = ist.stream->codecpar->width;
  height = ist.stream->codecpar->height;
  // An unknown pixel shape is square, turned or not (turning 0/1 must not make 1/0).
  sar = TurnedPixelAspect(StreamPixelAspect(ist.stream), ist.rotation);
  TurnedSize(ist.rotation, width, height);
}

AVFrame* TTranscoder::TurnUpright(TInputStream& ist, AVFrame* frame) {
  if (!ist.rotation) return frame;
  // The turning graph is rebuilt whenever the frame's size or format differs from the size and
  // format the graph was built for, and is otherwise reused.
  const TVideoGraphShape* made = ist.upright ? &ist.upright->Shape() : nullptr;
  if (!made || made->in_width != frame->width || made->in_height != frame->height ||
      made->in_format != frame->format) {
    TVideoGraphShape turn;
    turn.in_width = frame->width;
    turn.in_height = frame->height;
    turn.in_format = static_cast<AVPixelFormat>(frame->format);
    turn.in_sar = frame->sample_aspect_ratio;
    turn.rotation = ist.rotation;
    turn.out_width = frame->width;
    turn.out_height = frame->height;
    // The output size is the input size turned by the rotation, and the pixel format stays the
    // same.
    TurnedSize(ist.rotation, turn.out_width, turn.out_height);
    turn.out_format = turn.in_format;
    turn.sws_flags = options_.sws_flags;
    ist.upright = std::make_unique<TVideoFilterGraph>(turn);
  }
  av::av_frame_unref(upright_);
  // One frame in, one frame out. Any failure throws with the library's reason.
  int ret = ist.upright->Push(frame, frame->pts);
  if (ret >= 0) ret = ist.upright->Pull(upright_);
  if (ret < 0)
    throw FFmpegException(FormatErrorText("Error while turning the picture upright", ret));
  return upright_;
}

// A cut asked for ("ss" before or after the input, "t") takes the sound from its start to
// the sample: the frame that straddles the start would put sound before the pictures. At
// the end, frames that start past it (a decoder's last ones, drained after the read loop
// stopped) are dropped; the one that straddles the end stays whole, so the sound lasts at
// least as long as the last picture (muxers like DV need sound under every picture).
bool TTranscoder::TrimToRecordedSpan(const TInputFile& file, AVFrame& frame,
                                     int64_t& pts_us) const {
  // A frame starting at or after start + recording time is refused whole.
  if (options_.recording_time_us != kUnlimitedRecordingTime &&
      pts_us >= options_.recording_time_us + options_.start_time_us)
    return false;
  // The start is the later of the start cut and the input seek's discard point. With neither set,
  // the frame passes untouched.
  int64_t begin = INT64_MIN;
  if (options_.start_time_us > 0) begin = options_.start_time_us;
  if (file.discard_before_us != kNoTimestamp) begin = std::max(begin, file.discard_before_us);
  return begin == INT64_MIN || TrimAudioFrameStart(frame, pts_us, begin);
}

void TTranscoder::HandleSubtitle(TInputStream& ist, AVSubtitle& subtitle) {
  // A subtitle with no pts throws under exit_on_error; otherwise it is logged and skipped.
  if (subtitle.pts == AV_NOPTS_VALUE) {
    if (options_.exit_on_error) throw FFmpegException("Subtitle packets must have a pts");
    Log(AV_LOG_ERROR, "Subtitle packets must have a pts");
    return;
  }
  constexpr int kSubtitleBuffer = 1024 * 1024;
  for (TOutputStream& ost : outputs_) {
    if (!ost.encoding || !FedBy(ost, ist)) continue;
    // Each output gets one 1 MiB encode buffer, allocated on its first subtitle and freed in the
    // destructor.
    if (!ost.subtitle_buffer) {
      ost.subtitle_buffer = static_cast<uint8_t*>(av::av_malloc(kSubtitleBuffer));
      if (!ost.subtitle_buffer) throw FFmpegException("av_mallocz fail");
    }
    const bool dvb = ost.encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    // DVB subtitles get a second packet with no rectangles, which clears the display at the end
    // time.
    const int passes = dvb ? 2 : 1;
    const int64_t base = subtitle.pts - options_.start_time_us;
    for (int pass = 0; pass < passes; ++pass) {
      AVSubtitle copy = subtitle;
      // Each packet's pts is the subtitle pts less the start cut, plus the display start in ms.
      // For a pts of 5000000 µs with display 200 to 2200 ms, pts is 5200000 and the duration is
      // 2000 ms.
      copy.pts = base + int64_t(subtitle.start_display_time) * 1000;
      copy.end_display_time -= copy.start_display_time;
      copy.start_display_time = 0;
      if (pass == 1) copy.num_rects = 0;
      const int size =
          av::avcodec_encode_subtitle(ost.encoder, ost.subtitle_buffer, kSubtitleBuffer, &copy);
      if (size < 0) throw FFmpegException("Subtitle encoding failed");
      TOwnedPacket owned{av::av_packet_alloc()};
      AVPacket* packet = owned.packet;
      if (!packet || av::av_new_packet(packet, size) < 0) throw FFmpegException("av_mallocz fail");
      std::copy(ost.subtitle_buffer, ost.subtitle_buffer + size, packet->data);
      packet->pts = packet->dts = av::av_rescale_q(copy.pts, kMicroseconds, ost.stream->time_base);
      packet->duration =
          av::av_rescale_q(copy.end_display_time, AVRational{1, 1000}, ost.stream->time_base);
      // For DVB, the first packet's pts is moved on by the display start and the second by the
      // display end, each converted through 1/90000.
      if (dvb)
        packet->pts += av::av_rescale_q(
            90 * (pass == 0 ? subtitle.start_display_time : subtitle.end_display_time),
            AVRational{1, 90000}, ost.stream->time_base);
      ost.out_time_s = packet->pts * av_q2d(ost.stream->time_base);
      WritePacket(ost, packet);
      ++ost.frames;
    }
  }
}

void TTranscoder::Finish() {
  // Drains every decoder not yet flushed, which pushes the last pictures and samples to their
  // outputs.
  for (TInputStream& ist : inputs_)
    if (ist.decoding && !ist.flushed) OutputPacket(ist, nullptr);
  for (TOutputStream& ost : outputs_) {
    if (!ost.encoding) continue;
    // Audio is flushed, padded where needed up to SoundNeededUntil; video encoders get a null
    // frame to drain.
    if (ost.audio) ost.audio->Flush(SoundNeededUntil(ost));
    if (ost.setup->type == AVMEDIA_TYPE_VIDEO) EncodeVideo(ost, nullptr);
  }
  // Bitstream filters are flushed after the encoders, so packets the encoders emitted last go
  // through the chain first.
  for (TOutputStream& ost : outputs_)
    if (!ost.bitstream_filters.empty()) FilterAndWrite(ost, 0, nullptr);
  for (size_t f = 0; f < files_.outputs.size(); ++f) {
    if (files_.joining && f > 0) break;
    // Trailers are written before the empty-output check, so an output that gets no data still has
    // its trailer.
    const int ret = av::av_write_trailer(files_.outputs[f].context);
    if (ret < 0) throw FFmpegException(FormatErrorText("av_write_trailer()", ret));
  }
  Report(true, -1);
  CloseCodecs();
  // A stopped run is not checked for empty outputs. Otherwise each output file must have had at
  // least one packet written, or a source exception names the reason.
  if (!BreakRequested()) {
    // Inputs that gave nothing to write (every packet undecodable) make no finished file.
    for (size_t f = 0; f < files_.outputs.size(); ++f) {
      bool written = false;
      for (const TOutputStream& ost : outputs_)
        written = written || (ost.file == static_cast<int>(f) && ost.wrote_frame);
      if (!written)
        throw FFmpegSourceException(
            FormatText("Output file #%d is empty, nothing was encoded", static_cast<int>(f)),
            WhyNothingWasWritten());
    }
  }
  // finished_ is set only when no stop was requested.
  engine_.finished_ = !BreakRequested();
}

// What the sources lack for an output left without any stream. (The jobs layer turns
// off the kind a source lacks, so what the output still takes is not enough to tell.)
TSourceFailure TTranscoder::MissingKind(const TOutputFile& file) const {
  bool video = false, audio = false;
  for (const TInputStream& ist : inputs_) {
    video = video || ist.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    audio = audio || ist.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
  }
  // Both kinds missing from every input means nothing to convert. Otherwise a kind is blamed only
  // when the output takes that kind alone: a video-only source with an audio-only output gives
  // kNoSound, and an output that takes both gives kNone.
  if (!video && !audio) return TSourceFailure::kNothingToConvert;
  if (!audio && file.takes_audio && !file.takes_video) return TSourceFailure::kNoSound;
  if (!video && file.takes_video && !file.takes_audio) return TSourceFailure::kNoPicture;
  return TSourceFailure::kNone;
}

// Why an output that was set up received nothing: no packet after the source's header,
// packets of which none decoded, or a start past the end of the source.
TSourceFailure TTranscoder::WhyNothingWasWritten() const {
  // An input seek on any file also counts as a chosen start.
  bool start_chosen = options_.start_time_us > 0;
  for (const TInputFile& input : files_.inputs)
    start_chosen = start_chosen || input.discard_before_us != kNoTimestamp;
  const bool decoding = std::any_of(inputs_.begin(), inputs_.end(),
                                    [](const TInputStream& ist) { return ist.decoding; });
  // Checked in this order: no packet read and no start chosen means header only. Packets read for
  // decoded streams with no frame decoded means nothing decodable. Otherwise a chosen start means
  // the source ended before it.
  if (packets_read_ == 0 && !start_chosen) return TSourceFailure::kHeaderOnly;
  if (packets_read_ > 0 && decoding && frames_decoded_ == 0)
    return TSourceFailure::kNothingDecodable;
  if (start_chosen) return TSourceFailure::kEndsBeforeStart;
  return TSourceFailure::kNone;
}

// The end of the pictures of the audio stream's file, in samples, when its muxer needs
// sound under every picture or the track is a silent one; 0 otherwise.
int64_t TTranscoder::SoundNeededUntil(const TOutputStream& audio) const {
  // Plain audio in a muxer that does not need sound under every picture needs no padding, so 0 is
  // returned.
  if (!audio.setup->silent &&
      !NeedsSoundUnderEveryPicture(files_.outputs[audio.file].context->oformat))
    return 0;
  double end_s = 0;
  for (const TOutputStream& ost : outputs_)
    if (ost.file == audio.file && ost.setup->type == AVMEDIA_TYPE_VIDEO)
      end_s = std::max(end_s, ost.out_time_s);
  // The end of the file's latest video stream in samples: 10.0 s at 48000 Hz gives 480000.
  return std::llround(end_s * audio.encoder->sample_rate);
}

void TTranscoder::CloseCodecs() {
  // The encoders' threads end before their codecs close.
  for (TOutputStream& ost : outputs_) {
    // Encode stages and audio outputs are destroyed first, so their threads stop before the codecs
    // they feed are closed.
    ost.encode_stage.reset();
    ost.audio.reset();
  }
  // Called from both Finish and the destructor. encoder_open stops an encoder from being closed
  // twice.
  std::lock_guard<std::mutex> lock(CodecLock());
  for (TOutputStream& ost : outputs_) {
    if (ost.encoder_open && ost.encoder) {
      // The pass-2 statistics buffer is freed before the context closes.
      av::av_freep(&ost.encoder->stats_in);
      av::avcodec_close(ost.encoder);
      ost.encoder_open = false;
    }
    if (ost.encoder) RouteCodecErrors(ost.encoder, nullptr);  // the run's tap ends with it
  }
  // Decoders are freed outright, and the pointer is left null for a second call.
  for (TInputStream& ist : inputs_) av::avcodec_free_context(&ist.decoder);
}

// ---- Writing and reporting ---------------------------------------------------------------

void TTranscoder::WritePacket(TOutputStream& ost, AVPacket* packet) {
  // Every packet is stamped with the stream's index in its file and then enters the filter chain
  // at the first filter.
  packet->stream_index = ost.index;
  FilterAndWrite(ost, 0, packet);
}

// Recursive. Each filter's output packets go to the next filter, and past the last filter the
// packet is written. A null packet is a flush: each filter is drained and then the next one is
// flushed. At the end of the chain a null packet writes nothing.
void TTranscoder::FilterAndWrite(TOutputStream& ost, size_t filter, AVPacket* packet) {
  if (filter == ost.bitstream_filters.size()) {
    if (!packet) return;
    packet->stream_index = ost.index;
    // av_interleaved_write_frame takes over the packet's data reference, so the caller's packet is
    // left empty after the call.
    const int ret = av::av_interleaved_write_frame(files_.outputs[ost.file].context, packet);
    if (ret < 0) throw FFmpegException(FormatErrorText("av_interleaved_write_frame()", ret));
    ost.wrote_frame = true;
    ++packets_written_;
    return;
  }
  AVBSFContext* bsf = ost.bitstream_filters[filter];
  // Filter errors throw under exit_on_error; otherwise they are logged and the packet is lost.
  auto report = [&](int code) {
    const std::string text =
        FormatErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name,
                                   ost.index, ost.encoding ? ost.encoder->codec->name : "copy"),
                        code);
    if (options_.exit_on_error) throw FFmpegException(text);
    Log(AV_LOG_ERROR, text);
  };
  int ret = av::av_bsf_send_packet(bsf, packet);
  if (ret < 0) {
    report(ret);
    // A packet the filter refused is released here.
    if (packet) av::av_packet_unref(packet);
    return;
  }
  TOwnedPacket owned{av::av_packet_alloc()};
  AVPacket* out = owned.packet;
  if (!out) throw FFmpegException("av_mallocz fail");
  while ((ret = av::av_bsf_receive_packet(bsf, out)) >= 0) {
    FilterAndWrite(ost, filter + 1, out);
    av::av_packet_unref(out);
  }
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) report(ret);
  if (!packet) FilterAndWrite(ost, filter + 1, nullptr);
}

int64_t TTranscoder::OutputSize() const {
  // Only the first output file is measured. Its total size is used when known, else the current
  // write position.
  if (files_.outputs.empty()) return 0;
  AVIOContext* pb = files_.outputs[0].context->pb;
  if (!pb) return 0;
  const int64_t size = av::avio_size(pb);
  return size > 0 ? size : av::avio_seek(pb, 0, SEEK_CUR);
}

void TTranscoder::Report(bool last, int file_index) {
  const int64_t size = std::max<int64_t>(0, OutputSize());
  std::string text;
  TProgressInfo info;
  info.FileIndex = file_index;
  // Output time is the furthest point any output stream reached.
  info.TotalDuration = options_.total_duration_us;
  double t = 0;
  bool first_video = true;
  for (const TOutputStream& ost : outputs_) {
    t = std::max(t, ost.out_time_s);
    if (ost.setup->type != AVMEDIA_TYPE_VIDEO) continue;
    const float q = ost.encoding ? ost.quality : -1.0f;
    // Only the first video stream supplies the frame count, rate and quality of the report; later
    // video streams add just their q.
    if (!first_video) {
      text += FormatText("q=%2.1f ", q);
      continue;
    }
    first_video = false;
    const double seconds = (av::av_gettime_relative() - start_wall_) / 1e6;
    // Frames per second are frames over elapsed wall time, rounded, and reported as 0 during the
    // first second.
    const int fps = seconds > 1 ? static_cast<int>(ost.frames / seconds + 0.5) : 0;
    text += VideoReportText(ost, last);
    info.FrameNumber = static_cast<int>(ost.frames);
    info.FPS = fps;
    info.Quality = q;
  }
  // Time is at least 0.01 s so the bitrate never divides by zero. 1250000 bytes over 10 s give
  // 1000 kbit/s.
  if (t < 0.01) t = 0.01;
  const double bitrate = size * 8 / t / 1000;
  text += FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", size / 1024.0, t, bitrate);
  if (dup_frames_ || drop_frames_)
    text += FormatText(" dup=%d drop=%d", static_cast<int>(dup_frames_),
                       static_cast<int>(drop_frames_));
  info.BitRate = static_cast<float>(bitrate);
  info.CurrentSize = size;
  info.CurrentDuration = static_cast<int64_t>(t * AV_TIME_BASE);
  {
    // Other threads read the progress text under the same mutex.
    std::lock_guard<std::mutex> lock(engine_.progress_text_mutex_);
    engine_.progress_text_ = text;
  }
  // When a callback takes the report, the text is still logged once after the counters change;
  // without a callback it is logged every time.
  if (counters_changed_ && options_.verbose >= 0 && engine_.progress_) {
    Log(AV_LOG_VERBOSE, text);
    counters_changed_ = false;
  }
  if (engine_.progress_)
    engine_.progress_(engine_, info);
  else if (options_.verbose >= 0)
    Log(AV_LOG_VERBOSE, text);
  // The final report adds muxing overhead: the file size over the counted video, audio and header
  // bytes. A file of 1020000 bytes against 1000000 counted bytes gives 2%.
  if (last && options_.verbose >= 0) {
    const double sum = static_cast<double>(video_bytes_ + audio_bytes_ + header_bytes_);
    Log(AV_LOG_VERBOSE,
        FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                   video_bytes_ / 1024.0, audio_bytes_ / 1024.0, header_bytes_ / 1024.0,
                   sum > 0 ? 100.0 * (size - sum) / sum : 0.0));
  }
}

}  // namespace kestrel
