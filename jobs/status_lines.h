// The one-line summaries the main window's status bar shows: files an add could not
// take, and jobs a run did not convert. One line per event, never one box per file.
#pragma once

#include <string>
#include <vector>

#include "jobs/job_list.h"

namespace kestrel::jobs {

// "2 files could not be opened and were not added: a.avi, b.mkv"; past `max_names`
// names "... and N more". Empty when nothing was skipped.
std::string NotAddedLine(const std::vector<TAddSkip>& skipped, size_t max_names = 5);
// Every skipped file with its reason, one per line (for a tooltip).
std::string NotAddedDetails(const std::vector<TAddSkip>& skipped);

// "Not converted: clip.avi (reason)".
std::string NotConvertedLine(const std::string& source, const std::string& reason);
// "Converted from a source that ended early: clip.avi (reason)".
std::string EndedEarlyLine(const std::string& source, const std::string& reason);

}  // namespace kestrel::jobs
