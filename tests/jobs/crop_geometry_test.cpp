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
  editor.SetMargins({10, 0, 0, 0});  // the tracker's top edge 10 preview pixels down
  EXPECT_EQ(editor.Tracker(), (TIntRect{28, 11, 314, 241}));
  // 2 * (round(10 * 576 / 251) div 2) = 2 * (23 div 2)
  EXPECT_EQ(editor.SourceMargins(), (TCropMargins{22, 0, 0, 0}));
  TlvFilesRecord record;
  StoreCrop(editor, record);
  EXPECT_EQ(record.SpinUp, 10);
  EXPECT_EQ(record.CropTop, 22);
  EXPECT_EQ(record.CropLeft + record.CropBottom + record.CropRight, 0);
}

// The spin boxes count source pixels, as kestrel-cli --crop does: a typed crop is stored
// as typed (kept even, inside the picture) and the tracker shows it scaled into the
// preview; a tracker placed in preview pixels gives its source margins, scaled by each
// axis's own factor and kept even.
TEST(CropEditor, SourceAndPreviewMarginsConvertBothWays) {
  struct Case {
    const char* name;
    int width, height;
    TCropMargins typed, source, preview;   // typed source -> stored source, tracker
    TCropMargins dragged, dragged_source;  // tracker margins -> source
  } cases[] = {
      // 30 typed cuts 30, not the 52 that 30 preview pixels would.
      {"720x576",
       720,
       576,
       {30, 30, 31, 0},
       {30, 30, 30, 0},
       {13, 13, 13, 0},
       {5, 7, 3, 9},
       {10, 16, 6, 20}},
      // Odd sizes, wide: area 368 x 121; the right margin is held to leave 28 pixels.
      {"1001x333",
       1001,
       333,
       {11, 7, 0, 999},
       {10, 6, 0, 966},
       {4, 2, 0, 355},
       {4, 2, 0, 355},
       {10, 4, 0, 966}},
      // Smaller than the preview (scaled up, area 256 x 251): odd typed values go down
      // to even ones.
      {"101x99",
       101,
       99,
       {1, 3, 2, 50},
       {0, 2, 2, 50},
       {0, 5, 5, 127},
       {0, 5, 5, 127},
       {0, 2, 2, 50}},
      // Anamorphic DV: the stored 720 x 480 counts, not its 4:3 shape; the axes scale by
      // 480/245 and 720/368.
      {"720x480",
       720,
       480,
       {100, 8, 100, 8},
       {100, 8, 100, 8},
       {51, 4, 51, 4},
       {51, 4, 51, 4},
       {100, 8, 100, 8}},
  };
  for (const Case& c : cases) {
    TCropEditor editor;
    editor.Place(kPreview, c.width, c.height);
    editor.SetSourceMargins(c.typed);
    EXPECT_EQ(editor.SourceMargins(), c.source) << c.name;
    EXPECT_EQ(editor.Margins(), c.preview) << c.name;
    TlvFilesRecord record;
    StoreCrop(editor, record);
    EXPECT_EQ(StoredSourceMargins(record), c.source) << c.name;
    EXPECT_EQ(StoredSpinMargins(record), c.preview) << c.name;
    editor.SetMargins(c.dragged);
    EXPECT_EQ(editor.SourceMargins(), c.dragged_source) << c.name;
  }
}

TEST(CropEditor, ADragChangesOnlyTheSidesItMoves) {
  TCropEditor editor;
  editor.Place(kPreview, 720, 576);
  editor.SetSourceMargins({30, 30, 30, 30});
  editor.Drag({48, 14, 274, 224}, kDragLeft);  // the left edge to 20 preview pixels
  // 20 * 720 / 314 = 45.9 -> 46; the typed sides stay as typed.
  EXPECT_EQ(editor.SourceMargins(), (TCropMargins{30, 46, 30, 30}));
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

TEST(CropEditor, SpinBoxesNeverShrinkTheKeptPictureBelowTenPreviewPixels) {
  TCropEditor editor;
  editor.Place(kPreview, 720, 576);  // area 314 x 251
  // 10 preview pixels are 22.9 source rows or columns: at least 24 are kept.
  EXPECT_EQ(editor.SourceMinKept(TCropSide::kUp), 24);
  EXPECT_EQ(editor.SourceMinKept(TCropSide::kLeft), 24);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kDown, 200), 200);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 360), 352);  // cut to what leaves 24
  EXPECT_EQ(editor.Tracker().Height, 11);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 354), 352);  // refused: the previous value
  EXPECT_EQ(editor.SpinChanged(TCropSide::kDown, 202), 200);
  EXPECT_EQ(editor.SpinChanged(TCropSide::kUp, 351), 350);  // smaller is always taken
  EXPECT_EQ(editor.SourceMargins(), (TCropMargins{350, 0, 200, 0}));
  EXPECT_EQ(editor.SpinChanged(TCropSide::kLeft, 1000), 696);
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
