// What an output would be made of, asked before any task exists: the muxer its options
// choose and the codec each kind of stream would be encoded to. A host uses it to tell
// whether a source's stream can be copied as it is.
#pragma once

#include <string>

#include "engine/task_records.h"

namespace kestrel {

struct TOutputCodecs {
  bool known = false;     // false: the libraries are not loaded or the muxer is unknown
  std::string container;  // the muxer's short name ("ipod", "mp4", "mpegts")
  std::string video;      // the codec's short name ("h264"); empty: no video encoder
  std::string audio;      // ("aac")
};

// The muxer of `options` ("f", else guessed from the file name) and the codecs of the
// encoders it names, after the engine's substitutes for encoders the libraries lack; an
// empty encoder name stands for the muxer's default for that kind. Loads the libraries
// it needs on first use.
TOutputCodecs PlannedOutputCodecs(const TOutputOptions& options, const std::string& file_name);

// True when the muxer (short name) writes streams of the codec (short name) as they are.
bool ContainerTakesCodec(const std::string& container, const std::string& codec);

}  // namespace kestrel
