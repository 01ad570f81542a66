// The windows around a run: the check before it with one problem of each kind, the report
// at its end with each result, and the job list with the result marks in its "Progress"
// column (a stopped job's partial file among them). In the default skin (and the 200 % run).
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "jobs/run_control.h"
#include "jobs/run_report.h"
#include "tests/ui/screenshots/screenshot_registry.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/job_list_model.h"
#include "ui/main/main_window.h"
#include "ui/windows/pre_run_check_window.h"
#include "ui/windows/run_report_window.h"

namespace kestrel::shots {
namespace {

// Waits for the window to be exposed, then runs pending events, so a picture taken right after
// shows the laid-out window. A window that never shows is only reported on standard error, and the
// shot still goes ahead.
void Expose(QWidget& window) {
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not exposed\n");
  QApplication::processEvents();
}

// Fills a main window with five real clips and forces a result onto each row. It then shoots, in
// turn, the job list, a pre-run check window holding one problem of each of four kinds, and a run
// report over all five rows.
void PictureRunWindows(ShotContext& context) {
  const uitest::TestFiles files = uitest::FreshFiles("shot_run_windows");
  ui::MainWindow window(files.Setup());
  window.show();
  Expose(window);
  QStringList clips;
  for (const char* name : {"Holiday 2024.mkv", "Birthday.avi", "Concert (phone).mkv",
                           "Holiday 2024.avi", "Interview.avi"})
    clips << QString::fromStdString(uitest::SmallClip(std::string("shot_run_") + name));
  window.AddPaths(clips, false);
  // Adding runs in the background, so this waits up to 20 s before the rows are read.
  uitest::WaitUntil([&] { return !window.Adding(); }, 20000);
  jobs::TJobList& list = window.Jobs();
  // With fewer than five rows the loop below would index past the list, so the shot is skipped
  // with a note.
  if (list.Count() < 5) {
    std::fprintf(stderr, "run windows: %d rows\n", list.Count());
    return;
  }
  const struct {
    jobs::TJobResult result;
    const char* progress;
    const char* reason;
  } rows[] = {
      {jobs::TJobResult::kConverted, "100%", ""},
      {jobs::TJobResult::kFailed, "37%",
       "Decoding the video stream failed: Invalid data found when processing input"},
      {jobs::TJobResult::kConverted, "100%", ""},
      {jobs::TJobResult::kSkipped, "",
       "Both this file and shot_run_Holiday 2024.mkv would be named Holiday_(new).mp4"},
      {jobs::TJobResult::kStopped, "12%", ""},
  };
  // Each of the first five rows takes the entry of the same index in rows.
  for (int row = 0; row < 5; ++row) {
    list.Row(row).Result = rows[row].result;
    list.Row(row).ProgressText = rows[row].progress;
    list.Row(row).ResultReason = rows[row].reason;
  }
  // The stopped job kept what it wrote under a name that says it is partial.
  list.Row(4).ResultReason = jobs::StoppedReason(57000000, 60000000);
  // Rows were edited in place and not through the model, so this call and the event pass come
  // before the picture is taken.
  list.Row(4).DestFileText = "shot_run_Interview_(new) (partial).mp4";
  // This overwrites the "12%" that the loop set for this row.
  list.Row(4).ProgressText = jobs::kPartialProgressText;
  window.JobModel().ChecksChanged();
  QApplication::processEvents();
  context.Save(&window, QStringLiteral("job_results"));

  {
    // Each window lives in its own block, so the check window is gone before the report window is
    // shown.
    ui::PreRunCheckWindow check;
    const std::string folder = files.output_folder;
    check.ShowProblems(
        {{1, jobs::TRunProblemKind::kSource,
          "The source cannot be read: No such file or directory"},
         {2, jobs::TRunProblemKind::kEncoder,
          "The profile's encoder 'libx265' is missing from the loaded media libraries."},
         {3, jobs::TRunProblemKind::kNameClash,
          "Both this file and shot_run_Holiday 2024.mkv would be named "
          "shot_run_Holiday 2024_(new).mp4 in this run."},
         {4, jobs::TRunProblemKind::kRoom,
          "Not enough room in " + folder +
              ": about 1.20 GB are needed for this file (3.61 GB with the files before it), "
              "2.95 GB are free."}},
        list);
    Expose(check);
    context.Save(&check, QStringLiteral("pre_run_check"));
    check.hide();
  }
  {
    ui::RunReportWindow report;
    // Passing all five row indices puts every result kind in the report.
    report.ShowReport(jobs::ReportLines(list, {0, 1, 2, 3, 4}));
    Expose(report);
    context.Save(&report, QStringLiteral("run_report"));
    report.hide();
  }
  // Set before closing so the window closes without asking.
  window.SetExitWithoutAsking(true);
  window.close();
}

// Registers the shot under "run_windows" during static initialization. The registry later calls
// PictureRunWindows with its context.
const ShotRegistrar registrar(QStringLiteral("run_windows"), PictureRunWindows);

}  // namespace
}  // namespace kestrel::shots
