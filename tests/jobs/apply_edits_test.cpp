// Copying one job's edits to the other checked jobs: each group on its own, fitted to
// each file's picture size and length, never onto the job itself or unchecked jobs.
#include <gtest/gtest.h>

#include <map>

#include "jobs/apply_edits.h"
#include "jobs/crop_geometry.h"

namespace kestrel::jobs {
namespace {

constexpr std::int64_t kSecond = 1000000;

struct FakeFile {
  int width, height;
  std::int64_t duration;
};

// Rows named after their files; the reader answers from the table and counts its calls.
class ApplyEditsTest : public ::testing::Test {
 protected:
  void AddRow(const std::string& name, bool checked = true) {
    TJobRow row;
    row.Caption = row.Record.SourceFile = name;
    row.Checked = checked;
    rows_.push_back(row);
  }
  TApplyReport Apply(int from, unsigned groups) {
    list_.Restore(rows_, from);
    return ApplyEdits(list_, from, groups, [this](const std::string& file) {
      ++reads_;
      TSourceFacts facts;
      const auto found = files_.find(file);
      facts.ok = found != files_.end();
      if (!facts.ok) return facts.error = "No such file or directory", facts;
      facts.video.width = found->second.width;
      facts.video.height = found->second.height;
      facts.duration_us = found->second.duration;
      return facts;
    });
  }

