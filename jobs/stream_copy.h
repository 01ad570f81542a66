// Copying a source's stream as it is when it already fits the profile: the same codec,
// frame size, frame rate and aspect (video) or sample rate and channels (audio), and a
// bit rate not above the profile's. Only a stream the job does not change is copied: a
// crop, zoom or pad, a mark or a colour change re-encodes the video, a volume change the
// audio. The decision is plain data in, plain data out; the run preparation applies it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/task_records.h"
#include "jobs/job_record.h"

namespace kestrel::jobs {

// What the probe says of a source's streams (-1 where it does not know).
struct TCopyVideoSource {
  int streams = 0;
  std::string codec;  // the codec's short name ("h264")
  int width = -1;     // the stored pictures, before any turn
  int height = -1;
  int rotation = 0;            // degrees a player turns the pictures
  double frame_rate = -1;      // frames per second
  double display_aspect = -1;  // width / height as shown
  std::int64_t bit_rate = -1;  // bit/s
};

struct TCopyAudioSource {
  int streams = 0;
  std::string codec;
  int sample_rate = -1;
  int channels = -1;
  std::int64_t bit_rate = -1;
};

struct TCopySource {
  std::string container;  // the demuxer's short name ("mov,mp4,m4a,3gp,3g2,mj2", "mpegts")
  TCopyVideoSource video;
  TCopyAudioSource audio;
};

// What the profile's output would be made of (engine/output_codecs.h).
struct TCopyTarget {
  std::string container;    // the muxer's short name
  std::string video_codec;  // what the profile's encoders make
  std::string audio_codec;
  bool takes_video = false;  // the muxer writes the source's video codec as it is
  bool takes_audio = false;
};

struct TCopyChoice {
  bool video = false;
  bool audio = false;
  std::string video_filter;   // a bitstream filter the copied video needs ("vbsf"), or empty
  std::string audio_filter;   // ("absf")
  std::string why_not_video;  // why a video stream is re-encoded (empty when copied or none)
  std::string why_not_audio;
};

// `built` holds the options the builder made for the job's profile.
TCopyChoice ChooseStreamCopy(const TCopySource& source, const TCopyTarget& target,
                             const TlvFilesRecord& job, const TOutputOptions& built);

// Turns the built options into copying ones for the chosen streams: the codec "copy",
// no encoder settings for them, their bitstream filters as extra lines, and no picture
// hook when the video is copied (its pictures are never decoded).
void ApplyStreamCopy(const TCopyChoice& choice, TOutputOptions& out);

// A cut of copied video can only begin at a keyframe: the job's trim start moves back
// to `keyframe_us` and its length grows by as much, so that it still ends where the user
// cut it.
void StartAtKeyframe(std::int64_t keyframe_us, std::int64_t trim_start_us,
                     std::int64_t trim_length_us, TInputOptions& in, TOutputOptions& out);

// What the row and the command line say of a job that copies: "video and audio copied",
// "audio copied", with ", from the keyframe at 00:00:01.000 (0.500 s before the cut)"
// when a trim start moved; empty when nothing is copied.
std::string CopyNote(const TCopyChoice& choice, std::int64_t trim_start_us,
                     std::int64_t keyframe_us);

}  // namespace kestrel::jobs
