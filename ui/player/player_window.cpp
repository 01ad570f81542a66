/*
 * Builds kestrel-player's window around one WidgetSurface. The constructor gives the player the
 * surface, the border hook and a state callback. Play opens the file onto the surface. Keys are
 * turned into player calls, and closing the window stops the player before leaving the event loop.
 */
#include "ui/player/player_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kestrel {

namespace {

// A two-pixel white border, inside the picture.
void DrawBorder(TBitmap& bitmap) {
  // The border is two pixels at most and never wider than the bitmap: a bitmap one pixel wide gets
  // edge 1 and turns white entirely.
  const int edge = std::min({2, bitmap.Width, bitmap.Height});
  for (int y = 0; y < bitmap.Height; ++y) {
    // Rows in the top or bottom edge are white all across; other rows are white only in their
    // first and last `edge` pixels.
    const bool full = y < edge || y >= bitmap.Height - edge;
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width; ++x) {
      // Three bytes per pixel, all 255: white.
      if (full || x < edge || x >= bitmap.Width - edge) std::fill_n(row + 3 * x, 3, 255);
    }
  }
}

}  // namespace

PlayerWindow::PlayerWindow(TMediaPlayer& player, bool quit_at_end, bool hook)
    : player_(player), surface_(new WidgetSurface(this)), quit_at_end_(quit_at_end) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(surface_);
  surface_->SetPlayer(&player_);
  // Focus goes to the surface; keys it leaves unhandled reach this window's keyPressEvent.
  setFocusProxy(surface_);
  resize(640, 360);
  player_.SetHook(hook);
  // The hook ignores the player and the time and only draws the border; SetHook decides whether it
  // runs.
  player_.SetOnHook([](TCustomPlayer&, TBitmap& bitmap, std::int64_t) { DrawBorder(bitmap); });
  player_.SetOnState([this](TCustomPlayer&, TPlayState state) { ShowState(state); });
}

bool PlayerWindow::Play(const std::string& file_name) {
  setWindowTitle(QString::fromStdString("kestrel-player - " + file_name));
  // The area is the widget's size from the first resize on.
  return player_.Open(file_name, surface_);
}

void PlayerWindow::ShowState(TPlayState state) {
  // Only the end state matters, and only with quit_at_end, which is how --stats closes at the end
  // of the file.
  if (state == psEnd && quit_at_end_) close();
}

void PlayerWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      // Every state other than pause counts as playing, so space pauses it.
      if (player_.PlayState() == psPause) {
        player_.Resume();
      } else {
        player_.Pause();
      }
      break;
    case Qt::Key_Left:
      player_.SeekRelative(-10, 0, false);
      break;
    case Qt::Key_Right:
      player_.SeekRelative(10, 0, false);
      break;
    case Qt::Key_M:
      player_.SetMute(!player_.Mute());
      break;
    case Qt::Key_S:
      SaveSnapshot();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void PlayerWindow::SaveSnapshot() {
  const TBitmap& frame = player_.CurrentFrame();
  if (frame.Empty()) {
    std::fprintf(stderr, "no picture to save\n");
    return;
  }
  // copy() gives the image its own pixels instead of pointing into the frame's memory.
  const QImage image =
      QImage(frame.Bits.data(), frame.Width, frame.Height, frame.Stride, QImage::Format_BGR888)
          .copy();
  for (const char* name : {"Snapshot_full.bmp", "Snapshot_full.jpg"}) {
    // The names are relative, so the files go to the working directory; the suffix picks BMP or
    // JPEG.
    if (image.save(name)) {
      std::printf("saved %s\n", name);
    } else {
      std::fprintf(stderr, "could not save %s\n", name);
    }
  }
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
  // The player is stopped before the event loop is asked to end.
  player_.Stop(true);
  event->accept();
  QApplication::quit();
}

}  // namespace kestrel
