// Opening a file, choosing and opening its streams, and the read thread that feeds the
// packet queues, performs seeks and detects the end of the input.
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "medialib/sdl.h"
#include "player/custom_player.h"
#include "player/host_services.h"
#include "player/playback_context.h"
#include "player/player_log.h"

namespace kestrel {
namespace {

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Installed on the input so that blocking demuxer calls give up once AbortRequest is set. A
// nonzero return tells FFmpeg to interrupt.
int InterruptCallback(void* opaque) {
  return static_cast<PlaybackContext*>(opaque)->AbortRequest ? 1 : 0;
}

// A capture input is recognised by its demuxer's name. UpdatePosition never reports psEnd for one.
bool IsCaptureDemuxer(const char* name) {
  return name && (std::strstr(name, "video4linux2") || std::strstr(name, "x11grab"));
}

// Opens a single-threaded decoder for the stream's parameters, with the packet time base taken
// from the stream. avcodec_open2, and the free after a failed open, run under CodecLock.
AVCodecContext* OpenDecoder(AVStream* st) {
  const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* dec = av::avcodec_alloc_context3(codec);
  if (!dec) return nullptr;
  if (av::avcodec_parameters_to_context(dec, st->codecpar) < 0) {
    av::avcodec_free_context(&dec);
    return nullptr;
  }
  dec->pkt_timebase = st->time_base;
  dec->workaround_bugs = 1;
  dec->err_recognition = AV_EF_CRCCHECK;
  dec->error_concealment = 3;
  dec->thread_count = 1;
  int result;
  {
    std::lock_guard lock(CodecLock());
    result = av::avcodec_open2(dec, codec, nullptr);
  }
  // avcodec_free_context nulls dec, so a failed open returns null.
  if (result < 0) {
    std::lock_guard lock(CodecLock());
    av::avcodec_free_context(&dec);
  }
  return dec;
}

// Does nothing on null. avcodec_free_context nulls the caller's pointer through the reference, so
// a second call does nothing.
void FreeDecoder(AVCodecContext*& dec) {
  if (!dec) return;
  std::lock_guard lock(CodecLock());
  av::avcodec_free_context(&dec);
}

// Asks SDL for signed 16-bit native-order samples at the decoder's rate, mono or stereo. Any other
// channel count is asked for as stereo, so 6 channels become 2. The context keeps the wanted rate
// and channels, not the obtained ones.
void OpenAudioOutput(PlaybackContext& ctx, AVCodecContext* dec) {
  const int channels = dec->ch_layout.nb_channels;
  SDL_AudioSpec wanted{};
  SDL_AudioSpec obtained{};
  wanted.freq = dec->sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(channels == 1 || channels == 2 ? channels : 2);
  wanted.silence = 0;
  wanted.samples = kAudioSamplesPerRequest;
  wanted.callback = AudioCallback;
  wanted.userdata = &ctx;
  ctx.AudioDevice = sdl::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  ctx.AudioSampleRate = wanted.freq;
  ctx.AudioChannels = wanted.channels;
  if (ctx.AudioDevice != 0) {
    ctx.AudioHardwareBufferBytes = static_cast<int>(obtained.size);
    return;
  }
  // On failure the buffer size is taken as kAudioSamplesPerRequest × 2 bytes × channels, matching
  // 16-bit samples.
  PlayerLog(llError, std::string("SDL_OpenAudio() failed: ") + sdl::SDL_GetError());
  // Without a device the sound is decoded and dropped on the wall clock's pace, so the file
  // plays on, silently, as it would with a device.
  ctx.AudioHardwareBufferBytes = kAudioSamplesPerRequest * 2 * ctx.AudioChannels;
  ctx.SoundDeviceMissing = true;
  // The missing-device warning is logged once per process, however many files are opened.
  static std::once_flag said;
  std::call_once(said, [] { PlayerLog(llWarning, kNoSoundDeviceText); });
}

// Unpauses the SDL device. Without a device it starts NoDeviceOutput, which calls AudioCallback
// with frames of 2 × channels bytes.
void StartAudioOutput(PlaybackContext& ctx) {
  if (ctx.AudioDevice != 0) {
    sdl::SDL_PauseAudioDevice(ctx.AudioDevice, 0);
  } else {
    ctx.NoDeviceOutput.Start(AudioCallback, &ctx, ctx.AudioSampleRate, kAudioSamplesPerRequest,
                             2 * ctx.AudioChannels);
  }
}

// Returns once no callback runs any more.
void StopAudioOutput(PlaybackContext& ctx) {
  if (ctx.AudioDevice != 0) sdl::SDL_CloseAudioDevice(ctx.AudioDevice);
  ctx.AudioDevice = 0;
  ctx.NoDeviceOutput.Stop();
}

// Opens the decoder of stream index and wires it into the context by type. Video and subtitles get
// a queue that starts with a flush packet and a decoding thread. Audio gets a queue, a clock and
// an output. Returns false only when the decoder cannot be opened.
bool OpenStreamComponent(PlaybackContext& ctx, int index) {
  AVStream* st = ctx.Input->streams[index];
  AVCodecContext* dec = OpenDecoder(st);
  if (!dec) {
    PlayerLog(llError, "avcodec_open() failed.");
    return false;
  }
  const AVMediaType type = st->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) OpenAudioOutput(ctx, dec);
  // Undoes the AVDISCARD_ALL that OpenInput set on every stream, so the demuxer delivers this
  // stream's packets.
  st->discard = AVDISCARD_DEFAULT;
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      ctx.VideoDec = dec;
      ctx.VideoSt = st;
      ctx.FrameWidth = dec->width;
      ctx.FrameHeight = dec->height;
      ctx.VideoStream = index;
      ctx.VideoQ.Start();
      ctx.VideoQ.PutFlush();
      ctx.VideoThread = std::thread(VideoThreadMain, &ctx);
      break;
    case AVMEDIA_TYPE_AUDIO:
      ctx.AudioDec = dec;
      ctx.AudioSt = st;
      ctx.AudioStream = index;
      // Track length in microseconds, or -1 when unknown. UpdatePosition compares it with the
      // position.
      ctx.AudioDuration = st->duration != AV_NOPTS_VALUE
                              ? av::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q)
                              : -1;
      {
        // The sound starts at the file's start: a track that begins later gets silence
        // before it.
        std::lock_guard lock(ctx.ClockMutex);
        ctx.AudioBufSize = ctx.AudioBufIndex = 0;
        // For example, StartTime 1500000 puts the audio clock at 1.5 s.
        ctx.AudioClock = static_cast<double>(ctx.StartTime) / 1000000.0;
        ctx.AudioClockPlaced = true;
      }
      ctx.AudioQ.Start();
      ctx.AudioQ.PutFlush();
      // Output starts last, once the queue and the clock are set for the callback.
      StartAudioOutput(ctx);
      break;
    // Any other type is treated as subtitles. OpenInput passes only audio, video and subtitle
    // streams.
    default:
      ctx.SubtitleDec = dec;
      ctx.SubtitleSt = st;
      ctx.SubtitleStream = index;
      ctx.SubtitleQ.Start();
      ctx.SubtitleQ.PutFlush();
      ctx.SubtitleThread = std::thread(SubtitleThreadMain, &ctx);
      break;
  }
  return true;
}

