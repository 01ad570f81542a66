/*
 * Decides whether a job can copy the source's video or audio stream unchanged instead of
 * re-encoding it, and rewrites the output options when it can. ChooseStreamCopy runs VideoMisfit
 * and AudioMisfit, which each return the first reason found in a fixed order of checks. It also
 * records which bitstream filter the change of container needs. ApplyStreamCopy then sets the
 * codecs to copy, clears the encoding settings and adds the filters as vbsf/absf lines to
 * ExtOptions. StartAtKeyframe and CopyNote deal with a cut whose start falls after the preceding
 * keyframe.
 */
#include "jobs/stream_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "jobs/option_text.h"
#include "medialib/text_utils.h"

namespace kestrel::jobs {
namespace {

// Frame rates that differ by less than this share are the same (29.97 and 30000/1001).
constexpr double kRateTolerance = 0.001;
// Display aspects within one percent count as equal, so 16:9 (about 1.778) matches 1.77.
constexpr double kAspectTolerance = 0.01;

bool IsIn(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool Near(double a, double b, double share) {
  // The allowed difference scales with the larger value: 25 against 25.02 differs by 0.02, inside
  // 0.001 × 25.02 ≈ 0.025.
  return std::fabs(a - b) <= share * std::max(std::fabs(a), std::fabs(b));
}

std::string Kbit(std::int64_t bit_rate) {
  // Integer division truncates: 128,999 b/s reads as 128 kbit/s.
  return std::to_string(bit_rate / 1000) + " kbit/s";
}

// How H.264, HEVC and AAC streams are packed: with start codes and ADTS headers (as
// broadcast streams carry them) or with their parameters in the stream's header (as
// files made for players do).
enum class TPacking { kStartCodes, kHeaders, kUnknown };

TPacking SourcePacking(const std::string& demuxer) {
  // The mov family is matched as one exact comma-joined string, not as separate names.
  if (IsIn(demuxer, {"mpegts", "mpeg", "h264", "hevc", "aac"})) return TPacking::kStartCodes;
  if (IsIn(demuxer, {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "flv"})) return TPacking::kHeaders;
  return TPacking::kUnknown;
}

// The muxers that take either packing of H.264 and HEVC and store it their own way.
bool RepacksVideo(const std::string& muxer) {
  return IsIn(muxer, {"mp4", "mov", "ipod", "psp", "3gp", "3g2", "matroska"});
}

TPacking TargetPacking(const std::string& muxer) {
  if (IsIn(muxer, {"mpegts", "mpeg", "vob", "dvd", "svcd", "vcd", "avi", "h264", "hevc", "adts"}))
    return TPacking::kStartCodes;
  if (IsIn(muxer, {"mp4", "mov", "ipod", "psp", "3gp", "3g2", "matroska", "flv"}))
    return TPacking::kHeaders;
  return TPacking::kUnknown;
}

struct TFilterNeed {
  bool possible = true;
  std::string filter;
};

TFilterNeed VideoFilterFor(const std::string& codec, const std::string& demuxer,
                           const std::string& muxer) {
  // MPEG-4 from AVI gets mpeg4_unpack_bframes whenever the target muxer is not avi, and packing is
  // never consulted for it; any other codec but H.264 and HEVC needs no filter.
  if (codec == "mpeg4" && demuxer == "avi" && muxer != "avi") return {true, "mpeg4_unpack_bframes"};
  if (codec != "h264" && codec != "hevc") return {};
  const TPacking from = SourcePacking(demuxer);
  const TPacking to = TargetPacking(muxer);
  // An unknown demuxer or muxer makes the copy impossible instead of guessing the packing.
  if (from == TPacking::kUnknown || to == TPacking::kUnknown) return {false, {}};
  if (from == TPacking::kHeaders && to == TPacking::kStartCodes)
    return {true, codec == "h264" ? "h264_mp4toannexb" : "hevc_mp4toannexb"};
  // Start-code streams may go into a header container only when its muxer repacks them; flv is a
  // header target outside that list, so H.264 from mpegts into flv is refused.
  if (from == TPacking::kStartCodes && to == TPacking::kHeaders && !RepacksVideo(muxer))
    return {false, {}};
  return {};
}

TFilterNeed AudioFilterFor(const std::string& codec, const std::string& demuxer,
                           const std::string& muxer) {
  if (codec != "aac") return {};
  const TPacking from = SourcePacking(demuxer);
  const TPacking to = TargetPacking(muxer);
  if (from == TPacking::kUnknown) return {false, {}};
  // ADTS AAC going into mp4 or matroska needs aac_adtstoasc, and going to a muxer of unknown
  // packing it is refused; AAC from a header source is left alone for any target.
  if (from == TPacking::kStartCodes && to == TPacking::kHeaders) return {true, "aac_adtstoasc"};
  if (from == TPacking::kStartCodes && to != TPacking::kStartCodes) return {false, {}};
  return {};
}

// Width and height of "WxH" or "W:H"; false when the text is not such a pair.
bool ParsePair(const std::string& text, char separator, double& first, double& second) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  const auto a = ParseNumber(text.substr(0, at));
  const auto b = ParseNumber(text.substr(at + 1));
  // Zero, negative or unparseable halves reject the pair, and the callers count that as a
  // mismatch.
  if (!a || !b || *a <= 0 || *b <= 0) return false;
  first = static_cast<double>(*a);
  second = static_cast<double>(*b);
  return true;
}

// A profile without a bit rate takes any; one with a bit rate takes a source known to use
// no more.
std::string BitRateMisfit(const char* kind, std::int64_t source, std::int32_t profile) {
  if (profile <= 0) return {};
  // A profile with a set bit rate refuses a source of unknown rate, because the copy could exceed
  // the limit.
  if (source <= 0) return std::string("the source's ") + kind + " bit rate is not known";
  if (source <= profile) return {};
  return std::string("the source's ") + kind + " bit rate " + Kbit(source) +
         " is above the profile's " + Kbit(profile);
}

std::string ContainerMisfit(const std::string& codec, bool taken, const TFilterNeed& filter,
                            const TCopySource& source, const TCopyTarget& target) {
  if (!taken) return target.container + " does not take " + codec + " as it is";
  if (!filter.possible)
    return "the " + codec + " stream cannot be repacked from " + source.container + " for " +
           target.container;
  return {};
}

// Why the video cannot be copied; empty when it can.
std::string VideoMisfit(const TCopySource& source, const TCopyTarget& target,
                        const TlvFilesRecord& job, const TOutputOptions& built) {
  const TCopyVideoSource& v = source.video;
  // The first failing check is the reason shown, so a disc profile is reported before any crop or
  // codec difference.
  if (v.streams > 1) return "the source has more than one video stream";
  if (built.TargetType != 0) return "the profile makes a disc format";
  if (job.CropTop > 0 || job.CropLeft > 0 || job.CropBottom > 0 || job.CropRight > 0)
    return "the job crops the picture";
  if (!HasNoEffects(job)) return "the job marks or colours the picture";
  if (!built.VideoFilters.empty() || built.CropTop > 0 || built.CropLeft > 0 ||
      built.CropBottom > 0 || built.CropRight > 0)
    return "the profile's zoom mode crops or pads the picture";
  if (v.rotation != 0) return "the source's pictures are turned";
  if (v.codec.empty() || v.codec != target.video_codec)
    return "the profile makes " +
           (target.video_codec.empty() ? "another codec" : target.video_codec) +
           (v.codec.empty() ? "" : ", the source is " + v.codec);
  // An empty frame size leaves the size free, while one that does not parse is a mismatch; a
  // profile of 1280x720 against a 1920x1080 source yields "the profile's frame size 1280x720 is
  // not the source's 1920x1080".
  double w = 0, h = 0;
  if (!built.FrameSize.empty() &&
      (!ParsePair(built.FrameSize, 'x', w, h) || w != v.width || h != v.height))
    return "the profile's frame size " + built.FrameSize + " is not the source's " +
           std::to_string(v.width) + "x" + std::to_string(v.height);
  // An unknown source aspect (0 or less) never matches an aspect the profile sets.
  if (!built.FrameAspectRatio.empty() &&
      (!ParsePair(built.FrameAspectRatio, ':', w, h) || v.display_aspect <= 0 ||
       !Near(w / h, v.display_aspect, kAspectTolerance)))
    return "the profile's aspect " + built.FrameAspectRatio + " is not the source's";
  if (!built.FrameRate.empty()) {
    const auto rate = ParseNumber(built.FrameRate);
    if (!rate || v.frame_rate <= 0 ||
        !Near(static_cast<double>(*rate), v.frame_rate, kRateTolerance))
      return "the profile's frame rate " + built.FrameRate + " is not the source's";
  }
  if (std::string why = BitRateMisfit("video", v.bit_rate, built.VideoBitrate); !why.empty())
    return why;
  return ContainerMisfit(v.codec, target.takes_video,
                         VideoFilterFor(v.codec, source.container, target.container), source,
                         target);
}

std::string AudioMisfit(const TCopySource& source, const TCopyTarget& target,
                        const TOutputOptions& built) {
  const TCopyAudioSource& a = source.audio;
  if (a.streams > 1) return "the source has more than one audio stream";
  if (built.TargetType != 0) return "the profile makes a disc format";
  // Only a negative volume or 256 lets the audio pass; any other value needs re-encoding.
  if (built.AudioVolume >= 0 && built.AudioVolume != 256) return "the profile changes the volume";
  if (a.codec.empty() || a.codec != target.audio_codec)
    return "the profile makes " +
           (target.audio_codec.empty() ? "another codec" : target.audio_codec) +
           (a.codec.empty() ? "" : ", the source is " + a.codec);
  if (built.AudioSampleRate > 0 && built.AudioSampleRate != a.sample_rate)
    return "the profile's sample rate " + std::to_string(built.AudioSampleRate) +
           " Hz is not the source's";
  if (built.AudioChannels > 0 && built.AudioChannels != a.channels)
    return "the profile's " + std::to_string(built.AudioChannels) +
           " channels are not the source's";
  if (std::string why = BitRateMisfit("audio", a.bit_rate, built.AudioBitrate); !why.empty())
    return why;
  return ContainerMisfit(a.codec, target.takes_audio,
                         AudioFilterFor(a.codec, source.container, target.container), source,
                         target);
}

void AppendLine(std::string& lines, const std::string& line) {
  lines += (lines.empty() ? "" : "\n") + line;
}

}  // namespace

TCopyChoice ChooseStreamCopy(const TCopySource& source, const TCopyTarget& target,
                             const TlvFilesRecord& job, const TOutputOptions& built) {
  TCopyChoice choice;
  // A disabled or absent stream gets neither a copy nor a reason; the filter is looked up again
  // because the misfit check returns only text.
  if (source.video.streams > 0 && !built.DisableVideo) {
    choice.why_not_video = VideoMisfit(source, target, job, built);
    choice.video = choice.why_not_video.empty();
    if (choice.video)
      choice.video_filter =
          VideoFilterFor(source.video.codec, source.container, target.container).filter;
  }
  if (source.audio.streams > 0 && !built.DisableAudio) {
    choice.why_not_audio = AudioMisfit(source, target, built);
    choice.audio = choice.why_not_audio.empty();
    if (choice.audio)
      choice.audio_filter =
          AudioFilterFor(source.audio.codec, source.container, target.container).filter;
  }
  return choice;
}

void ApplyStreamCopy(const TCopyChoice& choice, TOutputOptions& out) {
  if (choice.video) {
    out.VideoCodec = "copy";
    out.VideoPreset.clear();
    out.FrameSize.clear();
    out.FrameRate.clear();
    out.FrameAspectRatio.clear();
    // Encoding-only settings are reset to -1 or cleared so the copied stream is not also given
    // sizes, rates or presets.
    out.VideoBitrate = out.VideoMaxRate = out.VideoMinRate = -1;
    out.VideoBitrateTolerance = out.VideoBufSize = out.GroupPictureSize = -1;
    out.CustomHook = false;
    // The filter becomes an extra option line, joined to any existing ExtOptions lines by a
    // newline.
    if (!choice.video_filter.empty()) AppendLine(out.ExtOptions, "vbsf=" + choice.video_filter);
  }
  if (choice.audio) {
    out.AudioCodec = "copy";
    out.AudioPreset.clear();
    out.AudioSampleRate = out.AudioChannels = out.AudioBitrate = -1;
    out.AudioBitrateTolerance = -1;
    out.AudioVolume = -1;
    if (!choice.audio_filter.empty()) AppendLine(out.ExtOptions, "absf=" + choice.audio_filter);
  }
}

void StartAtKeyframe(std::int64_t keyframe_us, std::int64_t trim_start_us,
                     std::int64_t trim_length_us, TInputOptions& in, TOutputOptions& out) {
  // Nothing changes unless a known keyframe lies strictly before the cut.
  if (keyframe_us < 0 || keyframe_us >= trim_start_us) return;
  in.StartTime = keyframe_us;
  // The input starts earlier, so the length grows by the gap: a cut at 10 s lasting 5 s with a
  // keyframe at 8 s starts at 8 s and records 7 s; a length of 0 or less leaves RecordingTime as
  // it was.
  if (trim_length_us > 0) out.RecordingTime = trim_length_us + (trim_start_us - keyframe_us);
}

std::string CopyNote(const TCopyChoice& choice, std::int64_t trim_start_us,
                     std::int64_t keyframe_us) {
  if (!choice.video && !choice.audio) return {};
  std::string note = choice.video && choice.audio ? "video and audio copied"
                     : choice.video               ? "video copied"
                                                  : "audio copied";
  // The keyframe remark uses the same condition as StartAtKeyframe and appears only when the video
  // is copied.
  if (choice.video && keyframe_us >= 0 && keyframe_us < trim_start_us)
    note += ", from the keyframe at " + FormatTime(keyframe_us) + " (" +
            FormatDecimalSeconds(trim_start_us - keyframe_us) + " s before the cut)";
  return note;
}

}  // namespace kestrel::jobs
