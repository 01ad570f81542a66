// Image marks: the first byte picks the kind a file name would say (BMP, PNG, JPEG), the
// rest is the file. A BMP's header is checked first, as the loader does; whatever decodes
// is a picture within the limits with one opacity per pixel or none.
#include "effects/image_mark.h"
#include "effects/item_effects.h"
#include "effects/mark_decode.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"mark.bmp", "mark.png", "mark.jpg"};
  const std::string path = kNames[data[0] % 3];
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (kestrel::MarkKindOf(path) == kestrel::TMarkKind::kBmp &&
      !kestrel::MarkHeaderProblem(bytes).empty())
    return 0;
  try {
    const kestrel::TBgrImage image = kestrel::DecodeMarkImage(bytes.data(), bytes.size(), path);
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.width <= kestrel::kMaxMarkSide && image.height <= kestrel::kMaxMarkSide);
    FUZZ_CHECK(image.bytes.size() == 3 * pixels);
    FUZZ_CHECK(image.alpha.empty() || image.alpha.size() == pixels);
  } catch (const kestrel::TEffectsError&) {
  }
  return 0;
}
