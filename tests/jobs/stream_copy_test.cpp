/*
 * Checks ChooseStreamCopy, which decides for video and audio separately whether the source stream
 * can pass into the output without re-encoding, picks any bitstream filter the repacking needs,
 * and otherwise gives a reason. Each case starts from a source, target, job record and built
 * options that all fit, then makes one change. ApplyStreamCopy then rewrites the built options for
 * the copied streams only. StartAtKeyframe moves a trimmed copy's start back to the keyframe and
 * keeps the cut's end. CopyNote describes what was copied.
 */
#include "jobs/stream_copy.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrel::jobs {
namespace {

// The mp4 family's demuxer name list, as a probe reports it.
constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";

// An H.264/AAC file that fits the iPod profile built below.
TCopySource FittingSource() {
  TCopySource source;
  source.container = kMp4;
  // 30000/1001 is the 29.97 the options ask for, 4/3 matches 320:240, and 500 kbit/s is under the
  // profile's 768 kbit/s, so the video fits.
  source.video = {1, "h264", 320, 240, 0, 30000.0 / 1001.0, 4.0 / 3.0, 500000};
  // 44100 Hz and two channels match the options, and 96 kbit/s is under 128 kbit/s.
  source.audio = {1, "aac", 44100, 2, 96000};
  return source;
}

TCopyTarget IpodTarget() {
  // An ipod container that takes both h264 video and aac audio.
  return {"ipod", "h264", "aac", true, true};
}

// Options as the iPod profile builds them; each case may change one field.
TOutputOptions IpodOptions() {
  TOutputOptions out;
  out.FileFormat = "ipod";
  out.VideoCodec = "libx264";
  out.VideoPreset = "libx264-ipod";
  out.FrameSize = "320x240";
  out.FrameAspectRatio = "320:240";
  out.FrameRate = "29.97";
  out.VideoBitrate = 768000;
  out.AudioCodec = "libfaac";
  out.AudioChannels = 2;
  out.AudioSampleRate = 44100;
  out.AudioBitrate = 128000;
  out.CustomHook = true;
  return out;
}

struct TCase {
  const char* name;
  // Changes exactly one of the four inputs so that the fitting baseline isolates one rule.
  std::function<void(TCopySource&, TCopyTarget&, TlvFilesRecord&, TOutputOptions&)> change;
  bool video;
  bool audio;
  const char* video_filter = "";
  const char* audio_filter = "";
  // Checked as a substring, so an empty value matches any reason.
  const char* why = "";  // part of the reason the first re-encoded stream gives
};

TEST(StreamCopy, ChoosesTheStreamsThatFitAndNamesWhyOthersDoNot) {
  using S = TCopySource;
  using T = TCopyTarget;
  using J = TlvFilesRecord;
  using O = TOutputOptions;
  const TCase cases[] = {
      {"fits", [](S&, T&, J&, O&) {}, true, true},
      {"no size, rate or aspect asked",
       [](S&, T&, J&, O& o) {
         // An empty size, rate and aspect ask for nothing, so the source's own values fit.
         o.FrameSize.clear();
         o.FrameRate.clear();
         o.FrameAspectRatio.clear();
       },
       true, true},
      {"video bit rate above", [](S& s, T&, J&, O&) { s.video.bit_rate = 900000; }, false, true, "",
       "", "900 kbit/s is above the profile's 768"},
      {"video bit rate unknown", [](S& s, T&, J&, O&) { s.video.bit_rate = -1; }, false, true, "",
       "", "not known"},
      {"audio bit rate above", [](S& s, T&, J&, O&) { s.audio.bit_rate = 192000; }, true, false, "",
       "", "192 kbit/s"},
      {"crop", [](S&, T&, J& j, O&) { j.CropLeft = 8; }, false, true, "", "", "crops"},
      {"text mark", [](S&, T&, J& j, O&) { j.WaterText = "hello"; }, false, true, "", "", "marks"},
      {"colour", [](S&, T&, J& j, O&) { j.Saturation = 100; }, false, true, "", "", "colours"},
      {"zoom pads", [](S&, T&, J&, O& o) { o.VideoFilters = "pad=320:260:0:10"; }, false, true, "",
       "", "zoom"},
      {"pan crops", [](S&, T&, J&, O& o) { o.CropLeft = o.CropRight = 20; }, false, true},
      {"other size",
       [](S& s, T&, J&, O&) {
         s.video.width = 640;
         s.video.height = 480;
       },
       false, true, "", "", "640x480"},
      {"other rate", [](S& s, T&, J&, O&) { s.video.frame_rate = 25; }, false, true, "", "",
       "frame rate"},
      {"30 is not 29.97", [](S& s, T&, J&, O&) { s.video.frame_rate = 30; }, false, true},
      {"wide pictures", [](S& s, T&, J&, O&) { s.video.display_aspect = 16.0 / 9.0; }, false, true,
       "", "", "aspect"},
      {"turned pictures", [](S& s, T&, J&, O&) { s.video.rotation = 90; }, false, true},
      {"other codec", [](S& s, T&, J&, O&) { s.video.codec = "mpeg4"; }, false, true, "", "",
       "makes h264, the source is mpeg4"},
      {"two video streams", [](S& s, T&, J&, O&) { s.video.streams = 2; }, false, true},
      {"volume", [](S&, T&, J&, O& o) { o.AudioVolume = 512; }, true, false, "", "", "volume"},
      {"unchanged volume", [](S&, T&, J&, O& o) { o.AudioVolume = 256; }, true, true},
      {"sample rate", [](S& s, T&, J&, O&) { s.audio.sample_rate = 48000; }, true, false},
      {"channels", [](S& s, T&, J&, O&) { s.audio.channels = 1; }, true, false},
      {"two audio streams", [](S& s, T&, J&, O&) { s.audio.streams = 2; }, true, false},
      {"disc target", [](S&, T&, J&, O& o) { o.TargetType = 3; }, false, false},
      {"muxer refuses", [](S&, T& t, J&, O&) { t.takes_video = t.takes_audio = false; }, false,
       false, "", "", "does not take h264"},
      {"broadcast stream into mp4", [](S& s, T&, J&, O&) { s.container = "mpegts"; }, true, true,
       "", "aac_adtstoasc"},
      {"mp4 into broadcast stream",
       [](S&, T& t, J&, O& o) {
         // Changing both the target container and the output format sends mp4 packing into mpegts,
         // which needs h264_mp4toannexb on the video.
         t.container = "mpegts";
         o.FileFormat = "mpegts";
       },
       true, true, "h264_mp4toannexb"},
      {"broadcast stream into flv",
       [](S& s, T& t, J&, O&) {
         // A flv target from mpegts keeps the audio, repacked with aac_adtstoasc, but the video
         // cannot be repacked.
         s.container = "mpegts";
         t.container = "flv";
       },
       false, true, "", "aac_adtstoasc", "cannot be repacked"},
      {"packing unknown in avi", [](S& s, T&, J&, O&) { s.container = "avi"; }, false, false},
      {"audio-only profile", [](S&, T&, J&, O& o) { o.DisableVideo = true; }, false, true},
  };
  for (const TCase& c : cases) {
    // Labels each failure with the case name.
    SCOPED_TRACE(c.name);
    TCopySource source = FittingSource();
    TCopyTarget target = IpodTarget();
    TlvFilesRecord job;
    TOutputOptions built = IpodOptions();
    c.change(source, target, job, built);
    const TCopyChoice choice = ChooseStreamCopy(source, target, job, built);
    EXPECT_EQ(choice.video, c.video) << choice.why_not_video;
    EXPECT_EQ(choice.audio, c.audio) << choice.why_not_audio;
    EXPECT_EQ(choice.video_filter, c.video_filter);
    EXPECT_EQ(choice.audio_filter, c.audio_filter);
    // why_not_video is empty exactly when video is copied or the profile drops video, as in the
    // audio-only case.
    EXPECT_EQ(choice.why_not_video.empty(), c.video || built.DisableVideo);
    EXPECT_EQ(choice.why_not_audio.empty(), c.audio);
    // The reason checked belongs to the first stream not copied: video, or audio when video is
    // copied.
    const std::string& why = c.video ? choice.why_not_audio : choice.why_not_video;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(StreamCopy, CopyingDropsTheEncoderSettingsOfTheCopiedStreamOnly) {
  TOutputOptions out = IpodOptions();
  // Only video is copied, with h264_mp4toannexb; the audio reason "volume" leaves the audio
  // settings alone.
  ApplyStreamCopy({true, false, "h264_mp4toannexb", "", "", "volume"}, out);
  EXPECT_EQ(out.VideoCodec, "copy");
  // Copied pictures are never decoded, so the hook is turned off.
  EXPECT_FALSE(out.CustomHook);  // copied pictures are never decoded
  EXPECT_EQ(out.FrameSize, "");
  EXPECT_EQ(out.FrameRate, "");
  EXPECT_EQ(out.VideoBitrate, -1);
  EXPECT_EQ(out.VideoPreset, "");
  // The video bitstream filter becomes a vbsf= line in ExtOptions.
  EXPECT_EQ(out.ExtOptions, "vbsf=h264_mp4toannexb");
  EXPECT_EQ(out.AudioCodec, "libfaac");
  EXPECT_EQ(out.AudioBitrate, 128000);

  out = IpodOptions();
  out.ExtOptions = "threads=2";
  // Copying audio clears its sample rate, channels and bit rate to -1 but leaves the video encoder
  // settings.
  ApplyStreamCopy({false, true, "", "aac_adtstoasc", "crop", ""}, out);
  EXPECT_EQ(out.VideoCodec, "libx264");
  EXPECT_TRUE(out.CustomHook);
  EXPECT_EQ(out.AudioCodec, "copy");
  EXPECT_EQ(out.AudioSampleRate, -1);
  EXPECT_EQ(out.AudioChannels, -1);
  EXPECT_EQ(out.AudioBitrate, -1);
  // The absf line is added after existing options, separated by a newline.
  EXPECT_EQ(out.ExtOptions, "threads=2\nabsf=aac_adtstoasc");
}

TEST(StreamCopy, ATrimmedCopyStartsAtTheKeyframeAndEndsWhereTheCutEnds) {
  struct {
    std::int64_t keyframe, start, length;
    std::int64_t in_start, recording;  // expected
    const char* note;
  } cases[] = {
      {1000000, 1500000, 1000000, 1000000, 1500000,
       "video and audio copied, from the keyframe at 00:00:01.000 (0.500 s before the cut)"},
      {1000000, 1500000, 0, 1000000, kNoTimestamp,
       "video and audio copied, from the keyframe at 00:00:01.000 (0.500 s before the cut)"},
      {1500000, 1500000, 1000000, 1500000, 1000000, "video and audio copied"},
  };
  for (const auto& c : cases) {
    TInputOptions in;
    in.StartTime = c.start;
    TOutputOptions out;
    // RecordingTime is set only for a positive length; otherwise it stays at its default, which
    // the second case expects to stay kNoTimestamp.
    if (c.length > 0) out.RecordingTime = c.length;
    StartAtKeyframe(c.keyframe, c.start, c.length, in, out);
    EXPECT_EQ(in.StartTime, c.in_start);
    EXPECT_EQ(out.RecordingTime, c.recording);
    // When the keyframe comes before the cut, CopyNote adds its time and the gap; when they match,
    // only the copied streams are named.
    EXPECT_EQ(CopyNote({true, true, "", "", "", ""}, c.start, c.keyframe), c.note);
  }
  // A keyframe of -1 gives no keyframe part, and with nothing copied the note is empty.
  EXPECT_EQ(CopyNote({false, true, "", "", "crop", ""}, 1500000, -1), "audio copied");
  EXPECT_EQ(CopyNote({false, false, "", "", "crop", "volume"}, 0, -1), "");
}

}  // namespace
}  // namespace kestrel::jobs
