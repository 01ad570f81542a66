// The saved job list: its text keeps every row and edit, damaged or foreign files are
// refused with a reason and set aside, and one running program owns the state folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "jobs/queue_state.h"
#include "jobs_test_files.h"

namespace kestrel::jobs {
namespace {

// Reads the whole file in binary mode, so a carriage return or any other byte comes back exactly
// as written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // any later line reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// A row whose every field differs from a new row's.
TJobRow EditedRow(const std::string& source) {
  TJobRow row;
  row.Caption = source;
  row.Checked = false;
  row.LengthText = "61";
  row.TrimmedLengthText = "20";
  row.DestFileText = "clip_(new).mp4";
  TlvFilesRecord& r = row.Record;
  r.SelectionIndex = 3;
  r.SourceFile = source;
  r.DestFile = "/out/clip_(new).mp4";
  r.LengthSec = 61;
  r.TrimStart = 10'500'000;
  r.TrimLength = 20'000'000;
  r.Zoom = "full";
  r.CropTop = 8, r.CropLeft = 10, r.CropBottom = 12, r.CropRight = 14;
  r.SpinUp = 4, r.SpinLeft = 5, r.SpinDown = 6, r.SpinRight = 7;
  // Newline, backslash, equals sign and carriage return all sit in one value, so the saved text
  // must escape each of them to get this string back unchanged.
  r.WaterText = "line one\nback\\slash = sign\r";
  r.WaterFont = {"DejaVu Sans", 14, 0x00FF8040, fsBold | fsItalic};
  r.TextX = 11, r.TextY = 12, r.TextHoriz = 13, r.TextVert = 14;
  r.WaterImage = "/marks/logo.bmp";
  r.ImageX = 21, r.ImageY = 22, r.ImageHoriz = 23, r.ImageVert = 24;
  r.ImageAlpha = 99;
  r.TransparentStyle = 2;
  r.Brightness = 300, r.Contrast = -20, r.Saturation = 100, r.Exposure = -40;
  r.ProcessText = true;
  r.ProcessImage = true;
  return row;
}

TEST(QueueState, TextKeepsEveryRowAndEdit) {
  TJobList list;
  // The second row is a default row, so the two rows differ in every field, and index 1 is the
  // selection that should come back.
  list.Restore({EditedRow("/videos/première = ok.mkv"), TJobRow{}}, 1);
  list.Row(1).Caption = list.Row(1).Record.SourceFile = "/videos/b.avi";
  // ProgressText is set only to check that it is dropped: after parsing, this row's progress text
  // is empty.
  list.Row(1).ProgressText = "42%";  // a run's progress is not kept

  // The format code 203 is not stored in the list, so it must travel through the text to come back
  // as format_code.
  const std::string text = QueueStateText(list, 203);
  const TQueueParse parsed = ParseQueueState(text);
  ASSERT_TRUE(parsed.state) << parsed.error;
  EXPECT_EQ(parsed.state->format_code, 203);
  ASSERT_EQ(parsed.state->rows.size(), 2u);
  const TJobRow& a = parsed.state->rows[0];
  EXPECT_EQ(a.Caption, "/videos/première = ok.mkv");
  EXPECT_FALSE(a.Checked);
  EXPECT_EQ(a.Record.WaterText, "line one\nback\\slash = sign\r");
  EXPECT_EQ(a.Record.WaterFont.Style, fsBold | fsItalic);
  EXPECT_EQ(a.Record.WaterFont.Color, 0x00FF8040u);
  EXPECT_EQ(a.Record.TrimStart, 10'500'000);
  EXPECT_EQ(parsed.state->rows[1].ProgressText, "");

  // Every other field: the restored list writes the same text.
  TJobList restored;
  restored.Restore(parsed.state->rows, parsed.state->selected);
  EXPECT_EQ(restored.Selected(), 1);
  // Writing the restored list again checks every field the assertions above skip, because a field
  // that was lost or changed during parsing would change this text.
  EXPECT_EQ(QueueStateText(restored, 203), text);
}

TEST(QueueState, DamagedTextsSayWhy) {
  const std::string head = "KestrelJobList 1\nProfile=1\nSelected=0\n[job]\n";
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "it is not a saved job list"},
      {"another file", "[settings]\nx=1\n", "it is not a saved job list"},
      {"later version", "KestrelJobList 2\n",
       "it was written in version 2 of the format, this program reads version 1"},
      {"bad number", head + "SourceFile=/a.avi\nCropTop=ten\n", "line 6: bad value for CropTop"},
      {"bad escape", head + "SourceFile=/a\\q.avi\n", "line 5: bad value for SourceFile"},
      {"no equals", head + "SourceFile=/a.avi\nnonsense\n", "line 6: \"=\" expected"},
      {"no source", head + "Checked=1\n", "line 4: a job without SourceFile"},
      {"bad header value", "KestrelJobList 1\nProfile=x\n", "line 2: bad value"},
  };
  for (const auto& c : cases) {
    const TQueueParse parsed = ParseQueueState(c.text);
    EXPECT_FALSE(parsed.state) << c.name;
    EXPECT_EQ(parsed.error, c.error) << c.name;
  }
}

