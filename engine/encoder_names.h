// Encoder names that the engine's options and profiles use but today's libraries may
// lack, each with the encoder that replaces it. A substitute is used only when the named
// encoder is missing from the loaded libraries (or present only as an experimental one
// that refuses to open at normal strictness), and the substitution is logged.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

struct TEncoderSubstitute {
  const char* requested;
  const char* substitute;
};

const std::vector<TEncoderSubstitute>& EncoderSubstitutes();

// The encoder name to use for `name`: the name itself when the loaded libraries can
// encode with it or it has no substitute, else its substitute when that one exists.
// A substitution is logged at info level with `sender`.
std::string ResolveEncoderName(const std::string& name, const void* sender);
// The same choice, without a word in the log.
std::string EncoderNameInUse(const std::string& name);

// True when the named encoder of the loaded libraries spreads its work over several
// threads of its own (frame threads or an internal pool, as libx264); false for encoders
// that work on one thread or only cut pictures into slices, and for unknown names.
bool EncoderThreadsItself(const std::string& name);

// Whether a conversion asking for encoder `name` finds one in the loaded libraries (the
// name itself or its substitute). An empty name (no such stream) and "copy" need none.
// False while libavcodec is not loaded.
bool EncoderAvailable(const std::string& name);

}  // namespace kestrel