// Each branch aborts its queue, wakes and joins or stops its consumer, then flushes the queue and
// frees the decoder. The stream is then set to AVDISCARD_ALL. A kind with no open stream is left
// alone.
void CloseStreamComponent(PlaybackContext& ctx, AVMediaType type) {
  AVStream* st = nullptr;
  if (type == AVMEDIA_TYPE_VIDEO && ctx.VideoStream >= 0) {
    ctx.VideoQ.Abort();
    {
      // Notified so a video thread waiting on PictureCond can see the abort before the join.
      std::lock_guard lock(ctx.PictureMutex);
      ctx.PictureCond.notify_all();
    }
    if (ctx.VideoThread.joinable()) ctx.VideoThread.join();
    ctx.VideoQ.Flush();
    FreeDecoder(ctx.VideoDec);
    st = ctx.VideoSt;
    ctx.VideoSt = nullptr;
    ctx.VideoStream = -1;
  } else if (type == AVMEDIA_TYPE_AUDIO && ctx.AudioStream >= 0) {
    ctx.AudioQ.Abort();
    // Stopped before the flush, so no audio callback reads the queue while it is emptied.
    StopAudioOutput(ctx);
    ctx.AudioQ.Flush();
    FreeDecoder(ctx.AudioDec);
    st = ctx.AudioSt;
    ctx.AudioSt = nullptr;
    ctx.AudioStream = -1;
    ctx.AudioDuration = -1;
  } else if (type == AVMEDIA_TYPE_SUBTITLE && ctx.SubtitleStream >= 0) {
    ctx.SubtitleQ.Abort();
    // Set before the wakeup, so the subtitle thread can see it once woken.
    ctx.SubtitleStreamChanged = true;
    {
      std::lock_guard lock(ctx.SubtitleMutex);
      ctx.SubtitleCond.notify_all();
    }
    if (ctx.SubtitleThread.joinable()) ctx.SubtitleThread.join();
    ctx.SubtitleQ.Flush();
    FreeDecoder(ctx.SubtitleDec);
    st = ctx.SubtitleSt;
    ctx.SubtitleSt = nullptr;
    ctx.SubtitleStream = -1;
  }
  if (st) st->discard = AVDISCARD_ALL;
}

