// Why a file the probe could not open is no media the libraries can read: empty, not a
// media file at all, cut short inside its header, or damaged there. Only asked after a
// failed open, so a readable file costs nothing.
#pragma once

#include <string>

#include "medialib/failure_sentences.h"

namespace kestrel {

struct TUnreadable {
  TSourceFailure kind = TSourceFailure::kNone;
  std::string words;  // the demuxer's own message, when it gave one
};

// kNone when the file itself is not at fault (it is missing, cannot be opened for
// reading, or reads well now). Needs avformat loaded; safe on several threads at once.
TUnreadable DiagnoseUnreadable(const std::string& file_name);

// The text for a file the probe could not load: "NAME: sentence" when the file itself is
// at fault, else `probe_error` (the probe's own LastErrMsg) as it is.
std::string UnreadableFileText(const std::string& file_name, const std::string& probe_error);

}  // namespace kestrel
