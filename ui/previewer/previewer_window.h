// The previewer: a small window that stays on top and shows the pictures a conversion
// encodes, at their own size, with the picture's time as its caption. It has only a close
// button; dragging anywhere on the picture moves it. Once the user closes it, the engine's
// next ShowFrame returns false and the engine stops sending pictures.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <atomic>
#include <memory>

#include "medialib/previewer.h"

namespace kestrel::ui {

class PreviewerWindow : public QWidget {
  Q_OBJECT

 public:
  // `closed` is set when the user closes the window.
  explicit PreviewerWindow(std::shared_ptr<std::atomic<bool>> closed);

  void ShowPicture(const QImage& picture, const QString& caption);
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<std::atomic<bool>> closed_;
  QImage picture_;
  bool dragging_ = false;
  QPoint grab_;  // where the window was taken, from its top-left corner
};

// The engine's previewer over a PreviewerWindow: pictures come from the converting thread
// and are painted on the main thread (which the converting thread waits for); the window
// is made on the first picture and goes with the previewer.
class QtPreviewer : public TPreviewer {
 public:
  QtPreviewer();
  ~QtPreviewer() override;

  bool ShowFrame(const std::uint8_t* bgr, int width, int height, int stride, int /*tag*/,
                 std::int64_t pts) override;

  // The window, once the first picture made it (main thread only).
  PreviewerWindow* Window() const { return window_; }

 private:
  void Paint(const QImage& picture, std::int64_t pts);

  std::shared_ptr<std::atomic<bool>> closed_;
  PreviewerWindow* window_ = nullptr;  // made and used on the main thread
};

// Makes the engine's window preview show a QtPreviewer.
void InstallPreviewer();

}  // namespace kestrel::ui
