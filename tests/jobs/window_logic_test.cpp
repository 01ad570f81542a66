// The Qt-free logic behind the main window: the ordered probe queue, the enabling rules of
// its commands and its questions, the open-file filter and folder drops, and its status
// lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "jobs/confirmations.h"
#include "jobs/count_texts.h"
#include "jobs/job_commands.h"
#include "jobs/open_file_filter.h"
#include "jobs/probe_queue.h"
#include "jobs/status_lines.h"
#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

// TProbeQueue probes on several workers (3 here). TakeReady hands results back only in enqueue
// order, and at most the given count per call. The ready callback must have been called at least
// once by the end.
TEST(ProbeQueue, ResultsComeBackInQueueOrder) {
  // Earlier files take longer, so later ones finish first.
  std::atomic<int> ready_calls{0};
  TProbeQueue queue(
      [](const std::string& file) {
        // File n sleeps 40 - 8n ms: "0" takes 40 ms and "4" takes 8 ms. Later files therefore
        // finish first, and any return out of order would show.
        std::this_thread::sleep_for(std::chrono::milliseconds(40 - 8 * std::stoi(file)));
        TProbeResult result;
        // File 3 fails its probe, to show that a failed result keeps its place in the order.
        result.ok = file != "3";
        result.duration_us = std::stoi(file) * 1000000;
        return result;
      },
      [&] { ++ready_calls; }, 3);
  queue.Enqueue({"0", "1", "2", "3", "4"});
  // A file is Contained while it is queued or probed and not yet taken; once all five are taken,
  // "2" is no longer Contained.
  EXPECT_TRUE(queue.Contains("2"));
  std::vector<TProbedFile> taken;
  // A ten-second deadline stops the loop if results never come; the ASSERT below then reports how
  // many are missing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (taken.size() < 5 && std::chrono::steady_clock::now() < deadline) {
    // Each call returns at most two results, and possibly none if the head of the queue is not
    // ready yet.
    std::vector<TProbedFile> batch = queue.TakeReady(2);
    EXPECT_LE(batch.size(), 2u);
    for (TProbedFile& probed : batch) taken.push_back(std::move(probed));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(taken.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(taken[i].file, std::to_string(i));
    EXPECT_EQ(taken[i].result.ok, i != 3);
  }
  EXPECT_GT(ready_calls, 0);
  // Outstanding counts files not yet taken, so it is 0 once all five are taken.
  EXPECT_EQ(queue.Outstanding(), 0);
  EXPECT_FALSE(queue.Contains("2"));
}

