// The job list as a model: one row per source file with its check box, the texts of its
// columns and its job record, plus the selected row. The windows and the command line
// show and drive this same model.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "jobs/dest_name.h"
#include "jobs/duration_probe.h"
#include "jobs/job_record.h"
#include "settings/ini_file.h"

namespace kestrel::jobs {

// How the row's job ended in the last run that included it.
enum class TJobResult { kNone, kConverted, kFailed, kStopped, kSkipped };

struct TJobRow {
  std::string Caption;            // the source's full path
  bool Checked = true;            // checked rows are converted
  std::string LengthText;         // whole seconds
  std::string TrimmedLengthText;  // whole seconds
  std::string DestFileText;       // file name part of the destination
  bool DestWritten = false;       // the destination is the file the last run wrote
  std::string ProgressText;       // "42%" during a run
  TJobResult Result = TJobResult::kNone;
  std::string ResultReason;  // one line: why it failed or was skipped
  bool Missing = false;      // restored from a saved list, its source was gone
  TlvFilesRecord Record;
};

struct TAddSkip {
  std::string file;
  std::string reason;
};

// What Add did. Skipped files are not an error of the list (folders, files listed
// already, files that do not open); hosts show the reasons or not, as they see fit.
struct TAddReport {
  int added = 0;
  std::vector<TAddSkip> skipped;
  std::vector<std::string> warnings;  // output folder warnings, each once
};

class TJobList {
 public:
  // Appends a checked row for each file in the given order. The profile is the current
  // one of the settings file ("FormatCode"): its "FileExt" from the catalogue names the
  // destination, its "paraZoom" becomes the record's zoom. Selects the first row when
  // anything was added. An empty probe function probes with ProbeDurationWithAVProbe.
  // `folder_use` says whether naming may create the output folder.
  TAddReport Add(const std::vector<std::string>& files, settings::IniFile& settings,
                 const settings::IniFile& catalogue, const TDurationProbe& probe = {},
                 TFolderUse folder_use = TFolderUse::kCreate);

  // Removes the selected row; the row now at its position (or the new last row) becomes
  // selected. False without a selection.
  bool Remove();
  void Clear();
  // Replaces every row, as a saved list is restored; `selected` as in Select.
  void Restore(std::vector<TJobRow> rows, int selected);

  void CheckAll() { SetAllChecks(true); }
  void UncheckAll() { SetAllChecks(false); }
  void ReverseCheck();
  // The selected row's check box; false without a selection.
  bool Check() { return SetSelectedCheck(true); }
  bool Uncheck() { return SetSelectedCheck(false); }

  int Count() const { return static_cast<int>(rows_.size()); }
  bool Empty() const { return rows_.empty(); }
  const TJobRow& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  TJobRow& Row(int index) { return rows_.at(static_cast<size_t>(index)); }
  const TlvFilesRecord& Record(int index) const { return Row(index).Record; }
  TlvFilesRecord& Record(int index) { return Row(index).Record; }
  bool Contains(const std::string& caption) const;

  // -1 when no row is selected.
  int Selected() const { return selected_; }
  // Selects a row (an index out of range selects none).
  void Select(int index);

  // The checked rows in list order.
  std::vector<int> CheckedRows() const;

 private:
  void SetAllChecks(bool checked);
  bool SetSelectedCheck(bool checked);

  // A deque: appending rows (during a run) leaves the records of the others where they
  // are, for the conversion hook that reads them on worker threads.
  std::deque<TJobRow> rows_;
  int selected_ = -1;
};

}  // namespace kestrel::jobs
