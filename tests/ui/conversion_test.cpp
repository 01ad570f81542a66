// Converting through the main window as a user does: files added through the open-file
// dialog and dropped from a file manager, a profile picked in the picker, the frame size
// typed, one row unchecked, Start; and stopping: Cancel in the middle of a run, and closing
// the window while a run converts, neither of which may hang or report success.
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/format/format_boxes.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"
#include "ui/windows/progress_window.h"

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

    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    QTest::mouseClick(window->SecondStartButton(), Qt::LeftButton);
    QVERIFY(window->ProgressDialog()->isVisible());
    QVERIFY(!window->ToolButton(jobs::TJobCommand::kAdd)->isEnabled());  // none during a run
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

  void cancelAndCloseDoNotHang() {
    const TestFiles files = FreshFiles("cancel_gui");
    const std::string clip =
        test::MakeFixture("ui_long_clip.mkv",
                          "-f lavfi -i testsrc=size=640x480:rate=25:duration=40 -f lavfi -i "
                          "sine=frequency=440:duration=40 -c:v mpeg4 -q:v 5 -c:a mp2 -shortest");
    auto window = OpenWindow(files);
    window->AddPaths({QString::fromStdString(clip)}, false);
    QVERIFY(WaitUntil([&] { return window->Jobs().Count() == 1; }, 20000));
    QVERIFY(PickProfile(*window, "General Video Formats", "MPEG-4 Video (*.mp4)"));

    // Cancel in the middle of the run.
    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !window->Jobs().Row(0).ProgressText.empty(); }, 60000));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window->ProgressDialog()->CancelButton(), Qt::LeftButton);
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY2(clock.elapsed() < 10000, "Cancel took too long");
    QVERIFY(window->Run().Cancelled());
    QVERIFY(window->Jobs().Row(0).ProgressText != "100%");
    QCOMPARE(window->StatusLine(), QString("The conversion was cancelled."));

    // Closing the window while a run converts stops it and closes at once.
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    QVERIFY(window->Run().Running());
    QVERIFY(WaitUntil([&] { return !window->Jobs().Row(0).ProgressText.empty(); }, 60000));
    clock.restart();
    QVERIFY(window->close());
    QVERIFY2(clock.elapsed() < 10000, "closing took too long");
    QVERIFY(!window->isVisible());
    QCOMPARE(dialogs_.Texts().last(), QString("Do you really want to exit?"));
    window.reset();
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::ConversionTest)
#include "conversion_test.moc"
