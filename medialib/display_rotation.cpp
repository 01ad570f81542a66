#include "medialib/display_rotation.h"

#include <cmath>
#include <cstdint>

#include "medialib/av.h"

namespace kestrel {

int UprightRotation(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* matrix = av::av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  // The matrix's angle is counter-clockwise; the pictures are turned back by as much.
  const double angle = -av::av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (!std::isfinite(angle)) return 0;
  const long quarters = std::lround(angle / 90.0) % 4;
  return static_cast<int>((quarters + 4) % 4) * 90;
}

}  // namespace kestrel
