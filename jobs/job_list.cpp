/*
 * Keeps the job rows and the selected index together. Add turns each file into a checked row: it
 * reads the current profile once, names the destination, probes the duration, and reports folders,
 * duplicates and unreadable files instead of failing. Remove, Clear, Restore and Select leave the
 * selection either on an existing row or at -1, so SetSelectedCheck can use it without a range
 * check.
 */
#include "jobs/job_list.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "settings/catalogue_keys.h"
#include "settings/profile_keys.h"
#include "settings/settings_keys.h"

namespace kestrel::jobs {
namespace {

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Empty texts are dropped and repeats are kept once, so an output-folder problem shared by many
// files gives a single warning.
void AddWarningOnce(std::vector<std::string>& warnings, const std::string& text) {
  if (text.empty() || std::find(warnings.begin(), warnings.end(), text) != warnings.end()) return;
  warnings.push_back(text);
}

}  // namespace

TAddReport TJobList::Add(const std::vector<std::string>& files, settings::IniFile& settings,
                         const settings::IniFile& catalogue, const TDurationProbe& probe,
                         TFolderUse folder_use) {
  TAddReport report;
  // The profile is read once per call, so every file added together gets the same suffix and zoom;
  // a FileExt of "mp4" gives the suffix ".mp4".
  const int code = settings::ReadFormatCode(settings);
  const std::string suffix = "." + settings::ReadFileExt(catalogue, code);
  const std::string zoom = settings::ReadPara(settings, code, settings::ProfileSetting::kZoom,
                                              settings::ParaReader::kJobList);

  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i];
    // Folders are skipped before any naming or probing is done for them.
    if (IsFolder(name)) {
      report.skipped.push_back({name, "is a folder"});
      continue;
    }
    // Captions are compared as exact texts, so the same file under a differently spelled path is
    // not caught here.
    if (Contains(name)) {
      report.skipped.push_back({name, "is in the list already"});
      continue;
    }
    // Naming comes before probing, so a file the probe then rejects still adds its folder warnings
    // to the report.
    const TDestName dest = MakeDestName(settings, name, suffix, {}, folder_use);
    AddWarningOnce(report.warnings, dest.warning);
    AddWarningOnce(report.warnings, dest.error);
    // An empty std::function tests false, which selects the default probe.
    const TProbeResult probed = probe ? probe(name) : ProbeDurationWithAVProbe(name);
    if (!probed.ok) {
      report.skipped.push_back({name, probed.error});
      continue;
    }

    TJobRow row;
    row.Caption = name;
    // The index counts skipped files too: for {a, folder, b}, b gets 2.
    row.Record.SelectionIndex = static_cast<std::int32_t>(i);
    row.Record.SourceFile = name;
    row.Record.DestFile = dest.path;
    // Integer division drops the fraction: 90,500,000 microseconds gives 90 seconds.
    row.Record.LengthSec = static_cast<std::int32_t>(probed.duration_us / 1000000);
    row.Record.Zoom = zoom;
    row.LengthText = std::to_string(row.Record.LengthSec);
    row.TrimmedLengthText = row.LengthText;
    row.DestFileText = std::filesystem::path(dest.path).filename().string();
    rows_.push_back(std::move(row));
    ++report.added;
  }
  // This is row 0 of the whole list, not the first new row.
  if (report.added > 0) selected_ = 0;
  return report;
}

bool TJobList::Contains(const std::string& caption) const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [&](const TJobRow& row) { return row.Caption == caption; });
}

bool TJobList::Remove() {
  if (selected_ < 0 || selected_ >= Count()) return false;
  rows_.erase(rows_.begin() + selected_);
  // With three rows, removing row 2 leaves min(2, 1) = 1; removing the only row gives min(0, -1) =
  // -1.
  selected_ = std::min(selected_, Count() - 1);  // -1 once the list is empty
  return true;
}

void TJobList::Clear() {
  rows_.clear();
  selected_ = -1;
}

void TJobList::Restore(std::vector<TJobRow> rows, int selected) {
  rows_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  Select(selected);
}

void TJobList::ReverseCheck() {
  for (TJobRow& row : rows_) row.Checked = !row.Checked;
}

void TJobList::Select(int index) {
  // With two rows, Select(2) or Select(-5) both give -1.
  selected_ = index >= 0 && index < Count() ? index : -1;
}

std::vector<int> TJobList::CheckedRows() const {
  std::vector<int> checked;
  for (int i = 0; i < Count(); ++i) {
    if (rows_[static_cast<size_t>(i)].Checked) checked.push_back(i);
  }
  return checked;
}

void TJobList::SetAllChecks(bool checked) {
  for (TJobRow& row : rows_) row.Checked = checked;
}

bool TJobList::SetSelectedCheck(bool checked) {
  if (selected_ < 0) return false;
  Row(selected_).Checked = checked;
  return true;
}

}  // namespace kestrel::jobs
