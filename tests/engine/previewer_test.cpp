// The window preview (preview flag bit 0) through a previewer the test makes: pictures at
// output size at most ten a second, none once the window says it was closed, and none at
// all without a maker.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg_core.h"
#include "medialib/library_loader.h"
#include "medialib/previewer.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

struct TShown {
  int width = 0, height = 0;
  std::int64_t pts = 0;
};

// Answers false ("closed") from the `closes_after`-th picture on.
class TFakePreviewer : public TPreviewer {
 public:
  TFakePreviewer(std::vector<TShown>& shown, int closes_after, int& made, int& freed)
      : shown_(shown), closes_after_(closes_after), freed_(freed) {
    ++made;
  }
  ~TFakePreviewer() override { ++freed_; }
  bool ShowFrame(const std::uint8_t*, int width, int height, int, int, std::int64_t pts) override {
    shown_.push_back({width, height, pts});
    return static_cast<int>(shown_.size()) < closes_after_;
  }

 private:
  std::vector<TShown>& shown_;
  const int closes_after_;
  int& freed_;
};

class WindowPreview : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }
  void TearDown() override { SetPreviewerMaker({}); }

  // Converts three seconds to 96x64 with the window preview on; the flags afterwards.
  static int Convert(const std::string& name) {
    const std::string source =
        test::MakeFixture("engine_preview_window.avi",
                          "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 "
                          "-c:v mpeg4");
    const std::string out = test::TempDir() + "/" + name;
    std::remove(out.c_str());
    TCustomFFmpeg engine;
    engine.SetVerbose(-1);
    engine.SetPreviewFlags(kPreviewWindow);
    EXPECT_TRUE(engine.OpenInputFile(source));
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("s", "96x64");
    EXPECT_EQ(engine.OpenOutputFile(out, false), 1) << engine.LastErrMsg();
    // At native speed, so the pictures are spread over three seconds of wall-clock time.
    engine.SetOption("re", "1");
    EXPECT_TRUE(engine.Start(false));
    EXPECT_TRUE(engine.Finished()) << engine.ErrorText();
    return engine.PreviewFlags();
  }
};

TEST_F(WindowPreview, PicturesUntilTheWindowIsClosedAndNoneWithoutAMaker) {
  const struct {
    const char* name;
    bool maker;
    int closes_after;
    size_t shown_min, shown_max;
    int flags_after;
  } cases[] = {
      // Three seconds at most ten a second; at least one each half second.
      {"kept open", true, 1000, 6, 31, kPreviewWindow},
      {"closed at the third", true, 3, 3, 3, 0},
      {"no maker", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TShown> shown;
    int made = 0, freed = 0;
    if (c.maker) {
      SetPreviewerMaker(
          [&] { return std::make_unique<TFakePreviewer>(shown, c.closes_after, made, freed); });
    } else {
      SetPreviewerMaker({});
    }
    EXPECT_EQ(Convert(std::string("preview_window_") + c.name + ".avi"), c.flags_after);
    EXPECT_GE(shown.size(), c.shown_min);
    EXPECT_LE(shown.size(), c.shown_max);
    EXPECT_EQ(made, c.maker ? 1 : 0);
    EXPECT_EQ(freed, made);  // the window goes with the run at the latest
    if (!shown.empty()) {
      EXPECT_EQ(shown[0].width, 96);
      EXPECT_EQ(shown[0].height, 64);
      EXPECT_GT(shown.back().pts, shown.front().pts);
    }
  }
}

}  // namespace
}  // namespace kestrel
