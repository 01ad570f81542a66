// A shared hold on an output folder while a run writes into it: a hidden lock file that
// every run in the folder locks shared, and that records the partial files of the runs
// (part_records.h). A run that can lock it exclusively is alone in the folder, so the
// files recorded there belong to runs that ended: it settles them before it claims names
// of its own (unfinished files go, finished ones get their names). The last run to leave
// removes the lock file, unless it still records a file a later run must settle.
#pragma once

#include <string>

#include "jobs/part_records.h"

namespace kestrel::jobs {

inline constexpr const char* kFolderLockName = ".kestrel-lock";

class TFolderLock {
 public:
  TFolderLock() = default;
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // `folder` ends with "/". An empty text, or why the folder cannot be written. A file
  // system without locks is used without them (and without the clean-up).
  std::string Acquire(const std::string& folder);
  // What Acquire settled (nothing when another run was in the folder).
  const TPartSettling& Settled() const { return settled_; }

  // Adds a line to the folder's record (with this process as the run's). A record that
  // cannot be written only costs the clean-up of that file after a crash.
  void Record(TPartRecord record) const;

 private:
  TPartSettling SettleRecords(TFinishedFiles finished) const;

  std::string folder_;
  int fd_ = -1;
  TPartSettling settled_;
};

}  // namespace kestrel::jobs
