// A decoded picture as the player shows it, and the canvas a display draws it on. The
// picture stays as decoded: the display converts it straight to its place on screen, a
// bitmap of it is made only when one is asked for (snapshots, memory surfaces).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "player/player_types.h"

extern "C" {
struct AVFrame;
}

namespace kestrel {

class TVideoPicture {
 public:
  // Takes a reference to the picture (planar YUV 4:2:0, never written to again).
  explicit TVideoPicture(const AVFrame& picture);
  ~TVideoPicture();
  TVideoPicture(const TVideoPicture&) = delete;
  TVideoPicture& operator=(const TVideoPicture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The picture at its own size in 24-bit BGR, made on the first call; null when no
  // conversion can be made. Any thread.
  std::shared_ptr<const TBitmap> Bitmap() const;
  // The picture; null when it could not be referred to (no memory).
  const AVFrame* Frame() const { return frame_; }

 private:
  AVFrame* frame_;
  int width_;
  int height_;
  mutable std::mutex bitmap_mutex_;
  mutable std::shared_ptr<const TBitmap> bitmap_;  // guarded by bitmap_mutex_
};

// 32-bit pixels (0xffRRGGBB words: blue, green, red, 255 in memory) of a picture drawn at
// the size of its place. Keeps its scaler contexts and pixels from one drawing to the next;
// one thread draws on it.
class TPictureCanvas {
 public:
  TPictureCanvas();
  ~TPictureCanvas();
  TPictureCanvas(const TPictureCanvas&) = delete;
  TPictureCanvas& operator=(const TPictureCanvas&) = delete;

  // Draws the picture scaled to width x height (bilinear); at its own size the pixels are
  // exactly those of its Bitmap(). False when no memory or conversion: the pixels are then
  // unchanged.
  bool Draw(const TVideoPicture& picture, int width, int height);
  const std::uint8_t* Pixels() const;
  int Stride() const;
  int Width() const;
  int Height() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrel
