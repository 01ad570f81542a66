/*
 * Shows conversion pictures in a small tool window that stays on top. QtPreviewer::ShowFrame
 * copies the BGR pixels into a QImage and hands them to Paint through CallInMainThread. On first
 * use Paint creates the window at the picture's size, centred on the primary screen, then gives it
 * the picture with its time as the caption. A shared atomic flag, set when the user closes the
 * window, makes ShowFrame return false from then on.
 */
#include "ui/previewer/previewer_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "medialib/main_thread.h"
#include "medialib/text_utils.h"

namespace kestrel::ui {

PreviewerWindow::PreviewerWindow(std::shared_ptr<std::atomic<bool>> closed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      closed_(std::move(closed)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Conversion preview"));
}

void PreviewerWindow::ShowPicture(const QImage& picture, const QString& caption) {
  picture_ = picture;
  setWindowTitle(caption);
  update();
}

void PreviewerWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Black first, so a window larger than the picture shows black around it.
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(QPoint(0, 0), picture_);
}

// The window has no title bar to take hold of: the whole picture is one. The window
// system moves it when it can; otherwise the window follows the mouse itself.
void PreviewerWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // startSystemMove returns false where the platform cannot move the window, and the window then
  // follows the mouse itself.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  // Keeping the offset from the frame's corner stops the window from jumping to the cursor.
  grab_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void PreviewerWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  move(event->globalPosition().toPoint() - grab_);
}

void PreviewerWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void PreviewerWindow::closeEvent(QCloseEvent* event) {
  *closed_ = true;
  event->accept();
}

QtPreviewer::QtPreviewer() : closed_(std::make_shared<std::atomic<bool>>(false)) {}

QtPreviewer::~QtPreviewer() {
  // The window lives on the main thread and goes there.
  if (window_) window_->deleteLater();
}

bool QtPreviewer::ShowFrame(const std::uint8_t* bgr, int width, int height, int stride, int,
                            std::int64_t pts) {
  if (*closed_) return false;
  // A frame without pixels is skipped, but the conversion goes on.
  if (!bgr || width <= 0 || height <= 0) return true;
  // copy() detaches the picture from the caller's buffer.
  const QImage picture = QImage(bgr, width, height, stride, QImage::Format_BGR888).copy();
  CallInMainThread([&] { Paint(picture, pts); });
  // The flag is checked again after painting, so a close that comes meanwhile already counts for
  // this frame.
  return !*closed_;
}

void QtPreviewer::Paint(const QImage& picture, std::int64_t pts) {
  if (*closed_) return;
  if (!window_) {
    window_ = new PreviewerWindow(closed_);
    // The window takes the size of the first picture; later pictures do not resize it.
    window_->resize(picture.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect place(QPoint(0, 0), picture.size());
      place.moveCenter(screen->availableGeometry().center());
      window_->move(place.topLeft());
    }
    window_->show();
  }
  window_->ShowPicture(picture, QString::fromStdString(FormatDuration(pts)));
}

void InstallPreviewer() {
  // Every previewer made from now on is a QtPreviewer.
  SetPreviewerMaker([] { return std::make_unique<QtPreviewer>(); });
}

}  // namespace kestrel::ui
