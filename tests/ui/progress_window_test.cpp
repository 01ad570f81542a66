// The progress window on its own, fed as a run feeds it: the texts of a progress report,
// the picture drawn by the fit rule, Pause and Resume, the end-of-run boxes over two runs,
// closing after the run, and the snapshot handed to the writer.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/windows/fitted_picture.h"
#include "ui/windows/progress_window.h"

namespace kestrel::uitest {
namespace {

// A frame of one colour, bottom-up rows included.
struct Frame {
  std::vector<std::uint8_t> bytes;
  TFramePicture picture;
  Frame(int width, int height, QColor colour, bool bottom_up = false)
      : bytes(static_cast<size_t>(width) * height * 3) {
    for (size_t i = 0; i < bytes.size(); i += 3) {
      bytes[i] = static_cast<std::uint8_t>(colour.blue());
      bytes[i + 1] = static_cast<std::uint8_t>(colour.green());
      bytes[i + 2] = static_cast<std::uint8_t>(colour.red());
    }
    picture = {bytes.data(), width, height, width * 3};
    if (bottom_up) picture = {bytes.data() + (height - 1) * width * 3, width, height, -width * 3};
  }
};

TProgressInfo Report(int task, double current_s, double total_s) {
  TProgressInfo info;
  info.TaskIndex = task;
  info.CurrentDuration = static_cast<std::int64_t>(current_s * 1e6);
  info.TotalDuration = static_cast<std::int64_t>(total_s * 1e6);
  info.CurrentSize = 345678;
  return info;
}

}  // namespace

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ui::ProgressWindow> window_;

  ui::ProgressWindow& Begin(std::vector<std::int64_t> lengths = {96000000, 50000000}) {
    if (!window_) window_ = std::make_unique<ui::ProgressWindow>();
    window_->BeginRun(std::move(lengths));
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
    return *window_;
  }

 private slots:
  void cleanup() { window_.reset(); }

  void progressTexts() {
    ui::ProgressWindow& window = Begin();
    const std::string caption = "/media/videos/" + std::string(60, 'x') + ".avi";
    const TProgressInfo info = Report(0, 12.7, 95.9);
    window.ShowProgress(info, jobs::ProgressTextsOf(info, 2, caption));
    QCOMPARE(window.CurrentTimeLabel()->text(), QString("0:00:12"));
    QCOMPARE(window.LengthLabel()->text(), QString("0:01:35"));
    QCOMPARE(window.SizeLabel()->text(), QString("345 KB"));
    QCOMPARE(window.ProgressLabel()->text(), QString("[1/2]"));
    QCOMPARE(window.FileLabel()->text(), QString::fromStdString(caption.substr(0, 44) + "...avi"));
    QCOMPARE(window.JobBar()->value(), 13);
    QCOMPARE(window.RunBar()->value(), 8);  // 12.7 of 95.9 + 50 seconds
    QCOMPARE(window.TimeLeftLabel()->text(), QString("Time left: estimating…"));
    window.JobEnded({0, true, false, "", ""});
    QCOMPARE(window.JobBar()->value(), 100);
  }

  void pictureIsFittedAndRedrawnByTheTimer() {
    ui::ProgressWindow& window = Begin();
    const Frame red(320, 240, Qt::red, true);
    window.ShowPicture(red.picture);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Picture()->Picture().isNull(), 1000);
    const QImage shown = window.Picture()->Rendered();
    QCOMPARE(shown.size(), QSize(389, 210));
    // 320x240 fits as 280x210, centred: background at the sides, red in the middle.
    QCOMPARE(QColor(shown.pixel(194, 105)), QColor(Qt::red));
    QCOMPARE(QColor(shown.pixel(40, 105)), QColor(166, 202, 240));
    QCOMPARE(QColor(shown.pixel(60, 105)), QColor(Qt::red));

    // A new run starts with an empty picture.
    Begin();
    QVERIFY(window.Picture()->Picture().isNull());
  }

  void pauseResumeAndTheEndOfRunBoxes() {
    ui::ProgressWindow& window = Begin();
    QSignalSpy paused(&window, &ui::ProgressWindow::PauseRequested);
    QSignalSpy resumed(&window, &ui::ProgressWindow::ResumeRequested);
    QVERIFY(window.PauseButton()->isEnabled() && !window.ResumeButton()->isEnabled());
    QTest::mouseClick(window.PauseButton(), Qt::LeftButton);
    QCOMPARE(paused.size(), 1);
    QVERIFY(!window.PauseButton()->isEnabled() && window.ResumeButton()->isEnabled());
    QTest::mouseClick(window.ResumeButton(), Qt::LeftButton);
    QCOMPARE(resumed.size(), 1);
    QVERIFY(window.PauseButton()->isEnabled() && !window.ResumeButton()->isEnabled());

    QVERIFY(window.OpenFolderBox()->isChecked());
    QVERIFY(!window.ShutDownBox()->isChecked());
    QTest::mouseClick(window.OpenFolderBox(), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(window.ShutDownBox(), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(window.PostActions().open_folder, false);
    QCOMPARE(window.PostActions().shut_down, true);
    window.CloseAtRunEnd();
    QVERIFY(!window.isVisible());
    // Shown for the next run: "open" is checked again, "shut down" keeps its state.
    QSignalSpy changed(&window, &ui::ProgressWindow::PostActionsChanged);
    Begin();
    QVERIFY(changed.size() >= 1);
    QCOMPARE(window.PostActions().open_folder, true);
    QCOMPARE(window.PostActions().shut_down, true);
  }

  // Stopping a real run is tested through the main window (conversion_test); here: once the
  // run has ended, the window closes without a question and requests no cancel.
  void closingAfterTheRunAsksNothing() {
    FakeDialogs dialogs;
    ui::ProgressWindow& window = Begin();
    QSignalSpy cancel(&window, &ui::ProgressWindow::CancelRequested);
    window.CloseAtRunEnd();
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(cancel.size(), 0);
    QVERIFY(dialogs.messages.isEmpty());
  }

  void snapshotHandsBothPicturesToTheWriter() {
    ui::ProgressWindow& window = Begin();
    QVERIFY(window.SnapshotButton()->isHidden());  // no writer yet
    QImage full;
    QImage small;
    int writes = 0;
    window.SetSnapshotWriter([&](QWidget*, const QImage& f, const QImage& s) {
      ++writes;
      full = f;
      small = s;
    });
    QVERIFY(!window.SnapshotButton()->isHidden());
    QTest::mouseClick(window.SnapshotButton(), Qt::LeftButton);
    QCOMPARE(writes, 0);  // no picture yet
    const Frame green(160, 90, Qt::green);
    window.ShowPicture(green.picture);
    QTest::mouseClick(window.SnapshotButton(), Qt::LeftButton);  // before the next redraw
    QCOMPARE(writes, 1);
    QCOMPARE(full.size(), QSize(160, 90));
    QCOMPARE(QColor(full.pixel(80, 45)), QColor(Qt::green));
    QCOMPARE(small.size(), QSize(389, 210));
    QCOMPARE(QColor(small.pixel(194, 105)), QColor(Qt::green));  // the same frame
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::ProgressWindowTest)
#include "progress_window_test.moc"
