/*
 * Matches a muxer's short name against the two containers with extra sound-track needs; a null
 * format matches neither.
 */
#include "engine/sound_track.h"

#include <cstring>

namespace kestrel {

bool NeedsSoundTrack(const AVOutputFormat* format) {
  return format && std::strcmp(format->name, "psp") == 0;
}

bool NeedsSoundUnderEveryPicture(const AVOutputFormat* format) {
  return format && std::strcmp(format->name, "dv") == 0;
}

}  // namespace kestrel
