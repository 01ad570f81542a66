// Where a source picture lands in a target frame for each zoom mode: what is cut from it,
// the size it is scaled to and where it sits in the frame. Everything is measured by the
// picture's shape as shown (its size times its pixels' shape, turned upright), so a
// circle stays round whatever the pixels of the source and of the target.
#pragma once

#include <string>

namespace kestrel::jobs {

// A picture as it is stored.
struct TPicture {
  int width = 0;
  int height = 0;
  int sar_num = 0;  // the pixels' shape; 0 or less (unknown) is square
  int sar_den = 0;
  int rotation = 0;  // degrees clockwise it is turned to stand upright: 0, 90, 180, 270
};

// The picture turned upright: sides and pixel shape swapped by a quarter turn, and an
// unknown pixel shape made square.
TPicture UprightPicture(TPicture stored);

struct TMargins {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// The frame written. Without a display aspect its pixels are square.
struct TFrameTarget {
  int width = 0;
  int height = 0;
  int dar_num = 0;  // the whole frame's display aspect (4:3, 16:9 for disc frames)
  int dar_den = 0;
};

enum class TZoom {
  kFull,       // the picture fills the frame, stretched to it
  kLetterbox,  // fits inside the frame, black bars where it is narrower or flatter
  kPan,        // fills the frame, the overflow cut evenly from both sides
  kCenter,     // shown at its own size: cut where larger than the frame, bars where smaller
};

struct TPictureFit {
  TMargins crop;  // cut from the upright picture first (the job's margins included)
  int width = 0;  // the rest is scaled to this size
  int height = 0;
  int left = 0;  // and placed here; the rest of the frame is black
  int top = 0;
};

// The fit of `stored`, less the job's margins `job_crop` (on the upright picture), in
// `target` for `zoom`. Sizes and margins are even where the frame allows.
TPictureFit FitPicture(const TPicture& stored, TMargins job_crop, const TFrameTarget& target,
                       TZoom zoom);

// The display aspect (width / height as shown) of the upright picture less `crop`; 0 when
// nothing is left of it.
long double ShownAspect(const TPicture& upright, TMargins crop);

// The display aspect of a `width` x `height` part of `target`'s frame, reduced ("16:9"),
// or "width:height" for square pixels.
std::string PartAspectText(const TFrameTarget& target, int width, int height);

}  // namespace kestrel::jobs
