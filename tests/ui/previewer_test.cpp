// The engine's previewer window, fed from another thread as a conversion feeds it: on top,
// the picture's size, its time as caption, moved by a drag anywhere, and done once closed.
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/previewer/previewer_window.h"

namespace kestrel::uitest {
namespace {

// ShowFrame from a thread of its own, as the converting thread calls it; the GUI thread
// keeps running the calls it waits for.
bool ShowFromWorker(ui::QtPreviewer& previewer, const std::vector<std::uint8_t>& bgr, int width,
                    int height, std::int64_t pts) {
  bool shown = false;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    shown = previewer.ShowFrame(bgr.data(), width, height, width * 3, 7, pts);
    done = true;
  });
  WaitUntil([&] { return done.load(); }, 10000);
  worker.join();
  return shown;
}

}  // namespace

class PreviewerTest : public QObject {
  Q_OBJECT

 private slots:
  void showsPicturesUntilClosed() {
    const int width = 64, height = 48;
    std::vector<std::uint8_t> bgr(width * height * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) bgr[i + 2] = 255;  // red
    ui::QtPreviewer previewer;
    QVERIFY(ShowFromWorker(previewer, bgr, width, height, 1'500'000));
    ui::PreviewerWindow* window = previewer.Window();
    QVERIFY(window && window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(window->size(), QSize(width, height));
    QCOMPARE(window->windowTitle(), QStringLiteral("00:00:01.500"));
    QCOMPARE(window->grab().toImage().pixelColor(10, 10), QColor(255, 0, 0));

    QVERIFY(ShowFromWorker(previewer, bgr, width, height, 3'725'250'000));
    QCOMPARE(window->windowTitle(), QStringLiteral("01:02:05.250"));

    // A drag on the picture carries the window along.
    const QPoint start = window->pos();
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), window->mapToGlobal(QPointF(40, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(40, 30));
    QCOMPARE(window->pos(), start + QPoint(30, 20));

    window->close();
    QVERIFY(!ShowFromWorker(previewer, bgr, width, height, 4'000'000));
    QCOMPARE(window->windowTitle(), QStringLiteral("01:02:05.250"));  // nothing shown
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::PreviewerTest)
#include "previewer_test.moc"
