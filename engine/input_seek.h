// Seeking an input before conversion so that its first pictures can be decoded.
#pragma once

#include <cstdint>

#include "medialib/av.h"

namespace kestrel {

// Seeks `context` to `timestamp` (AV_TIME_BASE units, the file's own clock) so that
// reading starts at or before it. Formats that seek by the timestamps of any packet
// (MPEG program streams among them) can land between two keyframes of the video: the
// pictures up to the next keyframe could then not be decoded and the converted video
// would start late. When the first video packet after the seek is not a keyframe, earlier
// points are tried until one starts on a keyframe; if none does within a few tries, the
// plain seek stands; so it does when `pictures_wanted` is false. Returns the result of
// av_seek_frame for the chosen point.
int SeekToDecodablePoint(AVFormatContext* context, int64_t timestamp, bool pictures_wanted);

}  // namespace kestrel
