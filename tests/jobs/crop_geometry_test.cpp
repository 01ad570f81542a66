// The crop dialog's arithmetic: the fit rule, the area, the spin rule, tracker drags, the
// margins in source pixels and the hidden zoom list.
#include <gtest/gtest.h>

#include "jobs/crop_geometry.h"
#include "jobs/job_record.h"

namespace kestrel::jobs {
namespace {

// The dialog's preview box.
constexpr TIntRect kPreview{0, 0, 370, 253};

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    double value;
    std::int64_t want;
  } cases[] = {{13.5, 14}, {14.5, 14}, {15.2, 15}, {15.5, 16},   {0.5, 0},
               {-0.5, 0},  {-1.5, -2}, {-2.6, -3}, {2.49999, 2}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.want) << c.value;
}

TEST(FitRect, KeepsTheAspectAndCentres) {
  const struct {
    int pw, ph;
    TIntRect box, want;
  } cases[] = {
      {720, 576, kPreview, {27, 0, 316, 253}},    // taller than the box: bars left and right
      {1920, 1080, kPreview, {0, 22, 370, 209}},  // (253 - 208.125) / 2 = 22.4375 -> 22
      {370, 253, kPreview, {0, 0, 370, 253}},
      {100, 50, {10, 20, 200, 101}, {10, 20, 200, 101}},  // margin 0.5 -> 0: the whole box
      {100, 100, {0, 0, 101, 100}, {0, 0, 101, 100}},
      {100, 100, {0, 0, 103, 100}, {2, 0, 99, 100}},  // margin 1.5 -> 2
      {0, 576, kPreview, {0, 0, 0, 0}},
      {720, 576, {5, 5, 0, 10}, {5, 5, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitRect(c.pw, c.ph, c.box), c.want) << c.pw << "x" << c.ph;
  }
}

TEST(CropEditor, AreaIsTheFittedPictureShrunkByOne) {
  TCropEditor editor;
  editor.Place(kPreview, 720, 576);
  EXPECT_TRUE(editor.HasArea());
  EXPECT_EQ(editor.Area(), (TIntRect{28, 1, 314, 251}));
  EXPECT_EQ(editor.Tracker(), editor.Area());
  EXPECT_EQ(editor.Margins(), TCropMargins{});
  // A picture too thin to hold a tracker, and no picture at all.
  editor.Place(kPreview, 10000, 2);
  EXPECT_FALSE(editor.HasArea());
  editor.Place(kPreview, 0, 0);
  EXPECT_FALSE(editor.HasArea());
  EXPECT_EQ(editor.SourceMargins(), TCropMargins{});
}

TEST(CropEditor, UpMarginOfTenCutsTwentyTwoSourceRows) {
  TCropEditor editor;
  editor.Place(kPreview, 720, 576);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 10), 10);
  EXPECT_EQ(editor.Tracker(), (TIntRect{28, 11, 314, 241}));
  // 2 * (round(10 * 576 / 251) div 2) = 2 * (23 div 2)
  EXPECT_EQ(editor.SourceMargins(), (TCropMargins{22, 0, 0, 0}));
  TlvFilesRecord record;
  StoreCrop(editor, record);
  EXPECT_EQ(record.SpinUp, 10);
  EXPECT_EQ(record.CropTop, 22);
  EXPECT_EQ(record.CropLeft + record.CropBottom + record.CropRight, 0);
}

TEST(CropEditor, SourceMarginsAreEven) {
  const struct {
    double scaled;
    int want;
  } cases[] = {{13.5, 14}, {14.5, 14}, {15.2, 14}, {15.5, 16}, {0.4, 0}, {1.6, 2}, {3.0, 2}};
  for (const auto& c : cases) EXPECT_EQ(EvenSourceMargin(c.scaled), c.want) << c.scaled;

  TCropEditor editor;  // every side scaled by its own axis
  editor.Place(kPreview, 720, 576);
  editor.SetMargins({5, 7, 3, 9});
  // up 5 * 576/251 = 11.47 -> 10; left 7 * 720/314 = 16.05 -> 16; down 6.88 -> 6;
  // right 20.64 -> 20
  EXPECT_EQ(editor.SourceMargins(), (TCropMargins{10, 16, 6, 20}));
}

TEST(CropEditor, ResetLeavesNoMargins) {
  TCropEditor editor;
  editor.Place(kPreview, 720, 576);
  editor.SetMargins({40, 30, 20, 10});
  editor.Reset();
  TlvFilesRecord record;
  record.CropTop = record.SpinUp = 8;
  StoreCrop(editor, record);
  EXPECT_EQ(editor.Tracker(), editor.Area());
  EXPECT_EQ(StoredSpinMargins(record), TCropMargins{});
  EXPECT_EQ(record.CropTop + record.CropLeft + record.CropBottom + record.CropRight, 0);
}

