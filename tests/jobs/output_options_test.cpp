/*
 * Checks BuildOutputOptions against a table of profiles, and checks that it refuses settings
 * values it cannot convert. For each table case, kBase is merged with the case's own values, the
 * result is written as one settings section, and a catalogue section holding only the case's
 * Format is written beside it. A job record is then built from the case's zoom and crop, and
 * BuildOutputOptions runs with a question callback that answers from the case. Only the output and
 * input fields that the case sets are compared, except whether the question was asked, which is
 * checked for every case. The error test expects a TOptionBuildError whose message quotes the
 * value that was refused.
 */
#include "jobs/output_options.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <map>
#include <optional>

#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

using test::KeyValues;

// A "para" value that is not written at all.
constexpr const char* kAbsent = "\x01";
// Both INI files are written under the section named from this code, and the same code is handed
// to BuildOutputOptions.
constexpr int kCode = 7;

// Everything from name through answer is input. Everything from asked on is the expected result.
// An unset optional is not checked, so a case states only the outputs it is about.
struct BuildCase {
  const char* name;
  // These are merged by key over kBase, and a value of kAbsent removes the key from the written
  // file.
  KeyValues paras{};  // over the base values below
  std::string format = "mp4";
  std::string zoom = "lbox";
  // The four values are copied to the job record's CropTop, CropLeft, CropBottom and CropRight, in
  // that order.
  std::array<int, 4> job_crop{};  // top, left, bottom, right
  // The last value is what an "as source" video bit rate yields (see VideoBitRateAsSource). A
  // first value of 0 is how SourceWithoutVideo describes a source with no video. Six-value sources
  // add a pixel shape such as 64, 45.
  TSourceVideo source{1, 1280, 720, 800000};
  // This is the value the question callback returns: true takes the "Yes" path of the frame size
  // question.
  bool answer = false;  // to the frame size question

  // Unlike the optionals below, this is always compared, so a case that leaves it false fails if
  // the builder asks anything.
  bool asked = false;
  std::optional<std::string> frame_size{}, aspect{}, filters{};
  // This is compared as one array against the output record's four crop fields.
  std::optional<std::array<int, 4>> out_crop{};  // top, left, bottom, right
  std::optional<std::string> video_codec{}, video_preset{}, file_format{};
  std::optional<int> video_bitrate{};
  std::optional<std::string> audio_codec{};
  std::optional<int> audio_volume{}, audio_bitrate{};
  std::optional<bool> disable_video{};
  std::optional<std::string> in_ext{}, out_ext{};
  std::optional<int> target_type{}, norm_type{};
};

// Test listings name the case rather than dump its bytes.
void PrintTo(const BuildCase& c, std::ostream* os) {
  *os << c.name;
}

// Every table case starts from these three keys. For example, LetterboxWide scales its 1280x720
// source to 320x180 inside the 320x240 frame and pads (240 - 180) / 2 = 30 rows at the top, giving
// "pad=320:240:0:30".
const KeyValues kBase = {{"paraVideoEncoder", "mpeg4"},
                         {"paraAudioEncoder", "libmp3lame"},
                         {"paraVideoSize", "320x240"}};

