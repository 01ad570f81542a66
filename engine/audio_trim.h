// Cutting decoded sound to the start a conversion asked for, to the sample.
#pragma once

#include <cstdint>

#include "medialib/av.h"

namespace kestrel {

// Leaves in `frame` only the samples timed from `begin_us` on, `pts_us` being the time of
// its first sample; the cut moves the frame's sample pointers and count (its buffers are
// untouched) and `pts_us` with them. Returns false when no sample is left. Frames of an
// unknown rate or time are left whole.
bool TrimAudioFrameStart(AVFrame& frame, int64_t& pts_us, int64_t begin_us);

}  // namespace kestrel
