// Decoding a BMP file's bytes into a 24-bit picture with QtGui's reader. DecodeBmp is
// built into the QtGui module only; the program reaches it through the module's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/image_mark.h"

namespace kestrel {

// Raises TEffectsError naming `path` when the bytes are not a BMP picture.
TBgrImage DecodeBmp(const std::uint8_t* bytes, std::size_t size, const std::string& path);

// The text of a failure to read the image mark at `path`.
inline std::string MarkError(const std::string& path, const std::string& reason) {
  return "Cannot read the image mark \"" + path + "\": " + reason;
}

}  // namespace kestrel
