// The engine's own files (two-pass logs, video statistics) are never written over: like
// the outputs, an existing file of that name is kept and the task is refused.
#pragma once

#include <cstdio>
#include <string>

namespace kestrel {

// Creates `name` for writing; raises FFmpegException naming it (as `what`) when a file of
// that name exists or it cannot be created.
FILE* CreateNewFile(const std::string& name, const char* what);

}  // namespace kestrel
