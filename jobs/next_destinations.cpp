/*
 * Sets each row's Destination column, either to the file a Start would write now or to the file a
 * run wrote.
 */
#include "jobs/next_destinations.h"

#include <filesystem>

#include "jobs/dest_name.h"
#include "settings/catalogue_keys.h"
#include "settings/settings_keys.h"

namespace kestrel::jobs {
namespace {

void ShowDestination(TJobRow& row, const std::string& path) {
  row.Record.DestFile = path;
  // An empty path shows as empty text.
  row.DestFileText = path.empty() ? std::string() : std::filesystem::path(path).filename().string();
}

}  // namespace

void RefreshDestinations(TJobList& list, settings::IniFile& settings,
                         const settings::IniFile& catalogue, const std::set<int>& keep) {
  const int code = settings::ReadFormatCode(settings);
  const std::string suffix = "." + settings::ReadFileExt(catalogue, code);
  // Checked rows first, in list order, as Start names them; an unchecked row shows the
  // name it would get if it were checked too.
  std::set<std::string> reserved;
  // Only checked rows reserve their names. For example, if an unchecked row and a later checked
  // row both want "a.mp4", the checked row gets it and the unchecked row shows the next free name.
  // Two unchecked rows can show the same name.
  for (const bool checked : {true, false}) {
    for (int i = 0; i < list.Count(); ++i) {
      TJobRow& row = list.Row(i);
      // Rows in `keep` and rows marked DestWritten keep their current texts.
      if (row.Checked != checked || row.DestWritten || keep.count(i) > 0) continue;
      const TDestName dest =
          MakeDestName(settings, row.Caption, suffix, reserved, TFolderUse::kLookOnly);
      ShowDestination(row, dest.path);
      if (checked && !dest.path.empty()) reserved.insert(dest.path);
    }
  }
}

void ShowWrittenFile(TJobRow& row, const std::string& written) {
  ShowDestination(row, written);
  row.DestWritten = true;
}

void ForgetWrittenFiles(TJobList& list, const std::set<int>& keep) {
  for (int i = 0; i < list.Count(); ++i) {
    if (keep.count(i) == 0) list.Row(i).DestWritten = false;
  }
}

}  // namespace kestrel::jobs
