// Diagnostic output of the player and its playback core, through the process-wide log.
#pragma once

#include <string>

#include "medialib/media_logger.h"
#include "medialib/text_utils.h"

namespace kestrel {

void PlayerLog(TLogLevel level, const std::string& text);

}  // namespace kestrel
