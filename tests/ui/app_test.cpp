// Start-up pieces of the program: the exception reporter of the application object (an
// exception thrown by a handler is shown, and the program goes on) and the splash picture.
#include <QDir>
#include <QImage>
#include <QTimer>
#include <stdexcept>

#include "app/kestrel_application.h"
#include "app/splash_window.h"
#include "engine/ffmpeg_exception.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"

namespace kestrel::uitest {

class AppTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;

  // Throws `error` from a timer's handler, as any handler of a window might.
  template <class Error>
  void ThrowFromHandler(const Error& error) {
    QTimer::singleShot(0, [error] { throw error; });
    QVERIFY(WaitUntil([&] { return !dialogs_.messages.isEmpty(); }, 2000));
  }

 private slots:
  void init() {
    dialogs_.messages.clear();
    QGuiApplication::setApplicationDisplayName("Kestrel Xbox Video Converter");
  }

  void reporterAddsAFullStopAfterLettersAndDigits_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Cannot open the file"
                            << "Cannot open the file.";
    QTest::newRow("digit") << "Error 42"
                           << "Error 42.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
  }
  void reporterAddsAFullStopAfterLettersAndDigits() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ThrowFromHandler(std::runtime_error(message.toStdString()));
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].text, shown);
    QCOMPARE(dialogs_.messages[0].title, QString("Kestrel Xbox Video Converter"));
    QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kError);
  }

  void engineErrorsAreWarnings() {
    ThrowFromHandler(FFmpegException("Unknown encoder xyz"));
    QCOMPARE(dialogs_.messages[0].text, QString("Unknown encoder xyz."));
    QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kWarning);
    // The program goes on: the next event is handled as usual.
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    QVERIFY(WaitUntil([&] { return handled; }, 2000));
  }

  void splashPrefersTheSecondCover() {
    const QString folder = QString::fromStdString(test::TempDir() + "/splash");
    QDir(folder).mkpath("skin");
    QVERIFY(!app::SplashPicture(folder).isNull());  // none there: the built-in picture
    QCOMPARE(app::SplashPicture(folder).deviceIndependentSize().toSize(), QSize(399, 239));
    QImage video(120, 80, QImage::Format_RGB32);
    video.fill(Qt::red);
    QVERIFY(video.save(folder + "/skin/videocover.jpg"));
    QCOMPARE(app::SplashPicture(folder).size(), QSize(120, 80));
    QImage xbox(200, 100, QImage::Format_RGB32);
    xbox.fill(Qt::green);
    QVERIFY(xbox.save(folder + "/skin/xboxcover.jpg"));
    QCOMPARE(app::SplashPicture(folder).size(), QSize(200, 100));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN_WITH(kestrel::app::KestrelApplication, kestrel::uitest::AppTest)
#include "app_test.moc"
