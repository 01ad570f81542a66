#include "jobs/file_info.h"

#include <cmath>
#include <exception>
#include <string>

#include "jobs/short_path.h"
#include "medialib/text_utils.h"
#include "probe/av_probe.h"
#include "probe/unreadable_file.h"

namespace kestrel::jobs {

std::string AudioFormatOfDescription(std::string_view description) {
  constexpr std::string_view kAudio = "Audio: ";
  const size_t at = description.find(kAudio);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = description.substr(at + kAudio.size());
  return std::string(rest.substr(0, rest.find_first_of(",\r\n")));
}

std::string FrameRateText(int num, int den) {
  if (num <= 0 || den <= 0) return {};
  if (num % den == 0) return std::to_string(num / den);
  std::string text = FormatText("%.3f", static_cast<double>(num) / den);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string TotalFramesText(const TVideoStreamInfo& video, std::int64_t container_duration_us) {
  if (video.FrameCount > 0) return std::to_string(video.FrameCount);
  const std::int64_t duration_us = video.DurationUS > 0 ? video.DurationUS : container_duration_us;
  if (duration_us <= 0 || video.FrameRateNum <= 0 || video.FrameRateDen <= 0) return {};
  const double frames =
      static_cast<double>(duration_us) / 1e6 * video.FrameRateNum / video.FrameRateDen;
  return "about " + std::to_string(std::llround(frames));
}

TFileInfoTexts FileInfoTextsOf(TCustomAVProbe& probe, const std::string& path) {
  TFileInfoTexts texts;
  texts.name = ShortFileInfoName(path);
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  texts.duration =
      (file.Duration >= 0 ? FormatDecimalSeconds(file.Duration) : std::string("unknown")) +
      " Second";
  texts.format = probe.FormatName();

  const int video_index = probe.FirstVideoStreamIndex();
  TVideoStreamInfo video;
  if (video_index >= 0 && probe.IsVideoStream(video_index) &&
      probe.GetVideoStreamInfo(video_index, video)) {
    texts.has_video = true;
    texts.resolution = std::to_string(video.Width) + "x" + std::to_string(video.Height);
    texts.video_bit_rate = std::to_string(video.BitRate);
    texts.frame_rate = FrameRateText(video.FrameRateNum, video.FrameRateDen);
    texts.total_frames = TotalFramesText(video, file.Duration);
  }

  const int audio_index = probe.FirstAudioStreamIndex();
  TAudioStreamInfo audio;
  if (audio_index >= 0 && probe.IsAudioStream(audio_index) &&
      probe.GetAudioStreamInfo(audio_index, audio)) {
    texts.has_audio = true;
    std::string description;
    probe.GetFileInfoText(description);
    texts.audio_format = AudioFormatOfDescription(description);
    texts.audio_bit_rate = std::to_string(audio.BitRate);
    texts.sample_rate = std::to_string(audio.SampleRate);
    texts.channels = std::to_string(audio.Channels);
  }
  return texts;
}

TFileInfoTexts ReadFileInfo(const std::string& path) {
  TAVProbe probe;
  std::string error;
  try {
    if (probe.LoadFile(path)) {
      TFileInfoTexts texts = FileInfoTextsOf(probe, path);
      probe.CloseFile();
      return texts;
    }
    error = UnreadableFileText(path, probe.LastErrMsg());
  } catch (const std::exception& e) {  // the media libraries are not loaded
    error = e.what();
  }
  TFileInfoTexts texts;
  texts.name = ShortFileInfoName(path);
  texts.error = error.empty() ? "The file could not be read." : error;
  return texts;
}

}  // namespace kestrel::jobs