// Worked examples from the table. LetterboxTall puts 480x640 into 320x240, so the height fills at
// 240, the width becomes 180, and the left pad is (320 - 180) / 2 = 70. PanWide shows 720x480 at
// 4:3, which needs 640 of its 720 columns, so the 80 extra are cut 40 per side. CenterLarger keeps
// 1280x720 at its own size in 320x240, so it cuts (1280 - 320) / 2 = 480 from each side and (720 -
// 240) / 2 = 240 from top and bottom.
const BuildCase kCases[] = {
    // Letterbox: pads rounded down to even numbers, crop then scale then pad.
    {.name = "LetterboxWide",
     .frame_size = "320x180",
     .aspect = "320:180",
     .filters = "pad=320:240:0:30",
     .out_crop = std::array{0, 0, 0, 0}},
    {.name = "LetterboxWideCropped",
     .job_crop = {0, 10, 0, 0},
     .frame_size = "320x184",
     .aspect = "320:184",
     .filters = "pad=320:240:0:28",
     .out_crop = std::array{0, 10, 0, 0}},
    {.name = "LetterboxEqualRatios",
     .source = {1, 640, 480, 0},
     .frame_size = "320x240",
     .aspect = "320:240",
     .filters = ""},
    {.name = "LetterboxTall",
     .source = {1, 480, 640, 0},
     .frame_size = "180x240",
     .filters = "pad=320:240:70:0"},
    // Pan and scan: what overflows the frame as shown is cut evenly, after the job's margins.
    {.name = "PanWide",
     .zoom = "pan",
     .source = {1, 720, 480, 0},
     .frame_size = "320x240",
     .aspect = "320:240",
     .filters = "",
     .out_crop = std::array{0, 40, 0, 40}},
    {.name = "PanWideWithJobCrop",
     .zoom = "pan",
     .job_crop = {0, 7, 0, 0},
     .source = {1, 720, 480, 0},
     .out_crop = std::array{0, 43, 0, 36}},
    {.name = "PanEqual",
     .zoom = "pan",
     .source = {1, 640, 480, 0},
     .frame_size = "320x240",
     .out_crop = std::array{0, 0, 0, 0}},
    {.name = "FullAsSource",
     .paras = {{"paraVideoSize", "as source"}},
     .zoom = "full",
     .source = {1, 640, 360, 0},
     .frame_size = "640x360",
     .aspect = "640:360",
     .filters = ""},
    {.name = "FullCropped",
     .zoom = "full",
     .job_crop = {4, 0, 6, 0},
     .frame_size = "320x240",
     .out_crop = std::array{4, 0, 6, 0}},
    // Center: the source at its own size, cut where it is larger, bars where smaller.
    {.name = "CenterLarger",
     .zoom = "center",
     .frame_size = "320x240",
     .aspect = "320:240",
     .filters = "",
     .out_crop = std::array{240, 480, 240, 480}},
    {.name = "CenterSmaller",
     .zoom = "center",
     .source = {1, 160, 200, 0},
     .frame_size = "160x200",
     .filters = "pad=320:240:80:20"},
    // Disc and DV frames are shown at 16:9 when the source as shown is wide, else at 4:3,
    // whatever their size; "aspect" gives the standard's pixel shape.
    {.name = "PalDvdIsWideForAWideSource",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "704x576"}},
     .format = "pal-dvd",
     .frame_size = "704x576",
     .aspect = "16:9",
     .filters = ""},
    {.name = "PalDvdKeepsAnAnamorphicWideSourceWideWithoutBars",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "720x576"}},
     .format = "pal-dvd",
     .source = {1, 720, 576, 0, 64, 45},
     .frame_size = "720x576",
     .aspect = "16:9",
     .filters = ""},
    {.name = "PalDvdKeepsAnAnamorphicFourThirdsSourceAt43",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "720x576"}},
     .format = "pal-dvd",
     .source = {1, 720, 576, 0, 16, 15},
     .frame_size = "720x576",
     .aspect = "4:3",
     .filters = ""},
    {.name = "PalDvdOfAWideSourceCroppedTo43Is43",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "720x576"}},
     .format = "pal-dvd",
     .job_crop = {0, 160, 0, 160},
     .frame_size = "720x576",
     .aspect = "4:3",
     .out_crop = std::array{0, 160, 0, 160}},
    {.name = "NtscDvdAtFullSizeKeepsAFourThirdsSourceAt43",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "720x480"}},
     .format = "ntsc-dvd",
     .source = {1, 640, 480, 0},
     .frame_size = "720x480",
     .aspect = "4:3",
     .filters = ""},
    {.name = "SvcdLetterboxesAVeryWideSourceIntoWide",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "480x576"}},
     .format = "pal-svcd",
     .source = {1, 1920, 800, 0},
     .frame_size = "480x428",
     .aspect = "256:107",
     .filters = "pad=480:576:0:74"},
    {.name = "DvFullFrameOfAWideSourceIsWide",
     .paras = {{"paraVideoEncoder", "dvvideo"}, {"paraVideoSize", "720x576"}},
     .format = "dv",
     .zoom = "full",
     .frame_size = "720x576",
     .aspect = "16:9"},
    {.name = "DvPanAndScanIs43",
     .paras = {{"paraVideoEncoder", "dvvideo"}, {"paraVideoSize", "720x576"}},
     .format = "dv",
     .zoom = "pan",
     .frame_size = "720x576",
     .aspect = "4:3"},
    {.name = "VcdOfAWideSourceIsWide",
     .paras = {{"paraVideoEncoder", "mpeg1video"}, {"paraVideoSize", "352x288"}},
     .format = "pal-vcd",
     .zoom = "full",
     .frame_size = "352x288",
     .aspect = "16:9"},
    {.name = "VcdOfAFourThirdsSourceIs43",
     .paras = {{"paraVideoEncoder", "mpeg1video"}, {"paraVideoSize", "352x288"}},
     .format = "pal-vcd",
     .source = {1, 640, 480, 0},
     .frame_size = "352x288",
     .aspect = "4:3"},
    // A frame of the source's own size keeps the source's pixel shape.
    {.name = "AsSourceKeepsAnamorphicPixels",
     .paras = {{"paraVideoSize", "as source"}},
     .zoom = "full",
     .source = {1, 720, 576, 0, 64, 45},
     .frame_size = "720x576",
     .aspect = "16:9"},
    {.name = "Mpeg2AtAnotherSizeKeepsSquarePixels",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "640x480"}},
     .format = "mpg",
     .frame_size = "640x360",
     .aspect = "640:360",
     .filters = "pad=640:480:0:60"},
    {.name = "UnknownZoomSetsNoSize", .zoom = "stretch", .frame_size = "", .filters = ""},
    // Sizes that cannot be read ask; Yes gives 320x240, No the source's size.
    {.name = "XAtEndAsksYes",
     .paras = {{"paraVideoSize", "320x"}},
     .zoom = "full",
     .answer = true,
     .asked = true,
     .frame_size = "320x240"},
    {.name = "XFirstAsksNo",
     .paras = {{"paraVideoSize", "x240"}},
     .zoom = "full",
     .source = {1, 640, 360, 0},
     .asked = true,
     .frame_size = "640x360"},
    {.name = "ZeroWidthAsks",
     .paras = {{"paraVideoSize", "0x240"}},
     .zoom = "full",
     .source = {1, 640, 360, 0},
     .asked = true,
     .frame_size = "640x360"},
    {.name = "NonIntegerPartTakesSource",
     .paras = {{"paraVideoSize", "abcx240"}},
     .zoom = "full",
     .source = {1, 640, 360, 0},
     .frame_size = "640x240"},
    // h263 takes only its own sizes.
    {.name = "H263WidthMovedUp",
     .paras = {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "400x300"}},
     .zoom = "full",
     .frame_size = "704x576",
     .video_codec = "h263"},
    {.name = "H263ListedSizeKept",
     .paras = {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "352x288"}},
     .zoom = "full",
     .frame_size = "352x288"},
    {.name = "H263MiddleWidth",
     .paras = {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "300x200"}},
     .zoom = "full",
     .frame_size = "352x288"},
    // The encoder refuses 160x120 and every other size of its own, "as source" included.
    {.name = "H263SmallWidthMovedUp",
     .paras = {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "160x120"}},
     .zoom = "full",
     .frame_size = "176x144"},
    {.name = "H263SmallestSizeKept",
     .paras = {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "128x96"}},
     .zoom = "full",
     .frame_size = "128x96"},
    {.name = "H263AsSourceMovedUp",
     .paras = {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "as source"}},
     .zoom = "full",
     .frame_size = "704x576"},
    // Profiles without video.
    {.name = "NoVideoEncoder",
     .paras = {{"paraVideoEncoder", kAbsent}},
     .frame_size = "",
     .audio_codec = "libmp3lame",
     .disable_video = true,
     .in_ext = "vn=1"},
    {.name = "NoEncoderAtAll",
     .paras = {{"paraVideoEncoder", " "}, {"paraAudioEncoder", kAbsent}},
     .audio_codec = "libfaac",
     .audio_volume = -1,
     .audio_bitrate = 128000,
     .disable_video = true,
     .in_ext = "vn=1"},
    {.name = "SourceWithoutVideo",
     .source = {0, -1, -1, -1},
     .frame_size = "",
     .video_bitrate = -1,
     .disable_video = true,
     .in_ext = ""},
    // Encoders, presets, containers and disc targets.
    {.name = "ContainerNameIsNoEncoder",
     .paras = {{"paraVideoEncoder", "flv"}},
     .video_codec = "",
     .disable_video = false},
    {.name = "X264ForPsp",
     .paras = {{"paraVideoEncoder", "libx264"}},
     .format = "PSP",
     .video_codec = "libx264",
     .video_preset = "libx264-psp",
     .file_format = "PSP"},
    {.name = "X264Default",
     .paras = {{"paraVideoEncoder", "libx264"}},
     .video_preset = "libx264-mp4",
     .file_format = ""},
    {.name = "WideNtscDvd",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "720x480"}},
     .format = "ntsc-dvd",
     .zoom = "none",
     .aspect = "16:9",
     .target_type = 3,
     .norm_type = 2},
    {.name = "Mpeg2SetsDvdTarget",
     .paras = {{"paraVideoEncoder", "mpeg2video"}},
     .format = "pal-vcd",
     .zoom = "none",
     .aspect = "4:3",
     .target_type = 3,
     .norm_type = 1},
    // MPEG-2 makes a DVD unless the profile is an SVCD or writes a container of its own
    // that is not a program stream.
    {.name = "Mpeg2KeepsSvcdTarget",
     .paras = {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "480x480"}},
     .format = "ntsc-svcd",
     .zoom = "full",
     .target_type = 2,
     .norm_type = 2},
    {.name = "Mpeg2InTransportStream",
     .paras = {{"paraVideoEncoder", "mpeg2video"}},
     .format = "mpegts",
     .zoom = "full",
     .file_format = "mpegts",
     .target_type = 0},
    {.name = "Mpeg2InVobIsDvd",
     .paras = {{"paraVideoEncoder", "mpeg2video"}},
     .format = "vob",
     .zoom = "full",
     .file_format = "vob",
     .target_type = 3,
     .norm_type = 0},
    {.name = "Mpeg2ByExtensionIsDvd",
     .paras = {{"paraVideoEncoder", "mpeg2video"}},
     .format = "mpg",
     .zoom = "full",
     .file_format = "",
     .target_type = 3},
    // DV pictures of the NTSC height are 4:1:1.
    {.name = "NtscDvIs411",
     .paras = {{"paraVideoEncoder", "dvvideo"}, {"paraVideoSize", "720x480"}},
     .format = "dv",
     .zoom = "full",
     .frame_size = "720x480",
     .out_ext = "pix_fmt=yuv411p"},
    {.name = "PalDvKeepsItsLayout",
     .paras = {{"paraVideoEncoder", "dvvideo"}, {"paraVideoSize", "720x576"}},
     .format = "dv",
     .zoom = "full",
     .frame_size = "720x576",
     .out_ext = ""},
    // Bit rates.
    {.name = "VideoBitRateKilobits",
     .paras = {{"paraVideoBitRate", "768"}},
     .video_bitrate = 768000},
    {.name = "VideoBitRateAsSource",
     .paras = {{"paraVideoBitRate", "as source"}},
     .video_bitrate = 800000},
    {.name = "AudioBitRate96", .paras = {{"paraAudioBitRate", "96"}}, .audio_bitrate = 96000},
    {.name = "AudioBitRateDecimal",
     .paras = {{"paraAudioBitRate", "96.5"}},
     .audio_bitrate = 96500},
    {.name = "AudioBitRateAsSource",
     .paras = {{"paraAudioBitRate", "as source"}},
     .audio_bitrate = -1},
    // Volume: "256" is unchanged, and so is a volume never chosen.
    {.name = "Volume256", .paras = {{"paraVolume", "256"}}, .audio_volume = -1},
    {.name = "Volume512", .paras = {{"paraVolume", "512"}}, .audio_volume = 512},
    {.name = "VolumeDefault", .audio_volume = -1},
    {.name = "AmrNbOldName",
     .paras = {{"paraAudioEncoder", "libamr_nb"}},
     .audio_codec = "libopencore_amrnb"},
};

