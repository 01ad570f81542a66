// Renaming a finished file to a name of its own without ever replacing a file there.
#pragma once

#include <string>

namespace kestrel::jobs {

enum class TRename { kDone, kTaken, kFailed };

// Renames `from` to `to` unless `to` exists (kTaken); kFailed leaves errno set. Where the
// file system cannot promise that, a hard link does; where it has no links either, the
// name is checked just before.
TRename RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace kestrel::jobs
