// The file information window on real files: the boxes filled from a file read on a worker
// thread, a file whose first stream is audio, a file that cannot be read, and an audio-only
// file after one with video (nothing of the first is left).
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
  // A long name, an mp3 stream first and a video stream after it.
  static std::string AudioFirstClip() {
    return test::MakeFixture(
        "window_info_audio_first_" + std::string(40, 'n') + ".mkv",
        "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i testsrc=size=160x120:rate=25:"
        "duration=2 -map 0:a -map 1:v -c:a libmp3lame -ar 44100 -c:v mpeg4");
  }

 private slots:
  void audioFirstFileFillsBothGroups() {
    const std::string file = AudioFirstClip();
    ShowFile(file);
    QCOMPARE(window_.NameLabel()->text(), QString::fromStdString(jobs::ShortFileInfoName(file)));
    QVERIFY(window_.NameLabel()->text().endsWith(".mkv  "));
    QCOMPARE(window_.DurationLabel()->text(), QString("0:00:02"));
    QCOMPARE(window_.ContainerLabel()->text(), QString("Matroska / WebM"));
    QCOMPARE(Text(Box::kFormat), QString("MPEG-4 part 2"));
    QCOMPARE(Text(Box::kResolution), QString("160x120"));
    QCOMPARE(Text(Box::kFrameRate), QString("25"));
    QVERIFY(Text(Box::kTotalFrames).startsWith("about 5"));
    QCOMPARE(Text(Box::kAudioFormat), QString("MP3"));
    QCOMPARE(Text(Box::kSampleRate), QString("44100 Hz"));
    QCOMPARE(Text(Box::kChannels), QString("1 (mono)"));
    QVERIFY(window_.StatusLabel()->isHidden());

    // A file that cannot be read leaves nothing of the previous one and says why.
    ShowFile(test::TempDir() + "/not there.avi");
    for (int box = 0; box < Box::kBoxCount; ++box)
      QVERIFY(window_.BoxAt(static_cast<Box>(box))->text().isEmpty());
    QVERIFY(window_.DurationLabel()->text().isEmpty());
    QVERIFY(window_.ContainerLabel()->text().isEmpty());
    QVERIFY(window_.StatusLabel()->text().startsWith("The file could not be read: "));
    QTest::mouseClick(window_.OkButton(), Qt::LeftButton);
    QVERIFY(!window_.isVisible());
  }

  // An mp3 after a file with video: its audio line and length are shown, and every video
  // box (the frame count included) is empty.
  void audioOnlyFileShowsItsAudioLineAndLength() {
    ShowFile(AudioFirstClip());
    QCOMPARE(Text(Box::kResolution), QString("160x120"));
    const std::string tone = test::MakeFixture(
        "window_info_tone_3s.mp3",
        "-f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame -ar 32000 -ac 2 -b:a 96k");
    ShowFile(tone);
    QCOMPARE(window_.NameLabel()->text(), QString::fromStdString(jobs::ShortFileInfoName(tone)));
    QCOMPARE(window_.DurationLabel()->text(), QString("0:00:03"));
    QVERIFY(window_.ContainerLabel()->text().startsWith("MP2/3"));
    QCOMPARE(Text(Box::kAudioFormat), QString("MP3"));
    QCOMPARE(Text(Box::kAudioBitRate), QString("96 kb/s"));
    QCOMPARE(Text(Box::kSampleRate), QString("32000 Hz"));
    QCOMPARE(Text(Box::kChannels), QString("2 (stereo)"));
    for (Box box :
         {Box::kFormat, Box::kResolution, Box::kVideoBitRate, Box::kFrameRate, Box::kTotalFrames})
      QVERIFY2(Text(box).isEmpty(), qPrintable(Text(box)));
    QVERIFY(window_.StatusLabel()->isHidden());
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::FileInfoWindowTest)
#include "file_info_window_test.moc"