// This has no fixture state of its own; each run gets one BuildCase through GetParam.
class BuildOutputOptionsTest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildOutputOptionsTest, FillsTheRecords) {
  const BuildCase& c = GetParam();
  const std::string folder = test::FreshTestFolder();
  // The std::map lets a case value replace the base value with the same key. It also writes the
  // keys in sorted order rather than in kBase order.
  std::map<std::string, std::string> paras(kBase.begin(), kBase.end());
  for (const auto& [key, value] : c.paras) paras[key] = value;
  KeyValues written;
  for (const auto& [key, value] : paras) {
    // The comparison is by string content against kAbsent, so only that exact value drops the key.
    // An empty or blank value (NoEncoderAtAll uses " ") is still written as a key.
    if (value != kAbsent) written.emplace_back(key, value);
  }
  const std::string section = "formatInfo" + std::to_string(kCode);
  const settings::IniFile settings = test::WriteIni(folder, "settings.ini", section, written);
  // The catalogue carries only Format, so any behaviour tied to format names comes from this one
  // value.
  const settings::IniFile catalogue =
      test::WriteIni(folder, "catalogue.ini", section, {{"Format", c.format}});

  TlvFilesRecord job;
  job.Zoom = c.zoom;
  job.CropTop = c.job_crop[0];
  job.CropLeft = c.job_crop[1];
  job.CropBottom = c.job_crop[2];
  job.CropRight = c.job_crop[3];
  // The callback sets this by reference, and the check at the end of the test compares it with the
  // case's asked.
  bool asked = false;
  const TBuildInputs inputs{
      job, kCode, settings, catalogue, c.source, [&](const std::string& question) {
        EXPECT_EQ(question, kFrameSizeQuestion);
        asked = true;
        return c.answer;
      }};
  TOutputOptions out;
  TInputOptions in;
  // The builder fills both records in one call. The input record is read only for ExtOptions, for
  // example "vn=1" when video is dropped.
  BuildOutputOptions(inputs, out, in);

