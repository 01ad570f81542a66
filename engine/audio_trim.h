// Cutting decoded sound to the span a conversion asked for, to the sample.
#pragma once

#include <cstdint>

#include "medialib/av.h"

namespace kestrel {

// Leaves in `frame` only the samples timed within [begin_us, end_us) (INT64_MIN and
// INT64_MAX for no bound), `pts_us` being the time of its first sample; the cut moves the
// frame's sample pointers and count (its buffers are untouched) and `pts_us` with them.
// Returns false when no sample is left. Frames of an unknown rate are left whole.
bool TrimAudioFrame(AVFrame& frame, int64_t& pts_us, int64_t begin_us, int64_t end_us);

}  // namespace kestrel
