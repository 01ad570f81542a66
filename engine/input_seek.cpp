#include "engine/input_seek.h"

#include <algorithm>

namespace kestrel {
namespace {

constexpr int kMaxTries = 6;           // steps back 0.5, 1, 2, 4, 8, 16 s at most
constexpr int kMaxPacketsRead = 2000;  // packets read to judge one seek point
constexpr int64_t kFirstStep = AV_TIME_BASE / 2;
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

struct PacketHolder {
  AVPacket* packet = av::av_packet_alloc();
  ~PacketHolder() { av::av_packet_free(&packet); }
};

// Whether reading from the current position decodes every picture from `timestamp` on:
// a video keyframe comes before any other picture timed after `timestamp`. Keyframe flags
// of the first packet after a seek are not reliable in every format, so a start on an
// unflagged packet timed up to `timestamp` is judged by the keyframe that follows it. The
// end of the file or a long run without pictures counts as decodable: nothing is lost.
bool DecodableFromHere(AVFormatContext* context, int video, int64_t timestamp) {
  PacketHolder holder;
  AVPacket* packet = holder.packet;
  if (!packet) return true;
  const AVRational tb = context->streams[video]->time_base;
  for (int k = 0; k < kMaxPacketsRead; ++k) {
    if (av::av_read_frame(context, packet) < 0) return true;
    const bool met = packet->stream_index == video;
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    const int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    av::av_packet_unref(packet);
    if (!met) continue;
    if (key) return true;
    if (time != AV_NOPTS_VALUE && av::av_compare_ts(time, tb, timestamp, kMicroseconds) > 0)
      return false;
  }
  return true;
}

int SeekTo(AVFormatContext* context, int64_t timestamp, bool from_start) {
  if (from_start && !(context->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
      av::av_seek_frame(context, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
    return 0;
  return av::av_seek_frame(context, -1, timestamp, AVSEEK_FLAG_BACKWARD);
}

}  // namespace

int SeekToDecodablePoint(AVFormatContext* context, int64_t timestamp, bool pictures_wanted) {
  int ret = SeekTo(context, timestamp, false);
  if (ret < 0) return ret;
  const int video = av::av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (!pictures_wanted || video < 0 ||
      (context->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
    return ret;
  if (DecodableFromHere(context, video, timestamp)) return SeekTo(context, timestamp, false);
  const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
  int64_t step = kFirstStep;
  for (int tries = 0; tries < kMaxTries; ++tries, step *= 2) {
    const int64_t earlier = std::max(start, timestamp - step);
    const bool from_start = earlier == start;
    if (SeekTo(context, earlier, from_start) >= 0 && DecodableFromHere(context, video, timestamp))
      return SeekTo(context, earlier, from_start);
    if (from_start) break;
  }
  return SeekTo(context, timestamp, false);
}

}  // namespace kestrel
