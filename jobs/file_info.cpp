/*
 * Turns a probed media file into the texts of the file information window. ReadFileInfo opens the
 * file with a probe of its own, and on success FileInfoTextsOf reads the container and the first
 * video and audio streams, passing each raw number through a small formatter that gives "unknown"
 * or an empty text for values the file does not give. Codec and container names are looked up in
 * fixed tables first, then trimmed from the libraries' descriptive names. When loading fails or an
 * exception is thrown, only the name and an error text are filled.
 */
#include "jobs/file_info.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <string>

#include "jobs/short_path.h"
#include "medialib/text_utils.h"
#include "probe/av_probe.h"
#include "probe/unreadable_file.h"

namespace kestrel::jobs {

namespace {

struct KnownName {
  std::string_view name;  // the libraries' short name
  std::string_view title;
};

// The codecs whose descriptive names do not start with the name users know.
constexpr KnownName kCodecTitles[] = {
    {"hevc", "HEVC (H.265)"}, {"ac3", "AC-3"},   {"eac3", "E-AC-3"}, {"av1", "AV1"},
    {"vp8", "VP8"},           {"vp9", "VP9"},    {"wmav1", "WMA 1"}, {"wmav2", "WMA 2"},
    {"wmv1", "WMV 7"},        {"wmv2", "WMV 8"}, {"wmv3", "WMV 9"},  {"mjpeg", "Motion JPEG"},
};

// Keyed by the demuxer's whole comma-separated name list, so only that exact string matches, not
// any one of its parts.
constexpr KnownName kContainerTitles[] = {
    {"mov,mp4,m4a,3gp,3g2,mj2", "MP4 / QuickTime"},
    {"matroska,webm", "Matroska / WebM"},
};

std::string_view TitleOf(const KnownName* table, size_t size, std::string_view name) {
  for (size_t i = 0; i < size; ++i)
    if (table[i].name == name) return table[i].title;
  return {};
}

}  // namespace

std::string CodecTitle(std::string_view name, std::string_view long_name) {
  const std::string_view known = TitleOf(kCodecTitles, std::size(kCodecTitles), name);
  if (!known.empty()) return std::string(known);
  if (long_name.empty()) return std::string(name);
  size_t end = long_name.size();
  // find gives npos for a stop that is absent, so min keeps the size unless a stop occurs: "H.264
  // / AVC / ..." has " / " at 5, which gives "H.264".
  for (std::string_view stop : {" / ", " ("}) end = std::min(end, long_name.find(stop));
  // A stop at position 0 would leave nothing, so the whole descriptive name is kept then.
  return std::string(long_name.substr(0, end == 0 ? long_name.size() : end));
}

std::string ContainerTitle(std::string_view name, std::string_view long_name) {
  const std::string_view known = TitleOf(kContainerTitles, std::size(kContainerTitles), name);
  if (!known.empty()) return std::string(known);
  return std::string(long_name.empty() ? name : long_name);
}

std::string DurationText(std::int64_t duration_us) {
  // Integer division drops the fraction: 83,900,000 us shows as 83 seconds.
  return duration_us < 0 ? "unknown" : FormatClock(duration_us / 1000000);
}

std::string BitRateText(std::int64_t bits_per_second) {
  if (bits_per_second <= 0) return "unknown";
  // Adding 500 before dividing rounds to the nearest kb/s: 127,500 gives 128, 127,499 gives 127.
  return std::to_string((bits_per_second + 500) / 1000) + " kb/s";
}

std::string SampleRateText(int hertz) {
  return hertz > 0 ? std::to_string(hertz) + " Hz" : std::string();
}

std::string ChannelsText(int channels) {
  switch (channels) {
    case 1:
      return "1 (mono)";
    case 2:
      return "2 (stereo)";
    case 6:
      return "6 (5.1)";
    case 8:
      return "8 (7.1)";
    default:
      return channels > 0 ? std::to_string(channels) : std::string();
  }
}

std::string FrameRateText(int num, int den) {
  if (num <= 0 || den <= 0) return {};
  if (num % den == 0) return std::to_string(num / den);
  // Three decimals, then trailing zeros and a bare dot are trimmed: 30000/1001 gives "29.970" and
  // so "29.97"; 1000001/1000000 gives "1.000" and so "1".
  std::string text = FormatText("%.3f", static_cast<double>(num) / den);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string TotalFramesText(const TVideoStreamInfo& video, std::int64_t container_duration_us) {
  if (video.FrameCount > 0) return std::to_string(video.FrameCount);
  const std::int64_t duration_us = video.DurationUS > 0 ? video.DurationUS : container_duration_us;
  if (duration_us <= 0 || video.FrameRateNum <= 0 || video.FrameRateDen <= 0) return {};
  // Seconds times num/den, rounded to the nearest frame: 83 s at 25/1 gives "about 2075".
  const double frames =
      static_cast<double>(duration_us) / 1e6 * video.FrameRateNum / video.FrameRateDen;
  return "about " + std::to_string(std::llround(frames));
}

TFileInfoTexts FileInfoTextsOf(TCustomAVProbe& probe, const std::string& path) {
  TFileInfoTexts texts;
  texts.name = ShortFileInfoName(path);
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  texts.duration = DurationText(file.Duration);
  texts.container = ContainerTitle(probe.FormatName(), probe.FormatLongName());

  const int video_index = probe.FirstVideoStreamIndex();
  TVideoStreamInfo video;
  // Each of the three tests must pass; otherwise has_video stays false and every video text stays
  // empty.
  if (video_index >= 0 && probe.IsVideoStream(video_index) &&
      probe.GetVideoStreamInfo(video_index, video)) {
    texts.has_video = true;
    texts.format =
        CodecTitle(probe.StreamCodecName(video_index), probe.StreamCodecLongName(video_index));
    texts.resolution = std::to_string(video.Width) + "x" + std::to_string(video.Height);
    texts.video_bit_rate = BitRateText(video.BitRate);
    texts.frame_rate = FrameRateText(video.FrameRateNum, video.FrameRateDen);
    texts.total_frames = TotalFramesText(video, file.Duration);
  }

  const int audio_index = probe.FirstAudioStreamIndex();
  TAudioStreamInfo audio;
  if (audio_index >= 0 && probe.IsAudioStream(audio_index) &&
      probe.GetAudioStreamInfo(audio_index, audio)) {
    texts.has_audio = true;
    texts.audio_format =
        CodecTitle(probe.StreamCodecName(audio_index), probe.StreamCodecLongName(audio_index));
    texts.audio_bit_rate = BitRateText(audio.BitRate);
    texts.sample_rate = SampleRateText(audio.SampleRate);
    texts.channels = ChannelsText(audio.Channels);
  }
  return texts;
}

TFileInfoTexts ReadFileInfo(const std::string& path) {
  TAVProbe probe;
  std::string error;
  try {
    if (probe.LoadFile(path)) {
      TFileInfoTexts texts = FileInfoTextsOf(probe, path);
      // Closed only on this path; the texts have already been copied out of the probe.
      probe.CloseFile();
      return texts;
    }
    error = UnreadableFileText(path, probe.LastErrMsg());
  } catch (const std::exception& e) {  // the media libraries are not loaded
    error = e.what();
  }
  TFileInfoTexts texts;
  texts.name = ShortFileInfoName(path);
  // A generic text is used when neither the probe nor the exception gave a reason, so error is
  // never empty on this path and callers can test it.
  texts.error = error.empty() ? "The file could not be read." : error;
  return texts;
}

}  // namespace kestrel::jobs
