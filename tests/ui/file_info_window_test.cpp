// The file information window on real files: the boxes filled from a file read on a worker
// thread, a file whose first stream is audio, a file that cannot be read, and a second
// file after a first (nothing of the first is left).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "jobs/short_path.h"
#include "medialib/library_loader.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/windows/file_info_window.h"

namespace kestrel::uitest {

using Box = ui::FileInfoWindow::Box;

class FileInfoWindowTest : public QObject {
  Q_OBJECT

 private:
  ui::FileInfoWindow window_;

  void ShowFile(const std::string& path) {
    QSignalSpy read(&window_, &ui::FileInfoWindow::Read);
    window_.ShowFile(QString::fromStdString(path));
    window_.show();
    QVERIFY(!read.isEmpty() || read.wait(20000));
    QVERIFY(!window_.Reading());
  }
  QString Text(Box box) const { return window_.BoxAt(box)->text(); }

 private slots:
  void audioFirstFileFillsBothGroups() {
    const std::string file = test::MakeFixture(
        "window_info_audio_first_" + std::string(40, 'n') + ".mkv",
        "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i testsrc=size=160x120:rate=25:"
        "duration=2 -map 0:a -map 1:v -c:a libmp3lame -ar 44100 -c:v mpeg4");
    ShowFile(file);
    QCOMPARE(window_.NameLabel()->text(), QString::fromStdString(jobs::ShortFileInfoName(file)));
    QVERIFY(window_.NameLabel()->text().endsWith(".mkv  "));
    QVERIFY(window_.DurationLabel()->text().endsWith(" Second"));
    QCOMPARE(Text(Box::kFormat), QString("matroska,webm"));
    QCOMPARE(Text(Box::kResolution), QString("160x120"));
    QCOMPARE(Text(Box::kFrameRate), QString("25"));
    QVERIFY(Text(Box::kTotalFrames).startsWith("about 5"));
    QCOMPARE(Text(Box::kAudioFormat), QString("mp3"));
    QCOMPARE(Text(Box::kSampleRate), QString("44100"));
    QCOMPARE(Text(Box::kChannels), QString("1"));
    QVERIFY(window_.StatusLabel()->isHidden());

    // A file that cannot be read leaves nothing of the previous one and says why.
    ShowFile(test::TempDir() + "/not there.avi");
    for (int box = 0; box < Box::kBoxCount; ++box)
      QVERIFY(window_.BoxAt(static_cast<Box>(box))->text().isEmpty());
    QVERIFY(window_.DurationLabel()->text().isEmpty());
    QVERIFY(window_.StatusLabel()->text().startsWith("The file could not be read: "));

    // An audio-only file after it: the video boxes are empty.
    ShowFile(test::MakeFixture("window_info_tone.mp3",
                               "-f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame"));
    QCOMPARE(Text(Box::kAudioFormat), QString("mp3"));
    QVERIFY(Text(Box::kResolution).isEmpty());
    QVERIFY(window_.StatusLabel()->isHidden());
    QTest::mouseClick(window_.OkButton(), Qt::LeftButton);
    QVERIFY(!window_.isVisible());
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::FileInfoWindowTest)
#include "file_info_window_test.moc"
