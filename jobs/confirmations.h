// The questions the windows ask before losing work, and when they ask them: only when
// something would be lost (a running conversion, edits, the list itself), never before a
// harmless action. An empty text means "do not ask".
#pragma once

#include <string>

#include "jobs/job_list.h"

namespace kestrel::jobs {

inline constexpr const char* kStopTitle = "Stop converting";
inline constexpr const char* kStopQuestion =
    "Stop converting? The file being written will be kept as a partial file.";

// Whether a job carries edits the user made: crop margins, a trim, marks or colour changes.
bool CarriesEdits(const TlvFilesRecord& record);

// Before Clear: asked when some row carries edits.
std::string ClearQuestion(const TJobList& list);
// Before the program exits: during a run (the run stops), or with files in the list
// (the list is not kept after a clean exit).
std::string ExitQuestion(const TJobList& list, bool running);

// "1 file", "2 files".
std::string FileCount(int count);

}  // namespace kestrel::jobs
