/*
 * Implements the crop dialog's arithmetic. FitRect places the picture in the preview, and
 * TCropEditor keeps an area, a tracker inside it and even source margins. Place must run first,
 * because every conversion divides by the area and video size it stores. Preview changes
 * (SetMargins, Drag) move the tracker, and FollowTracker then rescales only the sides that moved
 * into source_. Source changes (SetSourceMargins, SpinChanged) set source_, and
 * PlaceTrackerFromSource then draws them. StoreCrop writes both sets of margins into a record.
 */
#include "jobs/crop_geometry.h"

#include <algorithm>
#include <cmath>

#include "jobs/job_record.h"

namespace kestrel::jobs {
namespace {

bool Vertical(TCropSide side) {
  return side == TCropSide::kUp || side == TCropSide::kDown;
}

// kRight, and any value outside the four, ends at Right, so every path returns a reference.
int& MarginOf(TCropMargins& margins, TCropSide side) {
  switch (side) {
    case TCropSide::kUp:
      return margins.Up;
    case TCropSide::kLeft:
      return margins.Left;
    case TCropSide::kDown:
      return margins.Down;
    case TCropSide::kRight:
      break;
  }
  return margins.Right;
}

int MarginAt(TCropMargins margins, TCropSide side) {
  return MarginOf(margins, side);
}

constexpr TCropSide kSides[] = {TCropSide::kUp, TCropSide::kLeft, TCropSide::kDown,
                                TCropSide::kRight};

TCropSide Opposite(TCropSide side) {
  switch (side) {
    case TCropSide::kUp:
      return TCropSide::kDown;
    case TCropSide::kLeft:
      return TCropSide::kRight;
    case TCropSide::kDown:
      return TCropSide::kUp;
    case TCropSide::kRight:
      break;
  }
  return TCropSide::kLeft;
}

// The smallest kept extent along an axis of `extent` pixels.
int MinKept(int extent) {
  // Capped by the extent so a tiny area never asks for more than it has: extent 6 gives 6, and a
  // negative extent gives 0.
  return std::clamp(kMinKeptPixels, 0, std::max(extent, 0));
}

// Where a dragged edge goes: inside [low, high], onto `edge` when within kSnapPixels.
int PlaceEdge(int wanted, int low, int high, int edge) {
  const int at = std::clamp(wanted, low, std::max(low, high));
  // Example: with low 0 and edge 0, wanted 2 snaps to 0 and wanted 3 stays 3. The max keeps
  // clamp's range valid when high falls below low.
  return std::abs(at - edge) < kSnapPixels ? edge : at;
}

// Where a moved rectangle's near edge goes: inside [low, high], and onto either end (the
// rectangle touching the area's edge) when within kSnapPixels of it.
int PlaceMoved(int wanted, int low, int high) {
  const int at = std::clamp(wanted, low, std::max(low, high));
  // When both ends are within kSnapPixels, the nearer end wins, and a tie goes to low.
  if (at - low < kSnapPixels && at - low <= high - at) return low;
  return high - at < kSnapPixels ? std::max(low, high) : at;
}

}  // namespace

std::int64_t RoundHalfEven(double value) {
  // Working from the floor makes negatives round the same way: -2.5 has floor -3 and rest 0.5, and
  // -3 is odd, so the result is -2. For 2.5 the floor is even, so it stays 2.
  const double floor = std::floor(value);
  const double rest = value - floor;
  auto result = static_cast<std::int64_t>(floor);
  if (rest > 0.5 || (rest == 0.5 && result % 2 != 0)) ++result;
  return result;
}

TIntRect FitRect(int pw, int ph, const TIntRect& box) {
  if (pw <= 0 || ph <= 0 || box.Empty()) return {box.Left, box.Top, 0, 0};
  // a and b are the scales needed to fill the width and the height, and the larger one limits the
  // picture. Example: 640x480 into 370x253 gives a 1.73 and b 1.90, so the height fills and each
  // side loses RoundHalfEven((370 - 337.3) / 2) = 16, giving {16, 0, 338, 253}.
  const double a = static_cast<double>(pw) / box.Width;
  const double b = static_cast<double>(ph) / box.Height;
  if (a >= b) {
    const auto m = static_cast<int>(RoundHalfEven((box.Height - ph / a) / 2));
    return {box.Left, box.Top + m, box.Width, box.Height - 2 * m};
  }
  const auto m = static_cast<int>(RoundHalfEven((box.Width - pw / b) / 2));
  return {box.Left + m, box.Top, box.Width - 2 * m, box.Height};
}

void TCropEditor::Place(const TIntRect& preview_box, int video_width, int video_height) {
  video_width_ = std::max(video_width, 0);
  video_height_ = std::max(video_height, 0);
  const TIntRect fitted = FitRect(video_width_, video_height_, preview_box);
  // An area with no room is set to all zeros so that HasArea is false.
  area_ = {fitted.Left + 1, fitted.Top + 1, fitted.Width - 2, fitted.Height - 2};
  if (area_.Empty()) area_ = {};
  tracker_ = area_;
  source_ = {};
}

TCropMargins TCropEditor::Margins() const {
  TCropMargins m;
  m.Up = std::max(tracker_.Top - area_.Top, 0);
  m.Down = std::max(area_.Bottom() - tracker_.Bottom(), 0);
  m.Left = std::max(tracker_.Left - area_.Left, 0);
  m.Right = std::max(area_.Right() - tracker_.Right(), 0);
  return m;
}

void TCropEditor::SetMargins(const TCropMargins& margins) {
  const int min_w = MinKept(area_.Width);
  const int min_h = MinKept(area_.Height);
  // Left and Up are taken first, and Right and Down get only what remains after MinKept. Example:
  // for width 300, left 295 is cut to 290 and right to 0.
  const int left = std::clamp(margins.Left, 0, std::max(area_.Width - min_w, 0));
  const int right = std::clamp(margins.Right, 0, std::max(area_.Width - min_w - left, 0));
  const int up = std::clamp(margins.Up, 0, std::max(area_.Height - min_h, 0));
  const int down = std::clamp(margins.Down, 0, std::max(area_.Height - min_h - up, 0));
  tracker_ = {area_.Left + left, area_.Top + up, area_.Width - left - right,
              area_.Height - up - down};
  // Real margins are never negative, so the -1 values count as changed on every side and all four
  // source margins are recomputed.
  FollowTracker({-1, -1, -1, -1});
}

int TCropEditor::ToSource(TCropSide side, int preview) const {
  const double scale = Vertical(side) ? static_cast<double>(video_height_) / area_.Height
                                      : static_cast<double>(video_width_) / area_.Width;
  // Scale is source pixels per preview pixel on that axis. Every caller checks HasArea first, so
  // the area is never zero here.
  return EvenSourceMargin(preview * scale);
}

int TCropEditor::ToPreview(TCropSide side, int source) const {
  const double scale = Vertical(side) ? static_cast<double>(area_.Height) / video_height_
                                      : static_cast<double>(area_.Width) / video_width_;
  return static_cast<int>(RoundHalfEven(source * scale));
}

int TCropEditor::SourceMinKept(TCropSide side) const {
  const int extent = Vertical(side) ? video_height_ : video_width_;
  const int area = Vertical(side) ? area_.Height : area_.Width;
  if (area <= 0) return extent;
  const auto scaled =
      static_cast<int>(std::ceil(static_cast<double>(kMinKeptPixels) * extent / area));
  return std::min(scaled + scaled % 2, extent);
}

void TCropEditor::PlaceTrackerFromSource() {
  const TCropMargins s = source_;
  SetMargins({ToPreview(TCropSide::kUp, s.Up), ToPreview(TCropSide::kLeft, s.Left),
              ToPreview(TCropSide::kDown, s.Down), ToPreview(TCropSide::kRight, s.Right)});
  source_ = s;  // the tracker is their picture; the typed numbers stay as they are
}

void TCropEditor::FollowTracker(const TCropMargins& before) {
  if (!HasArea()) return;
  const TCropMargins now = Margins();
  for (const TCropSide side : kSides) {
    const int margin = MarginAt(now, side);
    // Only changed sides are rewritten, so an untouched side keeps a typed source value that
    // preview rounding could not give back.
    if (margin != MarginAt(before, side)) MarginOf(source_, side) = ToSource(side, margin);
  }
}

void TCropEditor::SetSourceMargins(const TCropMargins& margins) {
  if (!HasArea()) return;
  // Cleared first, so sides not yet set read 0 as the opposite limit. Because kSides visits Up and
  // Left before their opposites, they win when both margins are too large.
  source_ = {};
  for (const TCropSide side : kSides) {
    const int extent = Vertical(side) ? video_height_ : video_width_;
    const int limit = extent - MarginAt(source_, Opposite(side)) - SourceMinKept(side);
    MarginOf(source_, side) =
        EvenSourceMargin(std::clamp(MarginAt(margins, side), 0, std::max(limit, 0)));
  }
  PlaceTrackerFromSource();
}

int TCropEditor::SpinChanged(TCropSide side, int value) {
  if (!HasArea()) return 0;
  int& margin = MarginOf(source_, side);
  const int extent = Vertical(side) ? video_height_ : video_width_;
  const int opposite = MarginOf(source_, Opposite(side));
  const int kept = extent - margin - opposite;
  // With the kept extent already at the minimum, any value that does not shrink the margin is
  // refused and the old margin comes back.
  if (kept <= SourceMinKept(side) && value >= margin) return margin;
  const int limit = std::max(extent - opposite - SourceMinKept(side), 0);
  margin = EvenSourceMargin(std::clamp(value, 0, limit));
  PlaceTrackerFromSource();
  return margin;
}

const TIntRect& TCropEditor::Drag(const TIntRect& proposed, unsigned edges) {
  const TCropMargins before = Margins();
  const TIntRect& a = area_;
  if (edges == kDragMove) {
    tracker_.Left = PlaceMoved(proposed.Left, a.Left, a.Right() - tracker_.Width);
    tracker_.Top = PlaceMoved(proposed.Top, a.Top, a.Bottom() - tracker_.Height);
    FollowTracker(before);
    return tracker_;
  }
  const int min_w = MinKept(a.Width);
  const int min_h = MinKept(a.Height);
  int left = tracker_.Left;
  int top = tracker_.Top;
  int right = tracker_.Right();
  int bottom = tracker_.Bottom();
  // Each edge is bounded by the other edge: left stops min_w before right, and right stops min_w
  // after the new left.
  if (edges & kDragLeft) left = PlaceEdge(proposed.Left, a.Left, right - min_w, a.Left);
  if (edges & kDragRight) right = PlaceEdge(proposed.Right(), left + min_w, a.Right(), a.Right());
  if (edges & kDragTop) top = PlaceEdge(proposed.Top, a.Top, bottom - min_h, a.Top);
  if (edges & kDragBottom) {
    bottom = PlaceEdge(proposed.Bottom(), top + min_h, a.Bottom(), a.Bottom());
  }
  tracker_ = {left, top, right - left, bottom - top};
  FollowTracker(before);
  return tracker_;
}

int EvenSourceMargin(double value) {
  // Integer division truncates toward zero, so an odd value moves toward zero: 7.2 becomes 7 and
  // then 6, and -3 becomes -2.
  return static_cast<int>(2 * (RoundHalfEven(value) / 2));
}

TCropMargins StoredSpinMargins(const TlvFilesRecord& record) {
  return {record.SpinUp, record.SpinLeft, record.SpinDown, record.SpinRight};
}

TCropMargins StoredSourceMargins(const TlvFilesRecord& record) {
  return {record.CropTop, record.CropLeft, record.CropBottom, record.CropRight};
}

void StoreCrop(const TCropEditor& editor, TlvFilesRecord& record) {
  // Without an area, the preview margins stored are zeros, as SourceMargins also gives for the
  // source margins.
  const TCropMargins spins = editor.HasArea() ? editor.Margins() : TCropMargins{};
  record.SpinUp = spins.Up;
  record.SpinLeft = spins.Left;
  record.SpinDown = spins.Down;
  record.SpinRight = spins.Right;
  const TCropMargins source = editor.SourceMargins();
  record.CropTop = source.Up;
  record.CropLeft = source.Left;
  record.CropBottom = source.Down;
  record.CropRight = source.Right;
}

int ZoomListIndex(const std::string& zoom) {
  if (zoom == "lbox") return 1;
  if (zoom == "orig") return 2;
  if (zoom == "cent") return 3;
  return 0;
}

std::string ZoomFromList(int index, const std::string& current) {
  // An unchanged index keeps the current text, so a mode that the list shows as entry 0 without
  // the user choosing it survives.
  if (index == ZoomListIndex(current)) return current;
  if (index == 0) return "full";
  if (index == 1) return "lbox";
  return current;
}

}  // namespace kestrel::jobs
