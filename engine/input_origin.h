// The time of an input that becomes time 0 of the outputs.
#pragma once

#include <cstdint>

#include "medialib/av.h"

namespace kestrel {

// The earliest start among the streams a conversion takes from `context` (the best stream
// of each kind that is not turned off or discarded), in AV_TIME_BASE units; the file's own
// start when none of them has a known start; AV_NOPTS_VALUE when that is unknown too.
//
// The file's own start is the earliest of all its streams, among them streams no output
// reads: bytes before a program stream's first pack can hold a stray packet that opens a
// stream of its own with any timestamp. Taking that as time 0 would delay every output
// stream by the same amount, and the pictures, made at a constant rate from time 0,
// would repeat their first frame over the delay while the sound would start late.
int64_t InputTimeOrigin(const AVFormatContext* context, bool video, bool audio, bool subtitle);

}  // namespace kestrel
