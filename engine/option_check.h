// Checking extra option lines before they are used: the engine passes a name that
// nothing takes on without a word, so a misspelt option would simply have no effect.
#pragma once

#include <string>
#include <vector>

#include "engine/task_records.h"

namespace kestrel {

// The names of the output's extra lines (ExtOptions) that no engine option takes and no
// option of the libraries' codecs (the output's own encoders included), muxers or scaler
// does. Needs the engine's libraries loaded.
std::vector<std::string> UnknownOptionNames(const TOutputOptions& output);

}  // namespace kestrel
