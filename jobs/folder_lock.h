// A shared hold on an output folder while a run writes into it: a hidden lock file that
// every run in the folder locks shared. A run that can lock it exclusively is alone in
// the folder, so partial files found there belong to runs that died: it removes them
// before it claims names of its own. The last run to leave removes the lock file.
#pragma once

#include <string>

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

 private:
  void RemoveLeftovers() const;

  std::string folder_;
  int fd_ = -1;
};

}  // namespace kestrel::jobs
