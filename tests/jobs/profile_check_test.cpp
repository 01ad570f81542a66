// Profiles that cannot make what their name promises, and the key-by-key values a profile
// tuned in part converts with.
#include "jobs/profile_check.h"

#include <gtest/gtest.h>

#include "jobs/output_options.h"
#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

using test::KeyValues;

const KeyValues kAviProfile = {{"Format", "avi"},          {"FileExt", "avi"},
                               {"VideoSize", "320x240"},   {"iVideoSize", "0"},
                               {"VideoEncoder", "mpeg-4"}, {"iVideoEncoder", "0"},
                               {"AudioEncoder", "mp3"},    {"iAudioEncoder", "0"},
                               {"Volume", "100%"},         {"iVolume", "0"}};

KeyValues With(KeyValues keys, const KeyValues& changes) {
  for (const auto& [key, value] : changes) {
    std::erase_if(keys, [&](const auto& k) { return k.first == key; });
    if (value != "(absent)") keys.emplace_back(key, value);
  }
  return keys;
}

struct CheckCase {
  const char* name;
  int code;             // 2604 promises video, 2700 sound only, 9999 is listed nowhere
  KeyValues catalogue;  // its section
  KeyValues settings;   // the settings file's section
  const char* problem;  // part of the text; "" for none
};

const CheckCase kCases[] = {
    {"WholeVideoProfile", 2604, kAviProfile, {}, ""},
    {"UnknownEncoderItem",
     2604,
     With(kAviProfile, {{"VideoEncoder", "vp9"}}),
     {},
     "profile 2604 (AVI Video (*.avi)) makes no video: the video encoder 'vp9' of the catalogue "},
    {"EncoderIndexOutOfRange",
     2604,
     With(kAviProfile, {{"iVideoEncoder", "3"}}),
     {},
     "names item 3 (key iVideoEncoder) of a list of 1 (key VideoEncoder)"},
    {"NullVideoForAVideoProfile",
     2604,
     With(kAviProfile, {{"VideoEncoder", "null"}}),
     {},
     "gives no video encoder for it (key VideoEncoder is 'null')"},
    {"MissingVideoKey",
     2604,
     With(kAviProfile, {{"VideoEncoder", "(absent)"}}),
     {},
     "lacks its video encoders (key VideoEncoder)"},
    {"UserChoiceCoversTheCatalogue",
     2604,
     With(kAviProfile, {{"VideoEncoder", "(absent)"}}),
     {{"paraVideoEncoder", "mpeg4"}},
     ""},
    {"UserEmptiedTheVideoEncoder",
     2604,
     kAviProfile,
     {{"paraVideoEncoder", ""}},
     "its paraVideoEncoder in the settings file"},
    {"EmptyAudioList", 2604, With(kAviProfile, {{"AudioEncoder", ""}}), {}, "makes no audio"},
    {"SilentOnPurpose", 2604, With(kAviProfile, {{"AudioEncoder", "null"}}), {}, ""},
    {"ZeroFrameSize",
     2604,
     With(kAviProfile, {{"VideoSize", "0x0"}}),
     {},
     "has no usable frame size: '0x0'"},
    {"FrameSizeAsSource", 2604, With(kAviProfile, {{"VideoSize", "as source"}}), {}, ""},
    {"AudioProfileNeedsNoVideo",
     2700,
     {{"VideoEncoder", "null"}, {"AudioEncoder", "mp3"}, {"iAudioEncoder", "0"}},
     {},
     ""},
    // The builder's own audio encoder stands in for a profile without video.
    {"AudioProfileWithoutAudioList", 2700, {{"VideoEncoder", "null"}}, {}, ""},
    {"AudioProfileWithUnknownItem", 2700, {{"AudioEncoder", "opus"}}, {}, "'opus'"},
    {"UnlistedCodeWithoutVideo", 9999, {{"VideoEncoder", "null"}}, {}, ""},
    {"UnlistedCodeWithVideo", 9999, {{"VideoEncoder", "mpeg-4"}, {"AudioEncoder", "mp3"}}, {}, ""},
};

class ProfileProblemTest : public testing::TestWithParam<CheckCase> {};