  EXPECT_EQ(asked, c.asked);
  if (c.frame_size) {
    EXPECT_EQ(out.FrameSize, *c.frame_size);
  }
  if (c.aspect) {
    EXPECT_EQ(out.FrameAspectRatio, *c.aspect);
  }
  if (c.filters) {
    EXPECT_EQ(out.VideoFilters, *c.filters);
  }
  if (c.out_crop) {
    // The extra parentheses keep the commas of the braced array from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array{out.CropTop, out.CropLeft, out.CropBottom, out.CropRight}), *c.out_crop);
  }
  if (c.video_codec) {
    EXPECT_EQ(out.VideoCodec, *c.video_codec);
  }
  if (c.video_preset) {
    EXPECT_EQ(out.VideoPreset, *c.video_preset);
  }
  if (c.file_format) {
    EXPECT_EQ(out.FileFormat, *c.file_format);
  }
  if (c.video_bitrate) {
    EXPECT_EQ(out.VideoBitrate, *c.video_bitrate);
  }
  if (c.audio_codec) {
    EXPECT_EQ(out.AudioCodec, *c.audio_codec);
  }
  if (c.audio_volume) {
    EXPECT_EQ(out.AudioVolume, *c.audio_volume);
  }
  if (c.audio_bitrate) {
    EXPECT_EQ(out.AudioBitrate, *c.audio_bitrate);
  }
  if (c.disable_video) {
    EXPECT_EQ(out.DisableVideo, *c.disable_video);
  }
  if (c.in_ext) {
    EXPECT_EQ(in.ExtOptions, *c.in_ext);
  }
  if (c.out_ext) {
    EXPECT_EQ(out.ExtOptions, *c.out_ext);
  }
  if (c.target_type) {
    EXPECT_EQ(out.TargetType, *c.target_type);
  }
  if (c.norm_type) {
    EXPECT_EQ(out.NormType, *c.norm_type);
  }
}