TEST(QueueState, MissingSourcesAreMarked) {
  const std::string folder = test::FreshTestFolder();
  test::Touch(folder + "/here.avi");
  std::vector<TJobRow> rows = {EditedRow(folder + "/here.avi"), EditedRow(folder + "/gone.avi"),
                               EditedRow(folder)};
  // The result counts the marked rows: the deleted file and the folder make 2.
  EXPECT_EQ(MarkMissingSources(rows), 2);
  EXPECT_FALSE(rows[0].Missing);
  EXPECT_TRUE(rows[1].Missing);
  EXPECT_TRUE(rows[2].Missing);  // a folder is no source
}

TEST(QueueStore, SavesFindsAndClears) {
  // The nested folder does not exist yet; the assertions below need the store to create it.
  const std::string folder = test::FreshTestFolder() + "/state/kestrel/";
  TJobList list;
  list.Restore({EditedRow("/videos/a.avi")}, 0);
  {
    TQueueStore store(folder);
    ASSERT_TRUE(store.Claim()) << store.LastErrMsg();
    // A fresh folder holds no saved list, so Find reports nothing rather than a damaged file.
    EXPECT_EQ(store.Find().kind, TQueueFound::TKind::kNothing);
    ASSERT_TRUE(store.Save(list, 7)) << store.LastErrMsg();
    EXPECT_EQ(ReadText(store.FilePath()), QueueStateText(list, 7));

    // While it runs, no other program takes the folder.
    TQueueStore second(folder);
    // The first store still owns the folder here. The claim ends only when that object goes out of
    // scope at the closing brace.
    EXPECT_FALSE(second.Claim());
    EXPECT_NE(second.LastErrMsg().find("Another running copy"), std::string::npos);
  }  // ended without Clear, as a killed program does

  // The saved file outlived the store that wrote it, and the claim did not, so a new store can
  // claim the folder and restore the list.
  TQueueStore next(folder);
  ASSERT_TRUE(next.Claim()) << next.LastErrMsg();
  const TQueueFound found = next.Find();
  ASSERT_EQ(found.kind, TQueueFound::TKind::kRestorable);
  EXPECT_EQ(found.state.format_code, 7);
  ASSERT_EQ(found.state.rows.size(), 1u);
  EXPECT_EQ(found.state.rows[0].Record.CropRight, 14);

  // An emptied list leaves no file behind, and neither does a clean end.
  ASSERT_TRUE(next.Save(TJobList{}, 7));
  EXPECT_FALSE(std::filesystem::exists(next.FilePath()));
  ASSERT_TRUE(next.Save(list, 7));
  ASSERT_TRUE(next.Clear());
  EXPECT_FALSE(std::filesystem::exists(next.FilePath()));
}

TEST(QueueStore, DamagedFileIsSetAsideWhole) {
  const std::string folder = test::FreshTestFolder() + "/";
  const std::string damaged = "KestrelJobList 1\n[job]\nSourceFile=/a.avi\nTrimStart=soon\n";
  WriteText(folder + kQueueStateFileName, damaged);
  TQueueStore store(folder);
  ASSERT_TRUE(store.Claim());
  const TQueueFound found = store.Find();
  ASSERT_EQ(found.kind, TQueueFound::TKind::kDamaged);
  EXPECT_EQ(found.error, "line 4: bad value for TrimStart");
  // The set-aside copy keeps the damaged bytes whole, and the original name is freed.
  EXPECT_EQ(ReadText(found.set_aside), damaged);
  EXPECT_FALSE(std::filesystem::exists(store.FilePath()));
  // Once the file is set aside, a second Find reports nothing, so the damage is reported only
  // once.
  EXPECT_EQ(store.Find().kind, TQueueFound::TKind::kNothing);
}

TEST(QueueStore, FailuresAreReported) {
  const std::string base = test::FreshTestFolder();
  // The state folder's place is taken by a file.
  test::Touch(base + "/file");
  // A plain file sits where a parent folder is needed, so the folder cannot be made, and the error
  // names the full path.
  TQueueStore blocked(base + "/file/kestrel/");
  EXPECT_FALSE(blocked.Claim());
  EXPECT_NE(blocked.LastErrMsg().find(base + "/file/kestrel/"), std::string::npos);

  // The state file's place is taken by a folder: the list cannot be stored.
  std::filesystem::create_directories(base + "/s/" + kQueueStateFileName + "/x");
  TQueueStore store(base + "/s/");
  ASSERT_TRUE(store.Claim());
  TJobList list;
  list.Restore({EditedRow("/videos/a.avi")}, 0);
  EXPECT_FALSE(store.Save(list, 1));
  EXPECT_NE(store.LastErrMsg().find("Cannot write"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::jobs
