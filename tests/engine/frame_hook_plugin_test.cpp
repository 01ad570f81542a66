// The "vhook" option end to end: the example plug-in (plugins/tone_hook.c) changes every
// picture of a lossless conversion exactly as it says, beside the host's own hook too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/ffmpeg_core.h"
#include "medialib/library_loader.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

// These match the size given to testsrc in Source(), and the byte checks below depend on them.
constexpr int kWidth = 64, kHeight = 48;
constexpr size_t kLumaBytes = kWidth * kHeight;
// A 64x48 yuv420p picture has 3072 luma bytes plus two 32x24 chroma planes of 768 bytes each, 4608
// bytes in all.
constexpr size_t kFrameBytes = kLumaBytes * 3 / 2;  // yuv420p

// The source is encoded with ffv1, a lossless codec, so the decoded bytes are exactly the pictures
// the hook receives.
std::string Source() {
  return test::MakeFixture("engine_hook_source.mkv",
                           "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                           "-pix_fmt yuv420p -c:v ffv1");
}

// Every picture of the file as yuv420p bytes, decoded by the ffmpeg command line.
std::string Pictures(const std::string& path) {
  // The pictures are concatenated with no separators, so picture n starts at byte n x kFrameBytes.
  std::string out;
  test::RunCommand(
      "ffmpeg -v error -i " + test::ShellQuote(path) + " -f rawvideo -pix_fmt yuv420p -", &out);
  return out;
}

class VideoHookOption : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }

  // Converts the source losslessly with "vhook" = value; the output's path.
  static std::string Convert(const std::string& name, const std::string& vhook, bool host_hook,
                             int* host_calls) {
    const std::string out = test::TempDir() + "/" + name;
    std::remove(out.c_str());
    TCustomFFmpeg engine;
    engine.SetVerbose(-1);
    // A host hook that leaves the picture as it was (no round trip through 24-bit colour).
    if (host_hook) {
      // The hook counts its calls and sets Update to false, so the engine keeps the picture
      // untouched and only the plug-in changes it.
      engine.SetHookCallback([host_calls](TCustomFFmpeg&, THookInfo& info) {
        ++*host_calls;
        info.Update = false;
      });
    }
    EXPECT_TRUE(engine.OpenInputFile(Source())) << engine.LastErrMsg();
    // The output is lossless too, so any byte that differs from the source was changed by a hook.
    engine.SetOption("vcodec", "ffv1");
    engine.SetOption("vhook", vhook);
    EXPECT_EQ(engine.OpenOutputFile(out, false), 1) << engine.LastErrMsg();
    EXPECT_TRUE(engine.Start(false));
    EXPECT_TRUE(engine.Finished()) << engine.ErrorText();
    return out;
  }
};

TEST_F(VideoHookOption, ThePlugInChangesEveryPictureAsItSays) {
  const std::string source = Pictures(Source());
  // 25 pictures: one second at 25 per second.
  ASSERT_EQ(source.size(), 25 * kFrameBytes);
  const struct {
    const char* name;
    std::string vhook;
    bool host_hook;
    bool inverted_luma;
    bool grey_chroma;
  } cases[] = {
      {"invert", std::string(KESTREL_TONE_HOOK) + " invert", false, true, false},
      {"grey", std::string(KESTREL_TONE_HOOK) + " grey", false, false, true},
      {"both, by bars", std::string(KESTREL_TONE_HOOK) + "|grey|invert", false, true, true},
      {"default is invert", KESTREL_TONE_HOOK, false, true, false},
      // The windows install their hook for every job: the plug-in still runs after it.
      {"after the host hook", std::string(KESTREL_TONE_HOOK) + " invert", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int host_calls = 0;
    const std::string result = Pictures(
        Convert(std::string("hook_") + c.name + ".mkv", c.vhook, c.host_hook, &host_calls));
    ASSERT_EQ(result.size(), source.size());
    // The host hook runs once per picture when it is installed, and never otherwise.
    EXPECT_EQ(host_calls, c.host_hook ? 25 : 0);
    size_t wrong = 0;
    for (size_t at = 0; at < source.size(); ++at) {
      const int in = static_cast<unsigned char>(source[at]);
      const int out = static_cast<unsigned char>(result[at]);
      // Within each picture the first kLumaBytes bytes are Y. The rest are the U and V planes.
      const bool luma = at % kFrameBytes < kLumaBytes;
      int expected = in;
      if (luma && c.inverted_luma) expected = 255 - in;
      // Grey takes precedence over invert for chroma. For example, a chroma byte of 100 becomes
      // 128 with grey (with or without invert) and 155 with invert alone.
      if (!luma) expected = c.grey_chroma ? 128 : c.inverted_luma ? 255 - in : in;
      if (out != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(VideoHookOption, RefusedPlugInsAndStreamCopyEndWithTheirTexts) {
  TCustomFFmpeg engine;
  engine.SetVerbose(-1);
  ASSERT_TRUE(engine.OpenInputFile(Source()));
  const std::string absent = std::string(KESTREL_TONE_HOOK) + ".absent";
  // An unknown mode and a missing library are both refused at SetOption, which throws. The message
  // names the full value and the reason.
  for (const auto& [value, why] :
       {std::pair{std::string(KESTREL_TONE_HOOK) + " sepia",
                  std::string("Failed to Configure ") + KESTREL_TONE_HOOK},
        std::pair{absent, absent + ": No such file or directory"}}) {
    try {
      engine.SetOption("vhook", value);
      // This line is reached only if SetOption returned without throwing.
      ADD_FAILURE() << value << " was accepted";
    } catch (const FFmpegException& e) {
      EXPECT_EQ(std::string(e.what()),
                "Failed to add video hook function: " + value + " (" + why + ")");
    }
  }
  // A valid hook is accepted here. The conflict with stream copy is found only when the run
  // starts: Start returns true and Finished is false.
  engine.SetOption("vhook", KESTREL_TONE_HOOK);
  engine.SetOption("vcodec", "copy");
  const std::string out = test::TempDir() + "/hook_copy.mkv";
  std::remove(out.c_str());
  ASSERT_EQ(engine.OpenOutputFile(out, false), 1) << engine.LastErrMsg();
  ASSERT_TRUE(engine.Start(false));
  EXPECT_FALSE(engine.Finished());
  EXPECT_EQ(engine.ErrorText(),
            "-vcodec copy and -vhook are incompatible (frames are not decoded)");
}

}  // namespace
}  // namespace kestrel
