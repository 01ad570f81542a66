// The crop dialog's arithmetic without widgets: where the source picture sits inside the
// preview (the fit rule), the rectangle the user keeps (the tracker) and the four margins
// it leaves, the rules that keep the rectangle inside the picture, and the margins in
// source pixels that a conversion cuts off. The dialog shows and takes source pixels (as
// kestrel-cli --crop does); the tracker is their picture in preview pixels.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::jobs {

struct TlvFilesRecord;

// Rounds to the nearest integer, halves to the even neighbour (13.5 -> 14, 14.5 -> 14).
std::int64_t RoundHalfEven(double value);

struct TIntRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  int Right() const { return Left + Width; }  // exclusive
  int Bottom() const { return Top + Height; }
  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool operator==(const TIntRect&) const = default;
};

// The fit rule: a picture of pw x ph drawn into `box` at the largest size of its own
// aspect ratio, centred; the margin taken off two opposite sides is rounded half to even.
// An empty picture or box gives an empty rectangle.
TIntRect FitRect(int pw, int ph, const TIntRect& box);

// The crop dialog's preview box, in which its stored preview margins (SpinUp ...) count.
inline constexpr TIntRect kCropPreviewBox{0, 0, 370, 253};

// Margins in preview pixels (the tracker's) or in source pixels (the spin boxes', the
// stored crop's).
struct TCropMargins {
  int Up = 0;
  int Left = 0;
  int Down = 0;
  int Right = 0;
  bool operator==(const TCropMargins&) const = default;
};

enum class TCropSide { kUp, kLeft, kDown, kRight };

// What a mouse drag on the tracker changes: the whole rectangle, or some of its edges.
enum TDragEdges : unsigned {
  kDragMove = 0,
  kDragLeft = 1,
  kDragTop = 2,
  kDragRight = 4,
  kDragBottom = 8
};

// The kept area through the tracker never gets smaller than this, in preview pixels; nor
// through the spin boxes, counted in source pixels (SourceMinKept).
inline constexpr int kMinKeptPixels = 10;
// An edge dragged this close to the picture's edge snaps onto it.
inline constexpr int kSnapPixels = 3;

class TCropEditor {
 public:
  // The preview box (dialog coordinates) and the source's stored size. The area is the
  // fitted picture shrunk by 1 pixel on every side; the tracker covers all of it.
  void Place(const TIntRect& preview_box, int video_width, int video_height);
  // False without a usable source size or when the area has no room for a crop.
  bool HasArea() const { return !area_.Empty() && video_width_ > 0 && video_height_ > 0; }
  const TIntRect& Area() const { return area_; }
  const TIntRect& Tracker() const { return tracker_; }

  // The margins the tracker leaves, in preview pixels (negatives as 0).
  TCropMargins Margins() const;
  // The tracker placed by preview margins; margins that leave less than kMinKeptPixels
  // are reduced. The source margins follow the tracker.
  void SetMargins(const TCropMargins& margins);
  // The crop in source pixels, as a job edited before is opened (its stored crop) or as a
  // spin box is typed: each margin kept even (rounded down) and inside the picture,
  // leaving at least SourceMinKept; the tracker shows them.
  void SetSourceMargins(const TCropMargins& margins);
  // Reset and Default: no margins.
  void Reset() { SetMargins({}); }

  // A spin box's new value, in source pixels; returns the value the box must show. The
  // kept extent never shrinks below SourceMinKept through a spin box: a step that would
  // is refused (the previous value comes back), a typed value is cut to what is left;
  // odd values go down to the even one below; negatives become 0.
  int SpinChanged(TCropSide side, int value);

  // A drag of the tracker: `proposed` is where the mouse would put it, `edges` what the
  // drag moves. Moves keep the size and stay inside the area; edges stop at the area's
  // edges and at kMinKeptPixels from the opposite edge; edges within kSnapPixels of the
  // area's edge snap onto it. The source margins of the sides that moved follow (scaled
  // and kept even). Returns the tracker as placed.
  const TIntRect& Drag(const TIntRect& proposed, unsigned edges);

  // The margins in source pixels: even, what Ok stores and a conversion cuts off.
  TCropMargins SourceMargins() const { return HasArea() ? source_ : TCropMargins{}; }
  // The smallest kept extent in source pixels along a side's axis: kMinKeptPixels preview
  // pixels scaled, rounded up to even, never more than the picture.
  int SourceMinKept(TCropSide side) const;

 private:
  // A preview margin in source pixels (even) and a source margin in preview pixels.
  int ToSource(TCropSide side, int preview) const;
  int ToPreview(TCropSide side, int source) const;
  // The preview margins of the source margins, and the source margins followed from the
  // tracker's margins on the sides where they differ from `before`.
  void PlaceTrackerFromSource();
  void FollowTracker(const TCropMargins& before);

  TIntRect area_;
  TIntRect tracker_;
  TCropMargins source_;
  int video_width_ = 0;
  int video_height_ = 0;
};

// Margins in source pixels kept even: 2 * (round half to even (value) div 2).
int EvenSourceMargin(double value);

// The record's stored preview margins (SpinUp, SpinLeft, SpinDown, SpinRight).
TCropMargins StoredSpinMargins(const TlvFilesRecord& record);
// The record's crop in source pixels (CropTop, CropLeft, CropBottom, CropRight).
TCropMargins StoredSourceMargins(const TlvFilesRecord& record);
// Ok: the tracker's preview margins (SpinUp ...) and the source margins (CropTop ...)
// into the record.
void StoreCrop(const TCropEditor& editor, TlvFilesRecord& record);

// The hidden zoom list: "full" -> 0, "lbox" -> 1, "orig" -> 2, "cent" -> 3, others 0.
int ZoomListIndex(const std::string& zoom);
// The zoom mode entry `index` of the list stands for; entries other than 0 ("full") and
// 1 ("lbox") keep `current`, and so does a mode the list cannot show ("pan", "center"),
// which the list showed as entry 0 without the user choosing it.
std::string ZoomFromList(int index, const std::string& current);

}  // namespace kestrel::jobs
