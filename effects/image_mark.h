// The image mark: a 24-bit picture read from a BMP file (or a PNG or JPEG file) and laid
// over the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effects/bgr_frame.h"

namespace kestrel {

// An owned 24-bit picture with rows packed top-down (stride = 3 * width).
struct TBgrImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
  // The opacity of each pixel (0..255, width bytes a row, top-down) of a mark read from a
  // PNG file with transparency; empty: every pixel opaque.
  std::vector<std::uint8_t> alpha;

  // A frame over the bytes; the image mark is only read through it.
  TBgrFrame View() const {
    return {const_cast<std::uint8_t*>(bytes.data()), width, height, 3 * width};
  }
};

// Lays `mark` with its top-left corner at (x, y). Style 1 mixes
// ((256 - alpha) * frame + alpha * mark) >> 8 per channel; any other style multiplies
// (mark * frame / 255), so white leaves the frame and black blacks it out. The mark is
// clipped at every edge of the frame; alpha is held to 0..256. `opacity`, when given,
// holds one byte per mark pixel (mark.width a row, in the order of mark's rows): a pixel
// of opacity a takes a/255 of the change it would make when opaque (an opaque pixel is
// blended exactly as without opacity).
void BlendImageMark(const TBgrFrame& frame, const TBgrFrame& mark, int x, int y, int alpha,
                    int style, const std::uint8_t* opacity = nullptr);
// The same for a loaded mark, with its opacity.
void BlendImageMark(const TBgrFrame& frame, const TBgrImage& mark, int x, int y, int alpha,
                    int style);

// The largest mark: a picture beyond it would cost gigabytes to decode for a corner of
// the frame.
inline constexpr int kMaxMarkSide = 8192;
inline constexpr long long kMaxMarkPixels = 8192LL * 4320;

// Reads a mark file (file names are bytes, as on disk) into a 24-bit picture: a BMP file,
// or by its name a PNG (transparency kept) or JPEG file; raises TEffectsError with the
// reason when the file cannot be read as such a picture. A BMP header is checked before
// the rest is read: a picture larger than the limits above is refused at once.
TBgrImage LoadMarkImage(const std::string& path);

// The first bytes of a mark file, read before the rest: a BMP picture's header.
inline constexpr std::size_t kMarkHeaderBytes = 26;

// Empty when `header` (at least kMarkHeaderBytes) is that of a BMP picture within the
// limits above, else the reason.
std::string MarkHeaderProblem(const std::vector<std::uint8_t>& header);

// Why the mark at `path` cannot be used (the TEffectsError text), or empty. Decodes it.
std::string MarkImageProblem(const std::string& path);

// Decoded marks kept between frames. The file is read on every Get and decoded again
// only when the path or the file's bytes differ from the cached ones, so any change of
// the file takes effect on the next frame, however quickly it was rewritten. A file
// refused by its header (no BMP, too large) is refused without being read further.
// Safe to share between threads.
class TMarkImageCache {
 public:
  std::shared_ptr<const TBgrImage> Get(const std::string& path);
  void Clear();

 private:
  std::mutex mutex_;
  std::string path_;                        // guarded by mutex_
  std::vector<std::uint8_t> file_bytes_;    // guarded by mutex_
  std::shared_ptr<const TBgrImage> image_;  // guarded by mutex_
};

}  // namespace kestrel
