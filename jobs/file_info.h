// What the file information window shows for a source file: its shortened name, its
// duration, the container, and the first video stream and the first audio stream (by the
// probe's first-index values, whatever their position in the file). Codecs and containers
// go by the names users know them by ("H.264", "AAC"), rates with their units, times as
// H:MM:SS.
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
  std::string name;       // ShortFileInfoName of the path
  std::string duration;   // "0:01:23"
  std::string container;  // "MP4 / QuickTime", "Matroska / WebM"
  bool has_video = false;
  std::string format;          // the video codec: "H.264"
  std::string resolution;      // "640x480"
  std::string video_bit_rate;  // "1500 kb/s"
  std::string frame_rate;      // "25", "29.97"
  std::string total_frames;    // declared, else "about N" from the duration; empty when neither
  bool has_audio = false;
  std::string audio_format;    // "MP3", "AAC"
  std::string audio_bit_rate;  // "128 kb/s"
  std::string sample_rate;     // "44100 Hz"
  std::string channels;        // "2 (stereo)"
  std::string error;           // why the file could not be read; everything else empty then
};

// A codec as users know it, from the libraries' short name ("h264") and descriptive
// name ("H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10"): a few by a table ("HEVC (H.265)",
// "AC-3"), the others by the descriptive name up to its first " / " or " (" ("H.264",
// "AAC", "MP3", "PCM signed 16-bit little-endian"); the short name when there is no
// descriptive one; empty when neither is known.
std::string CodecTitle(std::string_view name, std::string_view long_name);
// A container as users know it, from the demuxer's names ("mov,mp4,m4a,3gp,3g2,mj2",
// "QuickTime / MOV"): "MP4 / QuickTime"; the descriptive name for the others.
std::string ContainerTitle(std::string_view name, std::string_view long_name);

// "1:02:03" (whole seconds); "unknown" for a negative duration.
std::string DurationText(std::int64_t duration_us);
// "128 kb/s" (rounded); "unknown" when the file does not say (0 or less).
std::string BitRateText(std::int64_t bits_per_second);
// "44100 Hz"; empty when unknown.
std::string SampleRateText(int hertz);
// "1 (mono)", "2 (stereo)", "6 (5.1)", else the number; empty when unknown.
std::string ChannelsText(int channels);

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
