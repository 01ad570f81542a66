// Finding where a cut can begin without decoding: the keyframe of a file's video at or
// before a point in time.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

struct TKeyframeAt {
  bool ok = false;
  std::string error;          // why no keyframe was found (when !ok)
  std::int64_t time_us = -1;  // the keyframe's presentation time from the file's start
};

// The last keyframe of the first video stream whose presentation time is at or before
// `time_us` (microseconds from the file's start, as a trim start counts them). Reads
// packets only; the file's libraries must be loaded (kProbeLibs).
TKeyframeAt KeyframeAtOrBefore(const std::string& file_name, std::int64_t time_us);

}  // namespace kestrel
