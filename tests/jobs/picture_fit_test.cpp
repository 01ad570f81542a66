#include "jobs/picture_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace kestrel::jobs {
namespace {

struct FitCase {
  const char* name;
  TPicture source;
  TMargins job_crop;
  TFrameTarget target;
  TZoom zoom;
  TMargins crop;  // expected
  int width, height, left, top;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr TFrameTarget kVga{640, 480, 0, 0};
constexpr TFrameTarget kQvga{320, 240, 0, 0};
constexpr TFrameTarget kPalDvd43{720, 576, 4, 3};
constexpr TFrameTarget kPalDvd169{720, 576, 16, 9};

const FitCase kCases[] = {
    // Letterbox: bars only where the picture as shown is narrower or flatter than the frame.
    {"LetterboxWide", {1280, 720}, {}, kQvga, TZoom::kLetterbox, {}, 320, 180, 0, 30},
    {"LetterboxTall", {480, 640}, {}, kQvga, TZoom::kLetterbox, {}, 180, 240, 70, 0},
    {"LetterboxSameShape", {640, 480}, {}, kQvga, TZoom::kLetterbox, {}, 320, 240, 0, 0},
    {"LetterboxCroppedSourceIsMeasuredAfterTheCut",
     {1280, 720},
     {0, 10, 0, 0},
     kQvga,
     TZoom::kLetterbox,
     {0, 10, 0, 0},
     320,
     184,
     0,
     28},
    {"LetterboxAnamorphicWideIntoWideDisc",
     {720, 576, 64, 45},
     {},
     kPalDvd169,
     TZoom::kLetterbox,
     {},
     720,
     576,
     0,
     0},
    {"LetterboxAnamorphic43IntoA43Disc",
     {720, 576, 16, 15},
     {},
     kPalDvd43,
     TZoom::kLetterbox,
     {},
     720,
     576,
     0,
     0},
    {"LetterboxAnamorphicWideIntoSquarePixels",
     {720, 576, 64, 45},
     {},
     kVga,
     TZoom::kLetterbox,
     {},
     640,
     360,
     0,
     60},
    {"LetterboxSquareWideInto43Disc",
     {1920, 1080},
     {},
     kPalDvd43,
     TZoom::kLetterbox,
     {},
     720,
     432,
     0,
     72},
    // A phone's sideways 4K clip with no pixel shape: square pixels, turned upright.
    {"LetterboxTurnedWithUnknownPixels",
     {3840, 2160, 0, 1, 90},
     {},
     kVga,
     TZoom::kLetterbox,
     {},
     272,
     480,
     184,
     0},
    {"LetterboxTurnedAnamorphic",
     {640, 480, 4, 3, 270},
     {},
     {1280, 720, 0, 0},
     TZoom::kLetterbox,
     {},
     408,
     720,
     436,
     0},
    // Pan and scan: the overflow as shown is cut evenly.
    {"PanWide", {720, 480}, {}, kQvga, TZoom::kPan, {0, 40, 0, 40}, 320, 240, 0, 0},
    {"PanFullHd", {1920, 1080}, {}, kVga, TZoom::kPan, {0, 240, 0, 240}, 640, 480, 0, 0},
    {"PanTallIntoWide",
     {640, 480},
     {},
     {640, 360, 0, 0},
     TZoom::kPan,
     {60, 0, 60, 0},
     640,
     360,
     0,
     0},
    {"PanAnamorphicWide",
     {720, 576, 64, 45},
     {},
     kVga,
     TZoom::kPan,
     {0, 90, 0, 90},
     640,
     480,
     0,
     0},
    {"PanAddsToTheJobsMargins",
     {720, 480},
     {0, 8, 0, 0},
     kQvga,
     TZoom::kPan,
     {0, 44, 0, 36},
     320,
     240,
     0,
     0},
    {"PanSameShape", {640, 480}, {}, kQvga, TZoom::kPan, {}, 320, 240, 0, 0},
    // Center: the source at its own size, cut where larger, bars where smaller.
    {"CenterLarger", {1920, 1080}, {}, kVga, TZoom::kCenter, {300, 640, 300, 640}, 640, 480, 0, 0},
    {"CenterSmaller", {320, 240}, {}, kVga, TZoom::kCenter, {}, 320, 240, 160, 120},
    {"CenterWiderOnly", {800, 400}, {}, kVga, TZoom::kCenter, {0, 80, 0, 80}, 640, 400, 0, 40},
    {"CenterDiscSourceOnADiscFrame",
     {720, 576, 16, 15},
     {},
     kPalDvd43,
     TZoom::kCenter,
     {},
     720,
     576,
     0,
     0},
    {"CenterSquarePixelsOnADiscFrame",
     {640, 480},
     {},
     kPalDvd43,
     TZoom::kCenter,
     {},
     600,
     480,
     60,
     48},
    // Full: stretched to the frame, the job's margins cut first.
    {"FullCropped", {1280, 720}, {4, 0, 6, 0}, kQvga, TZoom::kFull, {4, 0, 6, 0}, 320, 240, 0, 0},
};

class PictureFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(PictureFitTest, PlacesThePicture) {
  const FitCase& c = GetParam();
  const TPictureFit fit = FitPicture(c.source, c.job_crop, c.target, c.zoom);
  EXPECT_EQ(fit.crop.top, c.crop.top);
  EXPECT_EQ(fit.crop.left, c.crop.left);
  EXPECT_EQ(fit.crop.bottom, c.crop.bottom);
  EXPECT_EQ(fit.crop.right, c.crop.right);
  EXPECT_EQ(fit.width, c.width);
  EXPECT_EQ(fit.height, c.height);
  EXPECT_EQ(fit.left, c.left);
  EXPECT_EQ(fit.top, c.top);
}

// Whatever the mode (but full, which stretches), what is kept of the source is shown at
// its own shape: a circle stays round within the rounding of even sizes.
TEST_P(PictureFitTest, KeepsTheShapeAsShown) {
  const FitCase& c = GetParam();
  const TPictureFit fit = FitPicture(c.source, c.job_crop, c.target, c.zoom);
  EXPECT_LE(fit.left + fit.width, c.target.width);
  EXPECT_LE(fit.top + fit.height, c.target.height);
  if (c.zoom == TZoom::kFull) return;
  const long double source_shape = ShownAspect(UprightPicture(c.source), fit.crop);
  const long double frame_pixel =
      c.target.dar_num > 0 ? static_cast<long double>(c.target.dar_num) * c.target.height /
                                 (static_cast<long double>(c.target.dar_den) * c.target.width)
                           : 1.0L;
  const long double shown = fit.width * frame_pixel / fit.height;
  EXPECT_NEAR(static_cast<double>(shown / source_shape), 1.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Modes, PictureFitTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FitCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PictureFit, DiscFramesTellTheirPartsAspect) {
  EXPECT_EQ(PartAspectText(kPalDvd169, 720, 576), "16:9");
  EXPECT_EQ(PartAspectText(kPalDvd43, 720, 576), "4:3");
  // A wide picture letterboxed in a 4:3 disc frame is still shown wide.
  EXPECT_EQ(PartAspectText(kPalDvd43, 720, 432), "16:9");
  EXPECT_EQ(PartAspectText(kQvga, 320, 180), "320:180");
}

}  // namespace
}  // namespace kestrel::jobs
