// Whole small text files read and replaced safely: only a regular file of a bounded size
// is read (a link to /dev/zero would never end, a FIFO would block the reader), and a
// replacement is written to a new file in the same folder, flushed to the disk and renamed
// over the old one, so a crash leaves either the old text or the new one, never half of it.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::settings {

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole file into `text`. kMissing when it does not exist; kFailed with the
// reason in `error` when it exists but cannot be read or is larger than `max_bytes`.
ReadResult ReadWholeFile(const std::string& path, long max_bytes, std::string* text,
                         std::string* error);

// Writes `text` to a new file beside `target` and renames it over `target`; a replaced
// file keeps its permissions. False with the reason in `error`; the old file is left as
// it was then.
bool ReplaceFile(const std::string& target, std::string_view text, std::string* error);

}  // namespace kestrel::settings