// Opens the input and its streams; false with LastErrMsg set on failure.
bool OpenInput(PlaybackContext& ctx) {
  TCustomPlayer& player = *ctx.Player;
  AVDictionary* options = nullptr;
  // A frame size set on the player is passed as video_size; for example, 640 and 480 give
  // "640x480". avformat_open_input hands back the options it did not use, and they are freed.
  if (player.FrameWidth() > 0 && player.FrameHeight() > 0) {
    av::av_dict_set(&options, "video_size",
                    FormatText("%dx%d", player.FrameWidth(), player.FrameHeight()).c_str(), 0);
  }
  av::av_dict_set(&options, "framerate", "25", 0);
  int error =
      av::avformat_open_input(&ctx.Input, PlayerURL(ctx.FileName).c_str(), nullptr, &options);
  av::av_dict_free(&options);
  if (error < 0) {
    ctx.Input = nullptr;  // freed by the failed open
    player.SetLastErrMsg(PlayerErrorText(ctx.FileName, error));
    return false;
  }
  {
    // Stream probing decodes, so it runs under CodecLock like decoder opening.
    std::lock_guard lock(CodecLock());
    error = av::avformat_find_stream_info(ctx.Input, nullptr);
  }
  if (error < 0) {
    player.SetLastErrMsg(FormatText("%s: could not find codec parameters", ctx.FileName.c_str()));
    return false;
  }
  // Cleared after probing, so the read loop does not start with an end flag left over from
  // probing.
  if (ctx.Input->pb) ctx.Input->pb->eof_reached = 0;
  // Attached here, on the read thread, before any packet is read (the opener waits).
  player.AttachProbe(ctx.Input);
  const char* demuxer = ctx.Input->iformat->name;
  // UpdatePosition and HandleReadFailure both skip image sequences.
  ctx.ImageSequence = std::strcmp(demuxer, "image2") == 0;
  ctx.CaptureDevice = IsCaptureDemuxer(demuxer);
  // StartTime keeps its prior value when the input gives none. Duration is -1 when unknown.
  if (ctx.Input->start_time != AV_NOPTS_VALUE) ctx.StartTime = ctx.Input->start_time;
  ctx.Duration = ctx.Input->duration != AV_NOPTS_VALUE ? ctx.Input->duration : -1;
  ctx.BitRate = ctx.Input->bit_rate;

  // Every stream starts discarded, and OpenStreamComponent re-enables only the ones it opens.
  for (unsigned i = 0; i < ctx.Input->nb_streams; ++i)
    ctx.Input->streams[i]->discard = AVDISCARD_ALL;
  // How many frames the analysis saw of each stream is not published by the libraries of
  // this generation, so the stream of each kind is the library's own choice: it ranks the
  // streams by their flags (default first, impaired last), then by frames analysed counting
  // up to five, then by bit rate, then by frames analysed, the first winning ties, and it
  // passes over cover pictures.
  const bool no_video = player.DisableVideo();
  const int video =
      no_video ? -1 : av::av_find_best_stream(ctx.Input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = player.DisableAudio() ? -1
                                          : av::av_find_best_stream(ctx.Input, AVMEDIA_TYPE_AUDIO,
                                                                    -1, -1, nullptr, 0);
  // no_video disables subtitles as well.
  const int subtitle =
      no_video ? -1 : av::av_find_best_stream(ctx.Input, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  // Audio opens first. Individual failures are ignored: success is judged below by which stream
  // indexes were set.
  if (audio >= 0) OpenStreamComponent(ctx, audio);
  if (video >= 0) OpenStreamComponent(ctx, video);
  if (subtitle >= 0) OpenStreamComponent(ctx, subtitle);
  if (ctx.AudioStream < 0 && ctx.VideoStream < 0) {
    player.SetLastErrMsg(
        FormatText("%s: could not open codecs, no stream to play.", ctx.FileName.c_str()));
    return false;
  }
  return true;
}

// Empties each open queue and puts a flush packet into it. Audio's flush packet carries a new
// SeekSerial, raised under ClockMutex; for example, 3 becomes 4.
void FlushAfterSeek(PlaybackContext& ctx) {
  if (ctx.AudioStream >= 0) {
    std::int64_t serial;
    {
      std::lock_guard lock(ctx.ClockMutex);
      serial = ++ctx.SeekSerial;
    }
    ctx.AudioQ.Flush();
    ctx.AudioQ.PutFlush(serial);
  }
  if (ctx.SubtitleStream >= 0) {
    ctx.SubtitleQ.Flush();
    ctx.SubtitleQ.PutFlush();
  }
  if (ctx.VideoStream >= 0) {
    // In this order: the video thread stops dropping only after it met the flush packet.
    ctx.DecoderFlushed = false;
    ctx.DropAfterSeek = true;
    ctx.VideoQ.Flush();
    ctx.VideoQ.PutFlush();
    // Reset so that waiters block until a picture from after the seek is ready.
    ctx.Player->FrameReadyEvent().Reset();
  }
}

// Seeks inside [min, max] around target. For example, target 10000000 with range 5000000 gives min
// 5000002 and max INT64_MAX. With range -5000000 it gives max 14999998 and min INT64_MIN.
void PerformSeek(PlaybackContext& ctx) {
  const std::int64_t target = ctx.SeekTarget;
  const std::int64_t range = ctx.SeekRange;
  const int flags = ctx.SeekFlags;
  const std::int64_t min = range > 0 ? target - range + 2 : INT64_MIN;
  const std::int64_t max = range < 0 ? target - range - 2 : INT64_MAX;
  int result = av::avformat_seek_file(ctx.Input, -1, min, target, max, flags);
  // Falls back to av_seek_frame, then to the same call in the opposite direction.
  if (result < 0) result = av::av_seek_frame(ctx.Input, -1, target, flags);
  if (result < 0) result = av::av_seek_frame(ctx.Input, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
  if (result < 0) {
    PlayerLog(llError, FormatText("%s: error while seeking", ctx.FileName.c_str()));
    // On failure FrameReadyEvent is set, so a waiter for a picture is released. The queues keep
    // their packets.
    if (ctx.VideoStream >= 0) ctx.Player->FrameReadyEvent().Set();
  } else {
    // Only a timestamp seek without ANY counts as exact. SeekShowFrom then holds the target in
    // seconds (10000000 gives 10.0), otherwise kNoSeekTarget.
    const bool exact = (flags & (AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY)) == 0;
    ctx.SeekShowFrom = exact ? static_cast<double>(target) / AV_TIME_BASE : kNoSeekTarget;
    FlushAfterSeek(ctx);
  }
  // The end state is cleared and SeekDoneEvent set whether or not the seek worked.
  ctx.EofReported = false;
  ctx.QueuesDrained = false;
  ctx.SeekRequest = false;
  ctx.DropAfterSeek = true;
  ctx.Player->SeekDoneEvent().Set();
  // Without video nothing else is waited for, so seeking ends here.
  if (ctx.VideoStream < 0) ctx.Player->SetSeeking(false);
  ctx.EofMet = false;
}

// The queues count as full when all three together exceed kMaxQueueBytes, or when no open stream
// is short. Audio is judged by bytes, video and subtitles by packet count, so a short subtitle
// queue alone keeps reading going.
bool QueuesFull(const PlaybackContext& ctx) {
  const std::int64_t total =
      ctx.AudioQ.SizeBytes() + ctx.VideoQ.SizeBytes() + ctx.SubtitleQ.SizeBytes();
  if (total > kMaxQueueBytes) return true;
  const bool audio_hungry = ctx.AudioStream >= 0 && ctx.AudioQ.SizeBytes() <= kAudioRefillBytes;
  const bool video_hungry = ctx.VideoStream >= 0 && ctx.VideoQ.Count() <= kVideoRefillPackets;
  const bool subtitle_hungry =
      ctx.SubtitleStream >= 0 && ctx.SubtitleQ.Count() <= kVideoRefillPackets;
  return !audio_hungry && !video_hungry && !subtitle_hungry;
}

// Runs on each loop pass after the end. Video gets an empty packet each time as an end marker, and
// QueuesDrained is set once all three queues are empty.
void DrainAtEnd(PlaybackContext& ctx) {
  if (ctx.VideoStream >= 0) {
    ctx.VideoQ.PutEmpty(ctx.VideoStream);
    ctx.Player->FrameReadyEvent().Set();
  }
  SleepMs(10);
  if (ctx.AudioQ.Count() == 0 && ctx.VideoQ.Count() == 0 && ctx.SubtitleQ.Count() == 0) {
    ctx.QueuesDrained = true;
  }
}

// A failed read ends the input at the end of the file, when the byte reader reached its
// end (a damaged tail the demuxer cannot parse) or failed (the file cannot be read any
// more): the streams then play out what they hold and the end is reported. Other failures
// are retried after a pause.
void HandleReadFailure(PlaybackContext& ctx, int error) {
  if (ctx.VideoStream >= 0) ctx.Player->FrameReadyEvent().Set();
  // The end is logged once. A seek clears EofReported, so after a seek it can be logged again.
  if (!ctx.ImageSequence && !ctx.EofReported) {
    ctx.EofReported = true;
    if (error == AVERROR_EOF) {
      PlayerLog(llInfo, FormatText("reach end of file: %s", ctx.FileName.c_str()));
    } else {
      PlayerLog(llError,
                FormatText("error #%d while reading file: %s", error, ctx.FileName.c_str()));
    }
  }
  AVIOContext* reader = ctx.Input->pb;
  // For example, a truncated file: av_read_frame fails with a parse error while avio_feof is true,
  // so the input ends instead of retrying.
  if (error == AVERROR_EOF || (reader && (reader->error || av::avio_feof(reader)))) {
    ctx.EofMet = true;
  } else {
    SleepMs(100);
  }
}

// Packets of streams that are not open are dropped. The packet is unreferenced in every case, so
// it can be reused for the next read.
void RoutePacket(PlaybackContext& ctx, AVPacket* packet) {
  if (packet->stream_index == ctx.AudioStream) {
    ctx.AudioQ.Put(packet);
  } else if (packet->stream_index == ctx.VideoStream) {
    ctx.VideoQ.Put(packet);
  } else if (packet->stream_index == ctx.SubtitleStream) {
    ctx.SubtitleQ.Put(packet);
  }
  av::av_packet_unref(packet);
}

// Each pass mirrors pause changes to the demuxer, runs a pending seek, waits while the queues are
// full, drains after the end, and otherwise reads one packet.
void ReadLoop(PlaybackContext& ctx) {
  AVPacket* packet = av::av_packet_alloc();
  while (!ctx.AbortRequest) {
    if (ctx.Paused != ctx.LastPaused) {
      ctx.LastPaused = ctx.Paused;
      if (ctx.LastPaused) {
        ctx.ReadPauseResult = av::av_read_pause(ctx.Input);
      } else {
        av::av_read_play(ctx.Input);
      }
    }
    if (ctx.SeekRequest) PerformSeek(ctx);
    if (QueuesFull(ctx)) {
      SleepMs(10);
      continue;
    }
    // Only the demuxer knows when its last packet was read: it may still hold packets when
    // the byte reader has reached the end of the file.
    if (ctx.EofMet) {
      DrainAtEnd(ctx);
      continue;
    }
    ctx.ReadInProgress = true;
    const int result = av::av_read_frame(ctx.Input, packet);
    ctx.ReadInProgress = false;
    // Checked right after the read, since an interrupted read returns an error that must not be
    // taken as the end of the file.
    if (ctx.AbortRequest) break;
    if (result == AVERROR(EAGAIN)) {
      SleepMs(10);
    } else if (result < 0) {
      HandleReadFailure(ctx, result);
    } else {
      RoutePacket(ctx, packet);
    }
  }
  av::av_packet_free(&packet);
}

}  // namespace

// Status moves from Starting to Running, or from Starting to Failed and then to FailedAndFinished
// after cleanup. OpenPlayback waits on these steps.
void ReadThreadMain(PlaybackContext* context) {
  PlaybackContext& ctx = *context;
  ctx.Input = av::avformat_alloc_context();
  int result = -1;
  if (ctx.Input) {
    // Installed before opening, so the open itself can be interrupted.
    ctx.Input->interrupt_callback.callback = InterruptCallback;
    ctx.Input->interrupt_callback.opaque = &ctx;
    if (OpenInput(ctx)) {
      ctx.Status = static_cast<int>(OpenStatus::Running);
      ReadLoop(ctx);
      while (!ctx.AbortRequest) SleepMs(100);
      result = 0;
    }
  } else {
    ctx.Player->SetLastErrMsg("av_mallocz() failed.");
  }
  if (ctx.Status != static_cast<int>(OpenStatus::Running)) {
    ctx.Status = static_cast<int>(OpenStatus::Failed);
  }
  if (ctx.Input) {
    CloseStreamComponent(ctx, AVMEDIA_TYPE_AUDIO);
    CloseStreamComponent(ctx, AVMEDIA_TYPE_VIDEO);
    CloseStreamComponent(ctx, AVMEDIA_TYPE_SUBTITLE);
    ctx.Player->DetachProbe();
    av::avformat_close_input(&ctx.Input);
  }
  if (result != 0 && ctx.Status == static_cast<int>(OpenStatus::Running)) {
    ctx.Player->PushPlayEvent(PlayEventKind::QuitRequest, &ctx);
  }
  // Failed becomes FailedAndFinished only after the input is closed, which ends OpenPlayback's
  // second wait.
  if (ctx.Status == static_cast<int>(OpenStatus::Failed)) {
    ctx.Status = static_cast<int>(OpenStatus::FailedAndFinished);
  }
}

// Starts the read thread and polls its Status every 10 ms; on the main thread, ServiceMainThread
// runs between polls. Returns the context on Running and null on failure.
std::shared_ptr<PlaybackContext> OpenPlayback(TCustomPlayer* player, const std::string& file_name,
                                              bool start_paused) {
  auto ctx = std::make_shared<PlaybackContext>(player);
  if (start_paused) {
    ctx->Paused = true;
    // Starting paused sets StartPausedCounter to 1 and clears any pending step.
    ctx->StartPausedCounter = 1;
    player->ClearStep();
  }
  ctx->FileName = file_name;
  try {
    ctx->ReadThread = std::thread(ReadThreadMain, ctx.get());
  } catch (const std::system_error&) {
    player->ReportPlayerError("SDL_CreateThread() failed.", true);
    return nullptr;
  }
  const bool main = OnMainThread();
  while (ctx->Status == static_cast<int>(OpenStatus::Starting)) {
    if (main) ServiceMainThread();
    SleepMs(10);
  }
  if (ctx->Status == static_cast<int>(OpenStatus::Running)) {
    // With no video stream, a waveform is shown unless display is disabled.
    if (ctx->VideoStream < 0 && !player->DisableDisplay()) ctx->WaveformDisplay = true;
    ctx->RefreshThread = std::thread(RefreshThreadMain, ctx.get());
    return ctx;
  }
  // On failure it waits for the read thread's cleanup, then joins the thread before returning
  // null.
  while (ctx->Status == static_cast<int>(OpenStatus::Failed)) {
    if (main) ServiceMainThread();
    SleepMs(10);
  }
  ctx->ReadThread.join();
  return nullptr;
}

}  // namespace kestrel
