// The turn a video stream's pictures need to stand upright, from the display matrix a
// phone stores with the stream instead of turning the pictures themselves.
#pragma once

struct AVStream;

namespace kestrel {

// Degrees to turn the stream's pictures clockwise: 0, 90, 180 or 270 (the nearest quarter
// turn of the stored matrix); 0 when it stores none.
int UprightRotation(const AVStream* stream);

}  // namespace kestrel
