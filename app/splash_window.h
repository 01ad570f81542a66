// The splash window shown while the program starts: a borderless picture in the middle of
// the screen, "skin/xboxcover.jpg" or else "skin/videocover.jpg" from the program's folder
// when present, else a picture of the program's own (399 x 239). It closes at the first
// tick of a one-second timer at which the main window is showing. It stays above the main
// window meanwhile, so that it is seen however fast the main window comes up.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace kestrel::app {

// The picture for a program in `exe_dir` (with or without a trailing "/").
QPixmap SplashPicture(const QString& exe_dir);

class SplashWindow : public QLabel {
  Q_OBJECT

 public:
  explicit SplashWindow(const QPixmap& picture);

  // Shows the splash and lets the display put it on the screen before the program goes
  // on building the main window (which keeps the event loop busy); waits half a second
  // at most.
  void ShowAtOnce();

  // The window whose showing closes the splash.
  void CloseWhenShowing(QWidget* main_window);

 private:
  void Tick();

  QTimer timer_;
  QPointer<QWidget> main_window_;
};

}  // namespace kestrel::app
