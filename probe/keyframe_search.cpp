#include "probe/keyframe_search.h"

#include "medialib/av.h"
#include "probe/av_probe.h"

namespace kestrel {
namespace {

constexpr AVRational kMicroseconds{1, 1000000};

// Pictures that follow a keyframe in decoding order may show before it: the scan goes
// on this far past the point before it gives up looking for a later keyframe.
constexpr std::int64_t kReorderSlackUs = 2000000;

// Scans from where the file is positioned; the keyframe's pts in the stream's time base,
// or AV_NOPTS_VALUE when none at or before `target` was seen.
std::int64_t ScanForKeyframe(AVFormatContext* context, int stream, std::int64_t target) {
  const AVStream* st = context->streams[stream];
  const std::int64_t slack = av::av_rescale_q(kReorderSlackUs, kMicroseconds, st->time_base);
  std::int64_t found = AV_NOPTS_VALUE;
  AVPacket* packet = av::av_packet_alloc();
  if (!packet) return found;
  while (av::av_read_frame(context, packet) >= 0) {
    const bool ours = packet->stream_index == stream;
    const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    av::av_packet_unref(packet);
    if (!ours || pts == AV_NOPTS_VALUE) continue;
    if (key && pts <= target && (found == AV_NOPTS_VALUE || pts > found)) found = pts;
    if (dts > target + slack) break;
  }
  av::av_packet_free(&packet);
  return found;
}

}  // namespace

TKeyframeAt KeyframeAtOrBefore(const std::string& file_name, std::int64_t time_us) {
  TKeyframeAt result;
  TAVProbe probe;
  if (!probe.LoadFile(file_name)) {
    result.error = probe.LastErrMsg();
    return result;
  }
  AVFormatContext* context = probe.FormatContext();
  const int stream = probe.FirstVideoStreamIndex();
  if (!context || stream < 0) {
    result.error = file_name + ": no video stream";
    return result;
  }
  const AVStream* st = context->streams[stream];
  const std::int64_t start_us = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
  const std::int64_t target = av::av_rescale_q(start_us + time_us, kMicroseconds, st->time_base);
  // The index puts the read at a keyframe at or before the point; where that fails (no
  // index, a seek by bytes that lands late) the file is read from its start.
  std::int64_t found = AV_NOPTS_VALUE;
  if (av::av_seek_frame(context, stream, target, AVSEEK_FLAG_BACKWARD) >= 0)
    found = ScanForKeyframe(context, stream, target);
  if (found == AV_NOPTS_VALUE &&
      av::avformat_seek_file(context, -1, INT64_MIN, start_us, start_us, 0) >= 0)
    found = ScanForKeyframe(context, stream, target);
  probe.CloseFile();
  if (found == AV_NOPTS_VALUE) {
    result.error = file_name + ": no keyframe at or before the cut";
    return result;
  }
  // Rounded down, so that the keyframe is not taken for a picture before the cut.
  const std::int64_t key_us =
      av::av_rescale_q_rnd(found, st->time_base, kMicroseconds,
                           static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX)) -
      start_us;
  result.ok = true;
  result.time_us = key_us < 0 ? 0 : key_us;
  return result;
}

}  // namespace kestrel
