// Converting through the main window as a user does: files added through the open-file
// dialog and dropped from a file manager, a profile picked in the picker, the frame size
// typed, one row unchecked, Start; stopping, which asks first and keeps a partial file under
// a name that says so; files added while a run goes on; and closing the window while a run
// converts. None may hang or report success.
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "jobs/confirmations.h"
#include "jobs/job_commands.h"
#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/format/format_boxes.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"
#include "ui/windows/progress_window.h"
#include "ui/windows/run_report_window.h"

namespace kestrel::uitest {

class ConversionTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  FakeDesktop desktop_;

  static std::unique_ptr<ui::MainWindow> OpenWindow(const TestFiles& files) {
    auto window = std::make_unique<ui::MainWindow>(files.Setup());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    return window;
  }

  enum class StopWay { kEscape, kClose, kCancel };

  // A forty-second clip converting, its first progress shown.
  void StartLongRun(ui::MainWindow& window) {
    const std::string clip =
        test::MakeFixture("ui_long_clip.mkv",
                          "-f lavfi -i testsrc=size=640x480:rate=25:duration=40 -f lavfi -i "
                          "sine=frequency=440:duration=40 -c:v mpeg4 -q:v 5 -c:a mp2 -shortest");
    window.AddPaths({QString::fromStdString(clip)}, false);
    QVERIFY(WaitUntil([&] { return window.Jobs().Count() == 1; }, 20000));
    QVERIFY(PickProfile(window, "General Video Formats", "MPEG-4 Video (*.mp4)"));
    QTest::mouseClick(window.ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    QVERIFY(window.Run().Running());
    QVERIFY(window.ProgressDialog()->isVisible());
    QVERIFY(WaitUntil([&] { return !window.Jobs().Row(0).ProgressText.empty(); }, 60000));
  }

  static std::string OutputOf(const TestFiles& files, const std::string& source) {
    return files.output_folder + "/" + std::filesystem::path(source).stem().string() + "_(new).mp4";
  }

 private slots:
  void checkedRowsConvertWithThePickedProfile() {
    const TestFiles files = FreshFiles("convert_gui");
    std::vector<std::string> clips;
    for (const char* name : {"first", "second", "third"}) {
      clips.push_back(files.folder + "/" + name + ".mkv");
      std::filesystem::copy_file(SmallClip("ui_convert_clip.mkv", 1.5), clips.back());
    }
    auto window = OpenWindow(files);
    dialogs_.files_to_open = {QString::fromStdString(clips[0]), QString::fromStdString(clips[1])};
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kAdd), Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !window->Adding(); }, 20000));
    DropFiles(window->JobView()->viewport(), {QString::fromStdString(clips[2])});
    QVERIFY(WaitUntil([&] { return window->Jobs().Count() == 3 && !window->Adding(); }, 20000));

    QVERIFY(PickProfile(*window, "General Video Formats", "MPEG-4 Video (*.mp4)"));
    QCOMPARE(window->FormatCode(), 2602);
    TypeAndLeave(window->Boxes()->Box(jobs::TPanelBox::kVideoSize), "200x150");
    ClickCheckBox(*window, 1);
    QVERIFY(dialogs_.messages.isEmpty());
    // The folder opener of the action after the run fails.
    window->Settings().WriteString(settings::kSettingsSection, settings::key::kOpenFolderCommand,
                                   "false");

    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    QTest::mouseClick(window->SecondStartButton(), Qt::LeftButton);
    QVERIFY(window->ProgressDialog()->isVisible());
    QVERIFY(window->ToolButton(jobs::TJobCommand::kAdd)->isEnabled());  // the window is not locked
    QVERIFY(!window->ToolButton(jobs::TJobCommand::kStart)->isEnabled());
    QVERIFY(finished.wait(120000));
    QCOMPARE(window->Run().TaskRows(), (std::vector<int>{0, 2}));
    QVERIFY(!window->ProgressDialog()->isVisible());
    QVERIFY(window->ToolButton(jobs::TJobCommand::kAdd)->isEnabled());
    QCOMPARE(window->Jobs().Row(0).ProgressText, std::string("100%"));
    QCOMPARE(window->Jobs().Row(1).ProgressText, std::string());
    QCOMPARE(window->Jobs().Row(2).ProgressText, std::string("100%"));
    for (const std::string& source : {clips[0], clips[2]}) {
      const auto probe = test::Ffprobe(OutputOf(files, source));
      QCOMPARE(QString::fromStdString(probe.at("streams.stream.0.width")), QString("200"));
      QCOMPARE(QString::fromStdString(probe.at("streams.stream.0.height")), QString("150"));
    }
    QVERIFY(!std::filesystem::exists(OutputOf(files, clips[1])));
    QCOMPARE(window->StatusLine(), QString("Every file was converted."));
    QVERIFY(WaitUntil([&] { return !dialogs_.messages.isEmpty(); }, 5000));
    QCOMPARE(
        dialogs_.Texts(),
        QStringList{"The action after the conversion did not work: \"false '" +
                    QString::fromStdString(files.output_folder) + "'\" ended with exit status 1."});

    // After a run the column names what it wrote; a second run writes the next names.
    const auto destination = [&](int row) { return window->Jobs().Row(row).DestFileText; };
    QCOMPARE(destination(0), std::string("first_(new).mp4"));
    QTest::mouseClick(window->SecondStartButton(), Qt::LeftButton);
    QVERIFY(finished.wait(120000));
    QCOMPARE(destination(0), std::string("first_(new_1).mp4"));
    QVERIFY(std::filesystem::exists(files.output_folder + "/first_(new_1).mp4"));
    QCOMPARE(destination(1), std::string("second_(new).mp4"));
    window->SetExitWithoutAsking(true);
  }

  // Names whose bytes are not UTF-8 reach the window as text that has lost those bytes;
  // chosen in the open-file dialog, dropped, or named on the command line, each such file
  // is added and converted, its output named after its own bytes.
  void namesThatAreNotUtf8AreAddedAndConverted() {
    const TestFiles files = FreshFiles("convert_not_utf8");
    const std::vector<std::string> clips = {files.folder + "/chosen\xff.mkv",
                                            files.folder + "/dropped\xe6\xbc.mkv",
                                            files.folder + "/named\xc3(.mkv"};
    for (const std::string& clip : clips)
      std::filesystem::copy_file(SmallClip("ui_convert_clip.mkv", 1.5), clip);
    const auto shown = [](const std::string& bytes) {
      return QFile::decodeName(QByteArray::fromStdString(bytes));
    };
    auto window = OpenWindow(files);
    dialogs_.files_to_open = {shown(clips[0])};
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kAdd), Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !window->Adding(); }, 20000));
    DropFiles(window->JobView()->viewport(), {shown(clips[1])});
    QVERIFY(WaitUntil([&] { return !window->Adding(); }, 20000));
    window->AddPaths({shown(clips[2])}, true);  // as the program hands its arguments over
    QVERIFY(WaitUntil([&] { return window->Jobs().Count() == 3 && !window->Adding(); }, 20000));
    QCOMPARE(window->StatusLine(), QString());
    for (int row = 0; row < 3; ++row) QCOMPARE(window->Jobs().Row(row).Caption, clips[row]);

    QVERIFY(PickProfile(*window, "General Video Formats", "MPEG-4 Video (*.mp4)"));
    window->Settings().WriteString(settings::kSettingsSection, settings::key::kOpenFolderCommand,
                                   "true");
    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    QTest::mouseClick(window->SecondStartButton(), Qt::LeftButton);
    QVERIFY(finished.wait(120000));
    QCOMPARE(window->StatusLine(), QString("Every file was converted."));
    for (const std::string& clip : clips)
      QVERIFY2(!test::Ffprobe(OutputOf(files, clip)).empty(), OutputOf(files, clip).c_str());
    window->SetExitWithoutAsking(true);
  }

  // Escape, closing the progress window and Cancel each ask first: No leaves the run going,
  // Yes stops it at once and keeps the file being written under a name that says it is
  // partial, with the row saying how much of the source it holds.
  void stopAsksFirst_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Escape") << int(StopWay::kEscape);
    QTest::newRow("close") << int(StopWay::kClose);
    QTest::newRow("Cancel") << int(StopWay::kCancel);
  }

  void stopAsksFirst() {
    QFETCH(int, way);
    const TestFiles files = FreshFiles("stop_gui_" + std::to_string(way));
    auto window = OpenWindow(files);
    StartLongRun(*window);
    ui::ProgressWindow* progress = window->ProgressDialog();
    auto stop = [&] {
      switch (StopWay(way)) {
        case StopWay::kEscape:
          QTest::keyClick(progress, Qt::Key_Escape);
          break;
        case StopWay::kClose:
          progress->close();  // the title bar's close button, Alt+F4
          break;
        case StopWay::kCancel:
          QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
          break;
      }
    };
    dialogs_.messages.clear();
    dialogs_.answer = ui::MessageAnswer::kNo;
    stop();
    QCOMPARE(dialogs_.Texts(), QStringList{jobs::kStopQuestion});
    QVERIFY(dialogs_.messages[0].no_by_default);  // Enter does not stop the run
    QVERIFY(window->Run().Running());
    QVERIFY(!window->Run().Cancelled());
    QVERIFY(progress->isVisible());

    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    dialogs_.answer = ui::MessageAnswer::kYes;
    QElapsedTimer clock;
    clock.start();
    stop();
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY2(clock.elapsed() < 10000, "stopping took too long");
    QCOMPARE(dialogs_.messages.size(), 2);
    QVERIFY(window->Run().Cancelled());
    QVERIFY(!progress->isVisible());
    QCOMPARE(window->StatusLine(), QString("The conversion was cancelled."));
    const jobs::TJobRow& row = window->Jobs().Row(0);
    QCOMPARE(row.Result, jobs::TJobResult::kStopped);
    QCOMPARE(row.DestFileText, std::string("ui_long_clip_(new) (partial).mp4"));
    QCOMPARE(row.ProgressText, std::string(jobs::kPartialProgressText));
    QVERIFY2(row.ResultReason.starts_with("Stopped at 0:00:") &&
                 row.ResultReason.ends_with(" of 0:00:40 \u2014 kept as partial file"),
             row.ResultReason.c_str());
    const QModelIndex progress_cell = window->JobModel().index(0, ui::JobListModel::kProgress);
    QCOMPARE(progress_cell.data(Qt::ToolTipRole).toString(),
             QString::fromStdString(row.ResultReason));
    QVERIFY(!test::Ffprobe(files.output_folder + "/" + row.DestFileText).empty());
    QVERIFY(!std::filesystem::exists(files.output_folder + "/ui_long_clip_(new).mp4"));
    QVERIFY(window->ReportWindow()->isVisible());  // it says what the partial file holds
    window->SetExitWithoutAsking(true);
  }

  // While a run goes on the window takes files; they wait for the next Start, and the rows
  // being converted cannot be removed. Closing the window then asks about the run.
  void filesAddedDuringARunWaitForTheNextStart() {
    const TestFiles files = FreshFiles("add_during_run");
    auto window = OpenWindow(files);
    StartLongRun(*window);
    QVERIFY(!window->ToolButton(jobs::TJobCommand::kStart)->isEnabled());
    QVERIFY(!window->ToolButton(jobs::TJobCommand::kRemove)->isEnabled());
    dialogs_.files_to_open = {QString::fromStdString(SmallClip("ui_convert_clip.mkv", 1.5))};
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kAdd), Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return window->Jobs().Count() == 2; }, 20000));
    QVERIFY(window->Run().Running());
    QVERIFY(window->Jobs().Row(1).Checked);
    window->JobView()->setFocus();
    QTest::keyClick(window->JobView(), Qt::Key_Delete);
    QCOMPARE(window->Jobs().Count(), 2);
    QCOMPARE(window->StatusLine(), QString(jobs::kNoRemovingWhileConverting));

    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    dialogs_.answer = ui::MessageAnswer::kYes;
    QTest::mouseClick(window->ProgressDialog()->CancelButton(), Qt::LeftButton);
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QCOMPARE(window->Run().RunRows(), std::vector<int>{0});
    QCOMPARE(window->Jobs().Row(1).Result, jobs::TJobResult::kNone);
    QVERIFY(!std::filesystem::exists(files.output_folder + "/ui_convert_clip_(new).mp4"));

    // The next Start takes it.
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    QCOMPARE(window->Run().TaskRows(), (std::vector<int>{0, 1}));
    QVERIFY(WaitUntil([&] { return !window->Jobs().Row(0).ProgressText.empty(); }, 60000));
    dialogs_.messages.clear();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(window->close());
    QVERIFY2(clock.elapsed() < 10000, "closing took too long");
    QVERIFY(!window->isVisible());
    QCOMPARE(dialogs_.Texts(), QStringList{"Stop converting and exit? The file being written will "
                                           "be kept as a partial file."});
    window.reset();
    // As promised: the first run's partial file stays, and the second's joins it.
    for (const char* kept :
         {"ui_long_clip_(new) (partial).mp4", "ui_long_clip_(new) (partial 2).mp4"})
      QVERIFY2(!test::Ffprobe(files.output_folder + "/" + kept).empty(), kept);
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::ConversionTest)
#include "conversion_test.moc"
