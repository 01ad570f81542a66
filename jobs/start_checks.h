// What the main window says as it starts: problems that would otherwise show only later,
// as a failure that names something else ("the setting could not be stored") or as no
// word at all (a run that writes sound only, a list that is never kept).
#pragma once

#include <string>
#include <vector>

#include "settings/ini_file.h"

namespace kestrel::jobs {

struct TStartNotice {
  std::string title;  // "Warning", "Error" or "Output Format"
  std::string text;
};

struct TStartChecks {
  std::string settings_problem;   // the settings file exists but cannot be read
  std::string catalogue_problem;  // no usable profile catalogue
  std::string profile_problem;    // the current profile cannot be converted
  std::string queue_problem;      // why the job list is not kept for a restart

  // Start needs a catalogue and a current profile that can be converted.
  bool StartAllowed() const { return catalogue_problem.empty() && profile_problem.empty(); }
  // One notice per problem, the settings file's first.
  std::vector<TStartNotice> Notices() const;
};

// The settings file, the catalogue (`exe_dir`: where the program looked for it) and the
// current profile `code`, with the same checks kestrel-cli makes before converting.
TStartChecks CheckAtStart(const settings::IniFile& settings, const settings::IniFile& catalogue,
                          int code, const std::string& exe_dir);

// The status line while Start is refused.
inline constexpr const char* kNoProfileLine =
    "Nothing can be converted until an output format is chosen.";

}  // namespace kestrel::jobs
