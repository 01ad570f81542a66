#include "jobs/output_claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "jobs/folder_lock.h"

namespace kestrel::jobs {
namespace {

enum class TRename { kDone, kTaken, kFailed };

// Renames without ever replacing a file. Where the file system cannot promise that, a
// hard link does; where it has no links either, the name is checked just before.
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

}  // namespace

long long FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TOutputClaims::TOutputClaims() = default;

TOutputClaims::~TOutputClaims() {
  for (const std::string& partial : open_) ::unlink(partial.c_str());
}

std::string TOutputClaims::LockFolder(const std::string& folder) {
  if (locks_.contains(folder)) return {};
  auto lock = std::make_unique<TFolderLock>();
  if (std::string error = lock->Acquire(folder); !error.empty()) return error;
  locks_[folder] = std::move(lock);
  return {};
}

// Creates the partial file of `destination`; `claimed` stays false when another run
// holds the name.
std::string TOutputClaims::TryClaim(const std::string& destination, bool& claimed) {
  claimed = false;
  const std::string partial = PartialName(destination);
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return "Cannot create " + partial + ": " + std::strerror(errno);
  }
  ::close(fd);
  // The destination may have been published between the check and the claim.
  bool taken = false;
  std::string error = NameTaken(destination, taken);
  if (!error.empty() || taken) {
    ::unlink(partial.c_str());
    return error.empty() ? error : "Cannot use " + destination + ": " + error;
  }
  claimed = true;
  open_.insert(partial);
  return {};
}

std::string TOutputClaims::Claim(const TDestPattern& pattern, const std::string& wanted,
                                 TClaim& claim) {
  if (std::string error = LockFolder(pattern.folder); !error.empty()) return error;
  std::set<std::string> tried;
  std::string candidate = wanted;
  for (;;) {
    bool claimed = false;
    if (std::string error = TryClaim(candidate, claimed); !error.empty()) return error;
    if (claimed) break;
    tried.insert(candidate);
    std::string error;
    candidate = FirstFreeName(pattern, 0, tried, error);
    if (candidate.empty()) return error;
  }
  claim = {pattern, candidate, PartialName(candidate)};
  return {};
}

std::string TOutputClaims::Publish(const TClaim& claim, std::string& published) {
  std::set<std::string> tried;
  std::string target = claim.destination;
  for (;;) {
    switch (RenameNoReplace(claim.partial, target)) {
      case TRename::kDone:
        open_.erase(claim.partial);
        published = target;
        return {};
      case TRename::kFailed:
        return "Cannot rename " + claim.partial + " to " + target + ": " + std::strerror(errno);
      case TRename::kTaken:
        break;
    }
    tried.insert(target);
    std::string error;
    target = FirstFreeName(claim.pattern, 0, tried, error);
    if (target.empty()) return error;
  }
}

void TOutputClaims::Discard(const TClaim& claim) {
  ::unlink(claim.partial.c_str());
  open_.erase(claim.partial);
}

}  // namespace kestrel::jobs
