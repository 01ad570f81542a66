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

// The text of a failure to read the image mark at `path`.
inline std::string MarkError(const std::string& path, const std::string& reason) {
  return "Cannot read the image mark \"" + path + "\": " + reason;
}

}  // namespace kestrel
