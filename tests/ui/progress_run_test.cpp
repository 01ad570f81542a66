// Three real jobs converted through the main window with its windows installed, followed in
// the progress window: Pause (the engine stands still), a snapshot written to the snapshot
// folder, Resume, the whole run's estimate checked against the real end, the end-of-run
// actions in their order; and Cancel during the second of three jobs, which stops the
// engine and runs no action.
//
// The end-of-run commands are replaced by ones that only write to a file of the test.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/window_wiring.h"
#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/main_window.h"
#include "ui/windows/fitted_picture.h"
#include "ui/windows/progress_window.h"

namespace kestrel::uitest {
namespace {

std::string Text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class ProgressRunTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  FakeDesktop desktop_;
  TestFiles files_;
  std::string marks_;  // what the end-of-run commands wrote
  std::unique_ptr<ui::MainWindow> window_;

  // A window with three alike jobs (copies of one clip) and both end-of-run boxes checked.
  ui::ProgressWindow* StartThreeJobs(const std::string& name) {
    files_ = FreshFiles(name);
    marks_ = files_.folder + "/marks.txt";
    settings::IniFile(files_.settings_file)
        .WriteEntries(
            {{"settings", std::string(settings::key::kOpenFolderCommand),
              "echo open >> " + test::ShellQuote(marks_)},
             {"settings", std::string(settings::key::kShutDownCommand),
              "echo shutdown >> " + test::ShellQuote(marks_)},
             {"settings", std::string(settings::key::kSnapOutPutDir), files_.folder + "/shots"}});
    const std::string clip =
        test::MakeFixture("ui_progress_clip_72s.mkv",
                          "-f lavfi -i testsrc=size=640x360:rate=25:duration=72 -f lavfi -i "
                          "sine=frequency=440:duration=72 -c:v mpeg4 -q:v 5 -c:a mp2 -shortest");
    QStringList clips;
    for (const char* copy : {"one", "two", "three"}) {
      const std::string path = files_.folder + "/" + copy + ".mkv";
      std::filesystem::copy_file(clip, path);
      clips << QString::fromStdString(path);
    }
    window_ = std::make_unique<ui::MainWindow>(files_.Setup());
    app::InstallWindows(*window_);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
    window_->AddPaths(clips, false);
    if (!WaitUntil([&] { return window_->Jobs().Count() == 3 && !window_->Adding(); }, 30000))
      return nullptr;
    if (!PickProfile(*window_, "General Video Formats", "MPEG-4 Video (*.mp4)")) return nullptr;
    ui::ProgressWindow* progress = window_->ProgressDialog();
    QTest::mouseClick(window_->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    if (!progress->isVisible()) return nullptr;
    QTest::mouseClick(progress->ShutDownBox(), Qt::LeftButton, {}, QPoint(8, 8));
    return progress;
  }

 private slots:
  void init() { dialogs_.messages.clear(); }
  void cleanup() {
    if (window_) window_->SetExitWithoutAsking(true);
    window_.reset();
  }

  void threeJobsToTheEndWithPauseAndSnapshot() {
    ui::ProgressWindow* progress = StartThreeJobs("progress_run");
    QVERIFY(progress);
    QElapsedTimer run_clock;  // from Start
    run_clock.start();
    QVERIFY(progress->PostActions().open_folder && progress->PostActions().shut_down);
    QSignalSpy finished(window_.get(), &ui::MainWindow::RunFinished);

    // Pause once the first picture is shown: the engine stands still until Resume.
    QVERIFY(WaitUntil(
        [&] {
          return !progress->Picture()->Picture().isNull() &&
                 progress->ProgressLabel()->text() == "[1/3]";
        },
        60000));
    QTest::mouseClick(progress->PauseButton(), Qt::LeftButton);
    QVERIFY(progress->ResumeButton()->isEnabled());
    QTest::qWait(300);  // a report already on its way may still arrive
    const QString paused_at = progress->SizeLabel()->text();
    QTest::qWait(1200);
    QCOMPARE(progress->SizeLabel()->text(), paused_at);
    // The snapshot goes where the preview's go: the four files of the settings' folder.
    QVERIFY(progress->SnapshotButton()->isVisible());
    QTest::mouseClick(progress->SnapshotButton(), Qt::LeftButton);
    QVERIFY2(dialogs_.messages.isEmpty(), qPrintable(dialogs_.Texts().join('\n')));
    for (const char* name : {"full.bmp", "small.bmp", "full.jpg", "small.jpg"}) {
      const QString path = QString::fromStdString(files_.folder + "/shots/Snapshot_") + name;
      const QImage image(path);
      QVERIFY2(!image.isNull(), qPrintable(path));
      const bool full = QString(name).startsWith("full");
      QCOMPARE(image.size(), full ? progress->Picture()->Picture().size() : QSize(389, 210));
    }
    const QImage shown = progress->Picture()->Picture().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(QImage(QString::fromStdString(files_.folder + "/shots/Snapshot_full.bmp"))
                 .convertToFormat(QImage::Format_RGB32),
             shown);
    QVERIFY(desktop_.folders.isEmpty());  // the run goes on; the folder is not opened
    QTest::mouseClick(progress->ResumeButton(), Qt::LeftButton);
    QVERIFY(!progress->ResumeButton()->isEnabled());

    // The estimate made an eighth of the way in, against the real end. It can only be as
    // good as the conversion speed is steady: the test runs alone (RUN_SERIAL); on a
    // machine busy with other work the speed can change several times over mid-run.
    QVERIFY(WaitUntil(
        [&] {
          return progress->Estimate().Percent() >= 12 &&
                 progress->Estimate().Remaining(jobs::TRunEstimate::Clock::now());
        },
        120000));
    const double sampled_s = run_clock.elapsed() / 1000.0;
    const double predicted_end_s =
        sampled_s +
        progress->Estimate().Remaining(jobs::TRunEstimate::Clock::now())->count() / 1000.0;
    QVERIFY(finished.count() == 1 || finished.wait(180000));
    const double end_s = run_clock.elapsed() / 1000.0;
    qInfo("estimate at %.1f s: the run ends at %.1f s; it ended at %.1f s", sampled_s,
          predicted_end_s, end_s);
    QVERIFY2(
        std::abs(predicted_end_s - end_s) <= 0.2 * end_s,
        qPrintable(QStringLiteral("predicted %1 s, ended %2 s").arg(predicted_end_s).arg(end_s)));

    QVERIFY(!progress->isVisible());
    for (int row = 0; row < 3; ++row)
      QCOMPARE(window_->Jobs().Row(row).ProgressText, std::string("100%"));
    QCOMPARE(Text(marks_), "open " + files_.output_folder + "\nshutdown\n");
    QVERIFY(std::filesystem::exists(files_.output_folder + "/three_(new).mp4"));
  }

  void cancelDuringTheSecondJobRunsNoAction() {
    ui::ProgressWindow* progress = StartThreeJobs("progress_cancel");
    QVERIFY(progress);
    QSignalSpy finished(window_.get(), &ui::MainWindow::RunFinished);
    QVERIFY(WaitUntil([&] { return progress->ProgressLabel()->text() == "[2/3]"; }, 120000));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY2(clock.elapsed() < 10000, "Cancel took too long");
    QVERIFY(window_->Run().Cancelled());
    QVERIFY(!window_->Run().Running());
    QVERIFY(!progress->isVisible());
    QCOMPARE(window_->Jobs().Row(0).ProgressText, std::string("100%"));
    QVERIFY(window_->Jobs().Row(1).ProgressText != "100%");
    QCOMPARE(window_->Jobs().Row(2).ProgressText, std::string());
    QVERIFY(!std::filesystem::exists(marks_));
    QCOMPARE(window_->StatusLine(), QString("The conversion was cancelled."));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::ProgressRunTest)
#include "progress_run_test.moc"
