// Decoding an image mark file's bytes with QtGui's readers. DecodeMarkImage is built into
// the QtGui module only; the program reaches it through the module's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/image_mark.h"

namespace kestrel {

// The reader follows the file name: ".png" is read as PNG (its transparency kept as the
// mark's opacity), ".jpg", ".jpeg" and ".jpe" as JPEG, any other name as BMP. Raises
// TEffectsError naming `path` when the bytes are not a picture of that kind.
TBgrImage DecodeMarkImage(const std::uint8_t* bytes, std::size_t size, const std::string& path);

enum class TMarkKind { kBmp, kPng, kJpeg };

// What a mark file's name says it holds: PNG or JPEG by its suffix (any case), else BMP.
inline TMarkKind MarkKindOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return TMarkKind::kBmp;
  std::string suffix = path.substr(dot + 1);
  for (char& c : suffix)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (suffix == "png") return TMarkKind::kPng;
  if (suffix == "jpg" || suffix == "jpeg" || suffix == "jpe") return TMarkKind::kJpeg;
  return TMarkKind::kBmp;
}

// Why a mark of `width` x `height` pixels is refused.
inline std::string TooLargeText(long long width, long long height) {
  return "it is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; a mark may be at most " + std::to_string(kMaxMarkSide) +
         " pixels on a side and " + std::to_string(kMaxMarkPixels / 1000000) +
         " million pixels in all";
}

// The text of a failure to read the image mark at `path`.
inline std::string MarkError(const std::string& path, const std::string& reason) {
  return "Cannot read the image mark \"" + path + "\": " + reason;
}

}  // namespace kestrel
