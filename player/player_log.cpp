/*
 * Hands each player message, with its level, to MediaLogger()'s Log.
 */
#include "player/player_log.h"

namespace kestrel {

void PlayerLog(TLogLevel level, const std::string& text) {
  MediaLogger().Log(nullptr, level, text);
}

}  // namespace kestrel