TEST(CropEditor, SpinBoxesNeverShrinkTheAreaBelowTenPixels) {
  TCropEditor editor;
  editor.Place(kPreview, 720, 576);  // area 314 x 251
  EXPECT_EQ(editor.SpinChanged(TCropSide::kDown, 100), 100);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 140), 140);
  EXPECT_EQ(editor.Tracker().Height, 11);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 141), 141);  // 10 pixels kept
  EXPECT_EQ(editor.Tracker().Height, 10);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 142), 141);  // refused: the previous value
  EXPECT_EQ(editor.SpinChanged(TCropSide::kDown, 101), 100);
  EXPECT_EQ(editor.Tracker().Height, 10);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 139), 139);  // smaller is always taken
  EXPECT_EQ(editor.Tracker().Height, 12);
  // A typed value that would leave less is cut to what leaves 10 pixels.
  EXPECT_EQ(editor.SpinChanged(TCropSide::kLeft, 1000), 304);
  EXPECT_EQ(editor.Tracker().Width, 10);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kRight, -5), 0);  // negatives are 0
  EXPECT_EQ(editor.SpinChanged(TCropSide::kLeft, -3), 0);
  EXPECT_EQ(editor.Tracker().Width, 314);
}

TEST(CropEditor, StoredMarginsPlaceTheTrackerAndStayInside) {
  TCropEditor editor;
  editor.Place(kPreview, 720, 576);
  editor.SetMargins({10, 20, 30, 40});
  EXPECT_EQ(editor.Tracker(), (TIntRect{48, 11, 254, 211}));
  EXPECT_EQ(editor.Margins(), (TCropMargins{10, 20, 30, 40}));
  // Margins from a damaged or foreign record: held so that 10 pixels stay.
  editor.SetMargins({-4, 500, 400, 9});
  EXPECT_EQ(editor.Margins(), (TCropMargins{0, 304, 241, 0}));
  EXPECT_EQ(editor.Tracker().Width, 10);
  EXPECT_EQ(editor.Tracker().Height, 10);
}

TEST(CropEditor, DragsStayInsideThePicture) {
  struct Case {
    const char* name;
    TIntRect proposed;
    unsigned edges;
    TIntRect want;  // area is {28, 1, 314, 251}; the tracker starts at margins 20 all round
  } cases[] = {
      {"move inside", {58, 31, 274, 211}, kDragMove, {58, 31, 274, 211}},
      {"move past the left and top", {0, -50, 274, 211}, kDragMove, {28, 1, 274, 211}},
      {"move past the right and bottom", {200, 200, 274, 211}, kDragMove, {68, 41, 274, 211}},
      {"move snaps to the left edge", {30, 21, 274, 211}, kDragMove, {28, 21, 274, 211}},
      {"move snaps to the bottom edge", {48, 40, 274, 211}, kDragMove, {48, 41, 274, 211}},
      {"left edge out", {0, 21, 322, 211}, kDragLeft, {28, 21, 294, 211}},
      {"left edge snaps", {30, 21, 292, 211}, kDragLeft, {28, 21, 294, 211}},
      {"left edge past the right one", {400, 21, 0, 211}, kDragLeft, {312, 21, 10, 211}},
      {"right edge out", {48, 21, 500, 211}, kDragRight, {48, 21, 294, 211}},
      {"right edge snaps", {48, 21, 292, 211}, kDragRight, {48, 21, 294, 211}},
      {"top edge snaps", {48, 3, 274, 229}, kDragTop, {48, 1, 274, 231}},
      {"bottom-right corner", {48, 21, 100, 50}, kDragRight | kDragBottom, {48, 21, 100, 50}},
      {"top-left corner collapsed", {322, 232, 0, 0}, kDragLeft | kDragTop, {312, 222, 10, 10}},
  };
  for (const Case& c : cases) {
    TCropEditor editor;
    editor.Place(kPreview, 720, 576);
    editor.SetMargins({20, 20, 20, 20});
    ASSERT_EQ(editor.Tracker(), (TIntRect{48, 21, 274, 211}));
    EXPECT_EQ(editor.Drag(c.proposed, c.edges), c.want) << c.name;
    const TCropMargins m = editor.Margins();
    EXPECT_EQ(m.Left + c.want.Width + m.Right, 314) << c.name;
    EXPECT_EQ(m.Up + c.want.Height + m.Down, 251) << c.name;
  }
}

TEST(ZoomList, ShowsAndKeepsTheZoomMode) {
  const struct {
    const char* zoom;
    int index;
  } shown[] = {{"full", 0}, {"lbox", 1}, {"orig", 2}, {"cent", 3}, {"pan", 0}, {"center", 0}};
  for (const auto& c : shown) EXPECT_EQ(ZoomListIndex(c.zoom), c.index) << c.zoom;
  // Untouched, every mode stays, including those the list cannot show.
  for (const char* zoom : {"full", "lbox", "pan", "center"})
    EXPECT_EQ(ZoomFromList(ZoomListIndex(zoom), zoom), zoom);
  EXPECT_EQ(ZoomFromList(1, "pan"), "lbox");
  EXPECT_EQ(ZoomFromList(0, "lbox"), "full");
  EXPECT_EQ(ZoomFromList(-1, "lbox"), "lbox");
}

}  // namespace
}  // namespace kestrel::jobs