// Each test is named after its case, so case names must stay unique and use only characters that
// gtest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Profiles, BuildOutputOptionsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BuildCase>& info) {
                           return std::string(info.param.name);
                         });

// Values that cannot be converted stop the job with the value in the message.
TEST(BuildOutputOptionsErrors, UnreadableValuesStopTheJob) {
  // All eight settings files go into this single folder; the counter below gives each one a
  // distinct name.
  const std::string folder = test::FreshTestFolder();
  const std::string section = "formatInfo" + std::to_string(kCode);
  // Each list is appended after the two base keys. Its last pair is the value the error message
  // must quote. In the sixth list the empty video encoder comes first, so the message is expected
  // to quote "1e9".
  const KeyValues cases[] = {
      {{"paraVolume", "loud"}},
      {{"paraVolume", ""}},
      {{"paraVolume", "1.5"}},
      {{"paraVideoBitRate", "3000000"}},
      {{"paraAudioBitRate", "2147484"}},
      {{"paraVideoEncoder", ""}, {"paraAudioBitRate", "1e9"}},
      {{"paraVideoSize", "100000x100000"}},
      {{"paraVideoSize", "16384x16384"}},
  };
  int n = 0;
  for (const KeyValues& values : cases) {
    const std::string name = "settings" + std::to_string(++n) + ".ini";
    // This base has no audio encoder key, unlike kBase, so these cases run without one.
    KeyValues paras = {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}};
    paras.insert(paras.end(), values.begin(), values.end());
    const settings::IniFile settings = test::WriteIni(folder, name, section, paras);
    // The catalogue file is rewritten on every pass with an empty section, which leaves Format
    // unset for all eight cases.
    const settings::IniFile catalogue = test::WriteIni(folder, "catalogue.ini", section, {});
    TlvFilesRecord job;
    TOutputOptions out;
    TInputOptions in;
    try {
      // No question callback is given, and the source is a fixed 640x480.
      BuildOutputOptions({job, kCode, settings, catalogue, {1, 640, 480, 0}, {}}, out, in);
      // Reaching this line means no exception was thrown, so the report names the key and value
      // that got through.
      ADD_FAILURE() << values.back().first << "=" << values.back().second << " was accepted";
    } catch (const TOptionBuildError& e) {
      // The value must appear between single quotes. For the empty volume case this means the
      // message must contain the two quotes "''" side by side.
      EXPECT_NE(std::string(e.what()).find("'" + values.back().second + "'"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace kestrel::jobs
