// What the Destination column shows: for each row, the file a Start would write now (the
// current profile's extension, the output folder, the first free "_(new…)" name, checked
// rows taking their names in list order as a run does), or, for a row whose file a run
// has just written, that file.
#pragma once

#include <set>

#include "jobs/job_list.h"
#include "settings/ini_file.h"

namespace kestrel::jobs {

// Names every row but those in `keep` (rows a run converts) and those showing the file a
// run wrote (TJobRow::DestWritten) from the settings' current profile and output folder. Nothing is
// created on disk. A row whose name cannot be had keeps its text empty.
void RefreshDestinations(TJobList& list, settings::IniFile& settings,
                         const settings::IniFile& catalogue, const std::set<int>& keep = {});

// The row shows the file a run wrote for it, until ForgetWrittenFiles.
void ShowWrittenFile(TJobRow& row, const std::string& written);

// Every row but those in `keep` shows what a Start would write again (the profile or the
// output folder changed).
void ForgetWrittenFiles(TJobList& list, const std::set<int>& keep = {});

}  // namespace kestrel::jobs
