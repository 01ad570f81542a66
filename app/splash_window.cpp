/*
 * Builds the start-up splash and shows it until the main window is up. SplashPicture chooses the
 * picture: a file from the program's folder, or one drawn in code. SplashWindow is a frameless
 * label centred on the primary screen. ShowAtOnce pumps the event loop until the window is on
 * screen, so it appears before the main window's slow construction. CloseWhenShowing starts a
 * one-second timer, and each tick closes the splash once the main window is visible or gone.
 */
#include "app/splash_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace kestrel::app {
namespace {

QPixmap BuiltInPicture() {
  const QSize size(399, 239);
  // The pixmap has the screen's device pixels but is painted in logical units. At ratio 2, for
  // example, it is 798 x 478 pixels drawn as 399 x 239, so the picture stays sharp.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap picture(size * ratio);
  picture.setDevicePixelRatio(ratio);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(0x1F, 0x3C, 0x74));
  sky.setColorAt(1, QColor(0x3D, 0x6F, 0xC4));
  painter.fillRect(QRect(QPoint(0, 0), size), sky);
  // A film strip along the bottom.
  painter.fillRect(QRect(0, 180, size.width(), 34), QColor(0x11, 0x1A, 0x2E));
  painter.setBrush(QColor(0xE8, 0xEE, 0xF8));
  painter.setPen(Qt::NoPen);
  // The strip's holes sit every 22 pixels from x = 8, which gives 18 per row (8 to 382). There are
  // two rows inside the strip's band from 180 to 214.
  for (int x = 8; x < size.width(); x += 22) {
    painter.drawRoundedRect(QRectF(x, 184, 10, 6), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(x, 204, 10, 6), 1.5, 1.5);
  }
  QFont title = painter.font();
  title.setPixelSize(40);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 40, size.width(), 60), Qt::AlignCenter, QStringLiteral("Kestrel"));
  QFont subtitle = painter.font();
  subtitle.setPixelSize(20);
  subtitle.setBold(false);
  painter.setFont(subtitle);
  painter.drawText(QRect(0, 100, size.width(), 36), Qt::AlignCenter,
                   QStringLiteral("Video Converter"));
  return picture;
}

}  // namespace

QPixmap SplashPicture(const QString& exe_dir) {
  QPixmap picture;
  // Both files are tried in order, and each successful load replaces the one before. So xboxcover
  // wins when both load, and a missing or unreadable file keeps the earlier one.
  for (const char* name : {"skin/videocover.jpg", "skin/xboxcover.jpg"}) {
    const QString path = QDir(exe_dir).filePath(QString::fromLatin1(name));
    QPixmap loaded;
    if (QFileInfo::exists(path) && loaded.load(path)) picture = loaded;
  }
  return picture.isNull() ? BuiltInPicture() : picture;
}

SplashWindow::SplashWindow(const QPixmap& picture)
    : QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setPixmap(picture);
  // The independent size keeps a high-density picture at its logical size instead of its pixel
  // count.
  setFixedSize(picture.deviceIndependentSize().toSize());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &SplashWindow::Tick);
}

void SplashWindow::ShowAtOnce() {
  show();
  raise();
  QElapsedTimer waited;
  waited.start();
  // Each pump waits at most 50 ms. The elapsed check caps the whole wait at half a second, even if
  // the window is never exposed.
  while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < 500)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // repaint paints at once instead of queueing the paint behind the main window's construction.
  repaint();
  QCoreApplication::processEvents();
}

void SplashWindow::CloseWhenShowing(QWidget* main_window) {
  main_window_ = main_window;
  timer_.start();
}

void SplashWindow::Tick() {
  // The guarded pointer turns null if the main window is destroyed, and that also closes the
  // splash.
  if (!main_window_ || main_window_->isVisible()) {
    timer_.stop();
    close();
  }
}

}  // namespace kestrel::app
