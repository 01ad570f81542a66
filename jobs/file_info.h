// What the file information window shows for a source file: its shortened name, its
// duration, the container format, and the first video stream and the first audio stream
// (by the probe's first-index values, whatever their position in the file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "probe/probe_records.h"

namespace kestrel {
class TCustomAVProbe;
}

namespace kestrel::jobs {

struct TFileInfoTexts {
  std::string name;      // ShortFileInfoName of the path
  std::string duration;  // "83.250 Second"
  std::string format;    // the container format's short name
  bool has_video = false;
  std::string resolution;  // "640x480"
  std::string video_bit_rate;
  std::string frame_rate;    // "25", "29.97"
  std::string total_frames;  // declared, else "about N" from the duration; empty when neither
  bool has_audio = false;
  std::string audio_format;  // from the probe's description: "mp3"
  std::string audio_bit_rate;
  std::string sample_rate;
  std::string channels;
  std::string error;  // why the file could not be read; everything else empty then
};

// The codec of the first audio line of a probe's description: the text after the first
// "Audio: " up to the next comma (or the end of that line); empty without an audio line.
std::string AudioFormatOfDescription(std::string_view description);

// "25" for 25/1, "29.97" for 30000/1001 (at most three decimals); empty when unknown.
std::string FrameRateText(int num, int den);

// The frames the container declares, else an estimate from the duration and the frame
// rate ("about 2075"); empty when neither is known.
std::string TotalFramesText(const TVideoStreamInfo& video, std::int64_t container_duration_us);

// The texts for a probe that has loaded a file (numbers the probe does not know show as
// -1, as the probe reports them).
TFileInfoTexts FileInfoTextsOf(TCustomAVProbe& probe, const std::string& path);

// Opens the file with a probe of its own and reads the texts; `error` says why a file
// could not be read. The media libraries must be loaded. Any thread.
TFileInfoTexts ReadFileInfo(const std::string& path);

}  // namespace kestrel::jobs