  std::map<std::string, FakeFile> files_;
  std::vector<TJobRow> rows_;
  TJobList list_;
  int reads_ = 0;
};

TEST_F(ApplyEditsTest, CropKeepsItsShareOfEachPicture) {
  files_ = {{"hd", {1920, 1080, 60 * kSecond}},
            {"same", {1920, 1080, 60 * kSecond}},
            {"sd", {640, 480, 60 * kSecond}},
            {"sound", {-1, -1, 60 * kSecond}}};
  for (const char* name : {"hd", "same", "sd", "sound"}) AddRow(name);
  // The crop dialog's own Ok on the source: 40 preview pixels off the top, 30 off the left.
  TCropEditor editor;
  editor.Place(kCropPreviewBox, 1920, 1080);
  editor.SetMargins({40, 30, 0, 0});
  StoreCrop(editor, rows_[0].Record);
  rows_[0].Record.Zoom = "full";

  const TApplyReport report = Apply(0, kEditCrop);
  EXPECT_EQ(report.changed, (std::vector<int>{1, 2}));
  const TlvFilesRecord& hd = list_.Record(0);
  const TlvFilesRecord& same = list_.Record(1);
  EXPECT_EQ(StoredSpinMargins(same), StoredSpinMargins(hd));
  EXPECT_EQ(same.CropTop, hd.CropTop);
  EXPECT_EQ(same.Zoom, "full");

  const TlvFilesRecord& sd = list_.Record(2);
  for (const int margin : {sd.CropTop, sd.CropLeft, sd.CropBottom, sd.CropRight})
    EXPECT_EQ(margin % 2, 0);
  // The same share of the picture, within a preview pixel and the even rounding.
  EXPECT_NEAR(sd.CropTop / 480.0, hd.CropTop / 1080.0, 4.0 / 480);
  EXPECT_NEAR(sd.CropLeft / 640.0, hd.CropLeft / 1920.0, 4.0 / 640);
  EXPECT_EQ(sd.CropBottom, 0);

  EXPECT_EQ(list_.Record(3).CropTop, 0);  // no picture: left as it was
  ASSERT_EQ(report.notes.size(), 2u);
  EXPECT_EQ(report.notes[0], "sd: crop fitted to its 640x480 picture");
  EXPECT_EQ(report.notes[1], "sound: no picture to crop; crop left as it was");
}

TEST_F(ApplyEditsTest, TrimNeverReachesPastAShorterEnd) {
  struct Case {
    const char* name;
    std::int64_t duration;
    std::int64_t start, length;  // stored in the target
    const char* column;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {"long", 60 * kSecond, 10 * kSecond, 20 * kSecond, "20", ""},
      {"short", 25 * kSecond, 10 * kSecond, 0, "15", "short: trim cut at its end (00:00:25.000)"},
      {"tiny", 8 * kSecond, 0, 0, "",
       "tiny: it ends (00:00:08.000) before the trim starts "
       "(00:00:10.000); trim left as it was"},
      {"unknown", -1, 0, 0, "", "unknown: its length is unknown; trim left as it was"},
  };
  files_["src"] = {320, 240, 60 * kSecond};
  AddRow("src");
  rows_[0].Record.TrimStart = 10 * kSecond;
  rows_[0].Record.TrimLength = 20 * kSecond;
  for (const Case& c : cases) {
    files_[c.name] = {320, 240, c.duration};
    AddRow(c.name);
  }
  const TApplyReport report = Apply(0, kEditTrim);
  std::vector<std::string> notes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const TJobRow& row = list_.Row(static_cast<int>(i) + 1);
    EXPECT_EQ(row.Record.TrimStart, c.start) << c.name;
    EXPECT_EQ(row.Record.TrimLength, c.length) << c.name;
    EXPECT_EQ(row.TrimmedLengthText, c.column) << c.name;
    if (*c.note) notes.push_back(c.note);
  }
  EXPECT_EQ(report.notes, notes);
}

TEST_F(ApplyEditsTest, MarksKeepTheirPlaceAndColourNeedsNoFile) {
  files_ = {{"src", {640, 480, 60 * kSecond}}, {"big", {1280, 960, 60 * kSecond}}};
  AddRow("src");
  AddRow("big");
  AddRow("gone");
  AddRow("unchecked", false);
  TlvFilesRecord& s = rows_[0].Record;
  s.WaterText = "mine";
  s.TextHoriz = 50, s.TextX = 320, s.TextY = 100;
  s.ImageX = 10, s.ImageY = 20, s.ImageAlpha = 77;
  s.Brightness = 300, s.Exposure = 20, s.ProcessText = true;
  s.CropTop = 8;  // not chosen: not copied

  const TApplyReport marks = Apply(0, kEditMarks | kEditColour);
  const TlvFilesRecord& big = list_.Record(1);
  EXPECT_EQ(big.WaterText, "mine");
  EXPECT_EQ(big.TextX, 640);
  EXPECT_EQ(big.TextY, 200);
  EXPECT_EQ(big.ImageY, 40);
  EXPECT_EQ(big.ImageAlpha, 77);
  EXPECT_EQ(big.Brightness, 300);
  EXPECT_EQ(big.CropTop, 0);
  // A file that cannot be read still gets the colour, which does not depend on it.
  const TlvFilesRecord& gone = list_.Record(2);
  EXPECT_EQ(gone.WaterText, "");
  EXPECT_EQ(gone.Brightness, 300);
  EXPECT_TRUE(gone.ProcessText);
  EXPECT_EQ(marks.notes,
            std::vector<std::string>{
                "gone: cannot be read (No such file or directory); only colour copied"});
  EXPECT_EQ(list_.Record(3).Brightness, 255);  // unchecked
  EXPECT_EQ(marks.changed, (std::vector<int>{1, 2}));

  // Colour alone reads no file.
  rows_ = {list_.Row(0), list_.Row(1)};
  reads_ = 0;
  rows_[0].Record.Contrast = -30;
  Apply(0, kEditColour);
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(list_.Record(1).Contrast, -30);
}

TEST_F(ApplyEditsTest, UnreadableSourceCopiesNothing) {
  files_ = {{"other", {320, 240, 10 * kSecond}}};
  AddRow("vanished");
  AddRow("other");
  rows_[0].Record.Brightness = 10;
  const TApplyReport report = Apply(0, kEditTrim | kEditColour);
  EXPECT_TRUE(report.changed.empty());
  EXPECT_EQ(list_.Record(1).Brightness, 255);
  EXPECT_EQ(report.notes, std::vector<std::string>{
                              "vanished cannot be read (No such file or directory): nothing was "
                              "copied"});
}

}  // namespace
}  // namespace kestrel::jobs