// One worker at 20 ms per probe would need 4 s for 200 files. Leaving the scope after 30 ms must
// end within 2 s and probe fewer than 10 files, so destruction drops the files not yet started.
TEST(ProbeQueue, DestroyingDropsWhatIsNotStarted) {
  std::atomic<int> probed{0};
  const auto start = std::chrono::steady_clock::now();
  {
    TProbeQueue queue(
        [&](const std::string&) {
          ++probed;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return TProbeResult{};
        },
        {}, 1);
    queue.Enqueue(std::vector<std::string>(200, "file"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_LT(probed, 10);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Commands are enabled by what they can do: after Clear the list's commands are off; during
// a run Add, the checks and the editing of rows the run does not convert stay on.
TEST(JobCommands, EnablingRules) {
  TJobList empty;
  TJobList listed;
  // The probe answers every file with success and one second of length.
  TDurationProbe probe = [](const std::string&) { return TProbeResult{true, 1000000, ""}; };
  const std::string folder = test::FreshTestFolder();
  settings::IniFile settings(folder + "/settings.ini");
  settings.WriteString("settings", "OutPutDir", folder + "/out");
  const settings::IniFile catalogue(folder + "/none.ini");
  listed.Add({folder + "/a.avi", folder + "/b.avi"}, settings, catalogue, probe);
  // Each variant is a copy of listed changed in one way, so every case below differs from listed
  // only in that way.
  TJobList cleared = listed;
  cleared.Clear();
  TJobList unselected = listed;
  // Select(-1) leaves no row selected.
  unselected.Select(-1);
  TJobList none_checked = listed;
  none_checked.UncheckAll();
  TJobList only_selected_checked = listed;  // nothing else to copy edits to
  // With row 1 unchecked, ApplyEdits has no other checked row to copy edits to, so it is off.
  only_selected_checked.Row(1).Checked = false;

  using C = TJobCommand;
  constexpr auto kList = TCommandPlace::kListMenu;
  constexpr auto kEdit = TCommandPlace::kEditMenu;
  constexpr auto kButtons = TCommandPlace::kButtons;
  // kConvertingSelected is a run that is converting the selected row. It turns off that row's
  // editing dialogs, while file info and checking stay on.
  enum Run { kIdle, kRunning, kConvertingSelected };
  struct Case {
    C command;
    TCommandPlace place;
    const TJobList* list;
    Run run;
    // dialog says whether the command's dialog can open: the same Crop in the list menu is off
    // without it and on with it.
    bool dialog, enabled;
    // Defaults to true. Only the damaged-profile cases set it false, which turns Start off in both
    // places but leaves Add and Clear on.
    bool profile_usable = true;
  } const cases[] = {
      // Between runs.
      {C::kAdd, kButtons, &empty, kIdle, false, true},
      {C::kRemove, kButtons, &cleared, kIdle, false, false},
      {C::kClear, kButtons, &cleared, kIdle, false, false},
      {C::kStart, kButtons, &cleared, kIdle, false, false},
      {C::kRemove, kList, &cleared, kIdle, false, false},
      {C::kStart, kList, &empty, kIdle, false, false},
      {C::kRemove, kButtons, &listed, kIdle, false, true},
      {C::kRemove, kButtons, &unselected, kIdle, false, false},
      {C::kClear, kButtons, &unselected, kIdle, false, true},
      {C::kStart, kButtons, &unselected, kIdle, false, true},
      {C::kStart, kButtons, &none_checked, kIdle, false, true},  // it says what to check
      {C::kCrop, kList, &listed, kIdle, false, false},
      {C::kCrop, kList, &listed, kIdle, true, true},
      {C::kCrop, kEdit, &unselected, kIdle, true, false},
      {C::kCheckAll, kEdit, &unselected, kIdle, false, true},
      {C::kCheckAll, kEdit, &cleared, kIdle, false, false},
      {C::kCheck, kEdit, &unselected, kIdle, false, false},
      {C::kApplyEdits, kList, &listed, kIdle, false, true},
      {C::kApplyEdits, kList, &only_selected_checked, kIdle, false, false},
      {C::kApplyEdits, kList, &unselected, kIdle, false, false},
      // A current profile that cannot be converted (a damaged settings file or catalogue).
      {C::kStart, kButtons, &listed, kIdle, false, false, false},
      {C::kStart, kList, &listed, kIdle, false, false, false},
      {C::kClear, kButtons, &listed, kIdle, false, true, false},
      {C::kAdd, kButtons, &listed, kIdle, false, true, false},
      // During a run.
      {C::kAdd, kButtons, &listed, kRunning, false, true},
      {C::kStart, kButtons, &listed, kRunning, false, false},
      {C::kRemove, kButtons, &listed, kRunning, false, false},
      {C::kClear, kButtons, &listed, kRunning, false, false},
      {C::kRemove, kList, &listed, kRunning, false, false},
      {C::kCrop, kList, &listed, kRunning, true, true},
      {C::kTrim, kEdit, &listed, kRunning, true, true},
      {C::kCrop, kList, &listed, kConvertingSelected, true, false},
      {C::kEffects, kEdit, &listed, kConvertingSelected, true, false},
      {C::kFileInfo, kList, &listed, kConvertingSelected, true, true},
      {C::kUncheck, kEdit, &listed, kConvertingSelected, false, true},
      {C::kReverseCheck, kEdit, &listed, kRunning, false, true},
      {C::kApplyEdits, kList, &listed, kRunning, false, false},
  };
  for (const Case& c : cases) {
    // The context holds, in order: the list, whether a run is going, whether a dialog can open,
    // whether the selected row is being converted, and whether the profile can be converted.
    const TCommandContext context{*c.list, c.run != kIdle, c.dialog, c.run == kConvertingSelected,
                                  c.profile_usable};
    // The failure message gives command, place and run as numbers, with the row count, so the
    // failing case can be found.
    EXPECT_EQ(CommandEnabled(c.command, c.place, context), c.enabled)
        << int(c.command) << " in place " << int(c.place) << ", run " << int(c.run) << ", rows "
        << c.list->Count();
  }
  // Start stays on with nothing checked so that this advice can be shown. It says to add files for
  // an empty list, to check a box when none is checked, and nothing when a row is checked.
  EXPECT_NE(NothingToStartAdvice(empty).find("add files"), std::string::npos);
  EXPECT_NE(NothingToStartAdvice(none_checked).find("check the box"), std::string::npos);
  EXPECT_EQ(NothingToStartAdvice(listed), "");
}

// Questions come only before something is lost, and say what.
TEST(Confirmations, AskOnlyWhenSomethingIsLost) {
  TJobList list;
  TDurationProbe probe = [](const std::string&) { return TProbeResult{true, 1000000, ""}; };
  const std::string folder = test::FreshTestFolder();
  settings::IniFile settings(folder + "/settings.ini");
  settings.WriteString("settings", "OutPutDir", folder + "/out");
  const settings::IniFile catalogue(folder + "/none.ini");
  list.Add({folder + "/a.avi", folder + "/b.avi", folder + "/c.avi"}, settings, catalogue, probe);

  // Exit asks nothing for an empty list with no run. A run makes it ask, because the output would
  // be kept as a partial file. A listed job makes it ask and name the file count.
  EXPECT_EQ(ExitQuestion(TJobList(), false), "");
  EXPECT_NE(ExitQuestion(TJobList(), true).find("kept as a partial file"), std::string::npos);
  EXPECT_NE(ExitQuestion(list, false).find("3 files"), std::string::npos);
  EXPECT_EQ(ClearQuestion(list), "") << "no edits: nothing is lost that Add cannot bring back";

  // Each edit sets one field of row 1. Every one must make CarriesEdits true and turn Clear into a
  // question naming 1 file.
  struct Edit {
    const char* name;
    void (*apply)(TlvFilesRecord&);
  } const edits[] = {
      {"crop", [](TlvFilesRecord& r) { r.CropLeft = 8; }},
      {"trim start", [](TlvFilesRecord& r) { r.TrimStart = 1000000; }},
      {"trim length", [](TlvFilesRecord& r) { r.TrimLength = 1000000; }},
      {"text mark", [](TlvFilesRecord& r) { r.WaterText = "mark"; }},
      {"image mark", [](TlvFilesRecord& r) { r.WaterImage = "/m.bmp"; }},
      {"brightness", [](TlvFilesRecord& r) { r.Brightness = 300; }},
  };
  for (const Edit& edit : edits) {
    // A fresh copy for each edit keeps every edit on its own.
    TJobList edited = list;
    edit.apply(edited.Record(1));
    EXPECT_TRUE(CarriesEdits(edited.Record(1))) << edit.name;
    EXPECT_EQ(ClearQuestion(edited),
              "Clear the list? The edits of 1 file (crop, trim, marks or effects) will be lost.")
        << edit.name;
  }
  // Edits on two different rows, a crop and an exposure, count as 2 files.
  TJobList two = list;
  two.Record(0).CropTop = 2;
  two.Record(2).Exposure = 1;
  EXPECT_NE(ClearQuestion(two).find("of 2 files"), std::string::npos);
}

TEST(OpenFileFilter, EntriesAndExtensions) {
  const auto& entries = OpenFileFilter();
  // There are 36 entries: the first collects all supported formats and the last matches everything
  // with *.*.
  ASSERT_EQ(entries.size(), 36u);
  EXPECT_EQ(entries.front().description, "All Supported Video Formats");
  EXPECT_EQ(entries.back().patterns, "*.*");
  // Entry 4's patterns split at ";" into *.mpg and *.mpeg.
  EXPECT_EQ(PatternsOf(entries[4]), (std::vector<std::string>{"*.mpg", "*.mpeg"}));
  EXPECT_EQ(PatternsOf(entries[0]).size(), 24u);  // the trailing ";" ends no item
  // IsMediaFileName matches the extension regardless of case (AVI, Mp3). A name with no extension,
  // or a folder named like a media file, does not match.
  for (const char* name : {"a.AVI", "b.mkv", "/x/c.Mp3", "d.spx", "e.m2ts"})
    EXPECT_TRUE(IsMediaFileName(name)) << name;
  for (const char* name : {"notes.txt", "noext", "/dir.avi/file", "archive.zip"})
    EXPECT_FALSE(IsMediaFileName(name)) << name;
}

TEST(OpenFileFilter, FoldersGiveTheirMediaFilesSorted) {
  namespace fs = std::filesystem;
  const std::string folder = test::FreshTestFolder();
  fs::create_directories(folder + "/drop/sub");
  for (const char* name : {"/drop/z.avi", "/drop/a.MKV", "/drop/readme.txt", "/drop/sub/m.mp4"})
    std::ofstream(folder + name) << "x";
  // A link from sub back to drop makes a loop; the expected result still lists each media file
  // exactly once.
  fs::create_directory_symlink(folder + "/drop", folder + "/drop/sub/loop");
  // A plain file passes through unchanged even when it is not a media file. A folder gives the
  // media files of all its subfolders, sorted by path (a.MKV, sub/m.mp4, z.avi), and readme.txt is
  // left out.
  const std::vector<std::string> files = ExpandFolders({folder + "/single.txt", folder + "/drop"});
  EXPECT_EQ(files, (std::vector<std::string>{folder + "/single.txt", folder + "/drop/a.MKV",
                                             folder + "/drop/sub/m.mp4", folder + "/drop/z.avi"}));
}

TEST(StatusLines, NotAddedSaysHowManyAndWhich) {
  // No skipped files, no line.
  EXPECT_EQ(NotAddedLine({}), "");
  EXPECT_EQ(NotAddedLine({{"/a/bad.avi", "Invalid data"}}),
            "1 file could not be opened and was not added: bad.avi");
  std::vector<TAddSkip> many;
  for (int i = 0; i < 7; ++i) many.push_back({"/m/f" + std::to_string(i) + ".mkv", ""});
  // The second argument limits how many files are named: 3 of the 7 are named and the other 4 are
  // counted.
  EXPECT_EQ(NotAddedLine(many, 3),
            "7 files could not be opened and were not added: f0.mkv, f1.mkv, f2.mkv and 4 more");
  // An empty reason becomes "cannot be opened". A reason that already starts with the path is used
  // as it stands, not prefixed again.
  EXPECT_EQ(NotAddedDetails({{"/a/bad.avi", "Invalid data"},
                             {"/b", ""},
                             {"/c/list.avi", "/c/list.avi: is not a media file"}}),
            "/a/bad.avi: Invalid data\n/b: cannot be opened\n/c/list.avi: is not a media file");
  // Status lines name only the last part of the file's path, clip.avi.
  EXPECT_EQ(NotConvertedLine("/x/clip.avi", "disk full"), "Not converted: clip.avi (disk full)");
  EXPECT_EQ(EndedEarlyLine("/x/clip.avi", "The source ended at 0:00:19 of 0:00:40"),
            "Converted from a source that ended early: clip.avi (The source ended at 0:00:19 of "
            "0:00:40)");
}

// Counted sentences agree with their count (one of a thing is singular, none and many are
// plural), and lengths read H:MM:SS.
TEST(CountTexts, SentencesAgreeWithTheirCount) {
  // Each text is built when the table is made, so the loop only compares strings.
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {CountText(0, "file"), "0 files"},
      {ConvertingLine(1), "Converting 1 file…"},
      {ConvertingLine(12), "Converting 12 files…"},
      {AddingLine(1), "Adding 1 file…"},
      {NotConvertedSummary(1), "1 file was not converted: see the details."},
      {NotConvertedSummary(3), "3 files were not converted: see the details."},
      {EndedEarlySummary(1),
       "Every file was converted, but the source of 1 file ended early: see the details."},
      {EndedEarlySummary(2),
       "Every file was converted, but the source of 2 files ended early: see the details."},
      {RestoredLine(1, 0), "1 job restored."},
      {RestoredLine(1, 1), "1 job restored; its file is missing."},
      {RestoredLine(4, 4), "4 jobs restored; all their files are missing."},
      {RestoredLine(4, 1), "4 jobs restored; 1 of their files is missing."},
      {RestoredLine(4, 2), "4 jobs restored; 2 of their files are missing."},
      {RestoreQuestion(1, 1),
       "The program did not end properly last time. Restore its job list of 1 file?\n"
       "The file is missing now and is shown as missing."},
      {RestoreQuestion(5, 1),
       "The program did not end properly last time. Restore its job list of 5 files?\n"
       "1 of them is missing now and is shown as missing."},
      {RestoreQuestion(5, 2),
       "The program did not end properly last time. Restore its job list of 5 files?\n"
       "2 of them are missing now and are shown as missing."},
      {EditsCopiedLine(1, 1), "Edits copied to 1 of 1 file."},
      {EditsCopiedLine(0, 2), "Edits copied to 0 of 2 files."},
      {ApplyEditsIntro("a.avi", 1), "Copy these edits of a.avi to the other checked file:"},
      {ApplyEditsIntro("a.avi", 2), "Copy these edits of a.avi to the 2 other checked files:"},
      {LengthColumnText("83"), "0:01:23"},
      {LengthColumnText("3723"), "1:02:03"},
      {LengthColumnText("0"), "0:00:00"},
      {LengthColumnText(""), ""},
      {LengthColumnText("-5"), "-5"},
  };
  // RestoredLine and RestoreQuestion change their wording depending on whether one, some or all
  // files are missing. LengthColumnText turns a seconds string into H:MM:SS (83 is 0:01:23, 3723
  // is 1:02:03) and returns an empty or negative value unchanged.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace kestrel::jobs
