/*
 * Tries the kernel's atomic no-replace rename first. Where the file system rejects that flag, it
 * links the new name and unlinks the old one. Where links are refused too, it asks NameTaken and
 * then does a plain rename.
 */
#include "jobs/rename_no_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "jobs/dest_name.h"

namespace kestrel::jobs {

TRename RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return TRename::kDone;
  if (errno == EEXIST) return TRename::kTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return TRename::kFailed;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return TRename::kDone;
  }
  if (errno == EEXIST) return TRename::kTaken;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return TRename::kFailed;
  bool taken = false;
  if (!NameTaken(to, taken).empty()) return TRename::kFailed;
  if (taken) return TRename::kTaken;
  return ::rename(from.c_str(), to.c_str()) == 0 ? TRename::kDone : TRename::kFailed;
}

}  // namespace kestrel::jobs