TEST_P(ProfileProblemTest, NamesTheProfileAndTheKey) {
  const CheckCase& c = GetParam();
  const std::string folder = test::FreshTestFolder();
  const std::string section = "formatInfo" + std::to_string(c.code);
  const settings::IniFile catalogue = test::WriteIni(folder, "catalogue.ini", section, c.catalogue);
  const settings::IniFile settings = test::WriteIni(folder, "settings.ini", section, c.settings);
  const std::string problem = ProfileProblem(settings, catalogue, c.code);
  if (std::string(c.problem).empty()) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileProblemTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The profile stored as the current one must be one the catalogue describes: a settings
// file that names another would convert with every reader's fallback, sound only, while
// the window shows the profile name stored beside it.
TEST(CurrentProfileProblem, RefusesCodesTheCatalogueDoesNotDescribe) {
  const std::string folder = test::FreshTestFolder();
  const settings::IniFile catalogue =
      test::WriteIni(folder, "catalogue.ini", "formatInfo2604", kAviProfile);
  const settings::IniFile settings = test::WriteIni(folder, "settings.ini", "settings", {});
  const settings::IniFile absent(folder + "/absent.ini");
  struct {
    int code;
    const settings::IniFile* catalogue;
    const char* problem;  // part of the text; "" for none
  } const cases[] = {
      {2604, &catalogue, ""},
      {99999, &catalogue, "FormatCode 99999 of the settings file "},
      {-1, &catalogue, "FormatCode -1 of the settings file "},
      {2700, &catalogue, "is not in the catalogue "},  // listed in the picker, not described
      {2604, &absent, "is not in the catalogue "},
  };
  for (const auto& c : cases) {
    const std::string problem = CurrentProfileProblem(settings, *c.catalogue, c.code);
    EXPECT_EQ(ProfileInCatalogue(*c.catalogue, c.code), std::string(c.problem).empty()) << c.code;
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "") << c.code;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      EXPECT_NE(problem.find(c.catalogue->FileName()), std::string::npos) << problem;
    }
  }
  // A described profile is still checked for what it makes.
  const settings::IniFile broken = test::WriteIni(folder, "broken.ini", "formatInfo2604",
                                                  With(kAviProfile, {{"VideoEncoder", "vp9"}}));
  EXPECT_NE(CurrentProfileProblem(settings, broken, 2604).find("makes no video"),
            std::string::npos);
}

// The format panel writes one key per box: a profile touched once converts with the
// catalogue's choice for every other box, and at the volume it had.
TEST(ProfileValues, ProfileTunedInPartTakesTheCatalogueForTheRest) {
  const std::string folder = test::FreshTestFolder();
  const settings::IniFile catalogue = test::WriteIni(folder, "catalogue.ini", "formatInfo2604",
                                                     With(kAviProfile, {{"Volume", "150%"}}));
  const settings::IniFile settings =
      test::WriteIni(folder, "settings.ini", "formatInfo2604", {{"paraVideoBitRate", "900"}});
  TlvFilesRecord job;
  job.Zoom = "full";
  TOutputOptions out;
  TInputOptions in;
  BuildOutputOptions({job, 2604, settings, catalogue, {1, 640, 480, 0}, {}}, out, in);
  EXPECT_EQ(out.VideoBitrate, 900000);  // the user's
  EXPECT_EQ(out.VideoCodec, "mpeg4");   // the catalogue's default item
  EXPECT_EQ(out.AudioCodec, "libmp3lame");
  EXPECT_EQ(out.FrameSize, "320x240");
  EXPECT_EQ(out.AudioVolume, 384);  // 150 %
  EXPECT_FALSE(out.DisableVideo);

  // Without any volume at all the sound is left as it is.
  const settings::IniFile no_volume = test::WriteIni(folder, "catalogue2.ini", "formatInfo2604",
                                                     With(kAviProfile, {{"Volume", "(absent)"}}));
  TOutputOptions plain;
  BuildOutputOptions({job, 2604, settings, no_volume, {1, 640, 480, 0}, {}}, plain, in);
  EXPECT_EQ(plain.AudioVolume, -1);
}

}  // namespace
}  // namespace kestrel::jobs
