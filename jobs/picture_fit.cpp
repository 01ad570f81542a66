#include "jobs/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

namespace kestrel::jobs {
namespace {

using Real = long double;

Real PixelShape(const TPicture& picture) {
  return picture.sar_num > 0 && picture.sar_den > 0
             ? static_cast<Real>(picture.sar_num) / picture.sar_den
             : 1;
}

// The frame's display aspect: its own, or its size for square pixels.
Real FrameAspect(const TFrameTarget& target) {
  return target.dar_num > 0 && target.dar_den > 0
             ? static_cast<Real>(target.dar_num) / target.dar_den
             : static_cast<Real>(target.width) / target.height;
}

// The shape of the frame's pixels.
Real FramePixelShape(const TFrameTarget& target) {
  return FrameAspect(target) * target.height / target.width;
}

// Sizes worked out in floating point are taken as whole a hair below a whole number.
constexpr Real kSlack = 1e-9L;

// Half of what is left over, per side, rounded down to an even number: the picture then
// fills the rest exactly and the bars are equal.
int EvenBar(Real frame_side, Real picture_side) {
  const Real half = (frame_side - picture_side) / 2;
  return half < 2 - kSlack ? 0 : 2 * static_cast<int>(std::floor(half / 2 + kSlack));
}

// Half of the overflow, per side, to the nearest even number (never below 0).
int EvenCut(Real overflow) {
  return overflow <= 0 ? 0 : 2 * static_cast<int>(std::llround(overflow / 4));
}

// The nearest even size not above `limit` (the limit itself when it is odd and reached).
int EvenSize(Real size, int limit) {
  const int even = std::max(2, 2 * static_cast<int>(std::llround(size / 2)));
  return std::min(even, limit);
}

void FitLetterbox(Real shown, const TFrameTarget& target, TPictureFit& fit) {
  const Real frame = FrameAspect(target);
  if (shown > frame) {
    fit.top = EvenBar(target.height, target.height * frame / shown);
    fit.height = target.height - 2 * fit.top;
  } else if (shown < frame) {
    fit.left = EvenBar(target.width, target.width * shown / frame);
    fit.width = target.width - 2 * fit.left;
  }
}

void FitPan(const TPicture& upright, int cut_w, int cut_h, const TFrameTarget& target,
            TPictureFit& fit) {
  const Real sar = PixelShape(upright);
  const Real frame = FrameAspect(target);
  const Real shown = cut_w * sar / cut_h;
  if (shown > frame) {
    const int side = std::min(EvenCut(cut_w - cut_h * frame / sar), (cut_w - 2) / 2);
    fit.crop.left += side;
    fit.crop.right += side;
  } else if (shown < frame) {
    const int side = std::min(EvenCut(cut_h - cut_w * sar / frame), (cut_h - 2) / 2);
    fit.crop.top += side;
    fit.crop.bottom += side;
  }
}

// The picture keeps its size as shown: its rows map one to one, its columns by the two
// pixel shapes. What does not fit is cut evenly; what is left over becomes bars.
void FitCenter(const TPicture& upright, int cut_w, int cut_h, const TFrameTarget& target,
               TPictureFit& fit) {
  const Real columns_per_column = PixelShape(upright) / FramePixelShape(target);
  Real width = cut_w * columns_per_column;
  Real height = cut_h;
  if (width > target.width) {
    const int side = std::min(EvenCut(cut_w - target.width / columns_per_column), (cut_w - 2) / 2);
    fit.crop.left += side;
    fit.crop.right += side;
    width = target.width;
  }
  if (height > target.height) {
    const int side = std::min(EvenCut(cut_h - target.height), (cut_h - 2) / 2);
    fit.crop.top += side;
    fit.crop.bottom += side;
    height = target.height;
  }
  fit.width = EvenSize(width, target.width);
  fit.height = EvenSize(height, target.height);
  fit.left = EvenBar(target.width, fit.width);
  fit.top = EvenBar(target.height, fit.height);
}

}  // namespace

TPicture UprightPicture(TPicture stored) {
  if (stored.sar_num <= 0 || stored.sar_den <= 0) stored.sar_num = stored.sar_den = 1;
  if (stored.rotation == 90 || stored.rotation == 270) {
    std::swap(stored.width, stored.height);
    std::swap(stored.sar_num, stored.sar_den);
  }
  stored.rotation = 0;
  return stored;
}

long double ShownAspect(const TPicture& upright, TMargins crop) {
  const int w = upright.width - crop.left - crop.right;
  const int h = upright.height - crop.top - crop.bottom;
  if (w <= 0 || h <= 0) return 0;
  return w * PixelShape(upright) / h;
}

TPictureFit FitPicture(const TPicture& stored, TMargins job_crop, const TFrameTarget& target,
                       TZoom zoom) {
  const TPicture upright = UprightPicture(stored);
  TPictureFit fit;
  fit.crop = job_crop;
  fit.width = target.width;
  fit.height = target.height;
  const int cut_w = upright.width - job_crop.left - job_crop.right;
  const int cut_h = upright.height - job_crop.top - job_crop.bottom;
  // Nothing left to measure (or no frame): the picture is stretched to the frame, and the
  // engine says what is wrong with the margins.
  if (cut_w <= 0 || cut_h <= 0 || target.width <= 0 || target.height <= 0) return fit;
  switch (zoom) {
    case TZoom::kFull:
      break;
    case TZoom::kLetterbox:
      FitLetterbox(ShownAspect(upright, job_crop), target, fit);
      break;
    case TZoom::kPan:
      FitPan(upright, cut_w, cut_h, target, fit);
      break;
    case TZoom::kCenter:
      FitCenter(upright, cut_w, cut_h, target, fit);
      break;
  }
  return fit;
}

std::string PartAspectText(const TFrameTarget& target, int width, int height) {
  if (target.dar_num <= 0 || target.dar_den <= 0)
    return std::to_string(width) + ":" + std::to_string(height);
  std::int64_t num = std::int64_t{target.dar_num} * target.height * width;
  std::int64_t den = std::int64_t{target.dar_den} * target.width * height;
  const std::int64_t common = std::gcd(num, den);
  if (common > 0) {
    num /= common;
    den /= common;
  }
  return std::to_string(num) + ":" + std::to_string(den);
}

}  // namespace kestrel::jobs
