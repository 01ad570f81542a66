#include "jobs/output_claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "jobs/folder_lock.h"

namespace kestrel::jobs {
namespace {

enum class TRename { kDone, kTaken, kFailed };

// Past this many partial files of one destination the folder is full of them.
constexpr long long kMaxKeptPartials = 100000;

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

bool StillOurs(const TClaim& claim, struct stat& st) {
  return ::lstat(claim.partial.c_str(), &st) == 0 && st.st_dev == claim.device &&
         st.st_ino == claim.inode;
}

// Removes the claim's partial file if it is still the one the claim made.
void RemoveIfOurs(const TClaim& claim) {
  struct stat st {};
  if (StillOurs(claim, st)) ::unlink(claim.partial.c_str());
}

}  // namespace

long long TOutputClaims::WrittenBytes(const TClaim& claim) {
  struct stat st {};
  return StillOurs(claim, st) ? static_cast<long long>(st.st_size) : -1;
}

TOutputClaims::TOutputClaims() = default;

TOutputClaims::~TOutputClaims() {
  for (const auto& [partial, claim] : open_) RemoveIfOurs(claim);
}

std::string TOutputClaims::LockFolder(const std::string& folder) {
  if (locks_.contains(folder)) return {};
  auto lock = std::make_unique<TFolderLock>();
  if (std::string error = lock->Acquire(folder); !error.empty()) return error;
  locks_[folder] = std::move(lock);
  return {};
}

// Creates the partial file of `destination` and fills `claim`; claim.partial stays empty
// when another run holds the name.
std::string TOutputClaims::TryClaim(const std::string& destination, TClaim& claim) {
  const std::string partial = PartialName(destination);
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return "Cannot create " + partial + ": " + std::strerror(errno);
  }
  struct stat st {};
  ::fstat(fd, &st);
  ::close(fd);
  // The destination may have been published between the check and the claim.
  bool taken = false;
  std::string error = NameTaken(destination, taken);
  if (!error.empty() || taken) {
    ::unlink(partial.c_str());
    return error.empty() ? error : "Cannot use " + destination + ": " + error;
  }
  claim.destination = destination;
  claim.partial = partial;
  claim.device = st.st_dev;
  claim.inode = st.st_ino;
  open_[partial] = claim;
  return {};
}

std::string TOutputClaims::Claim(const TDestPattern& pattern, const std::string& wanted,
                                 TClaim& claim) {
  if (std::string error = LockFolder(pattern.folder); !error.empty()) return error;
  std::set<std::string> tried;
  std::string candidate = wanted;
  claim = {};
  claim.pattern = pattern;
  for (;;) {
    if (std::string error = TryClaim(candidate, claim); !error.empty()) return error;
    if (!claim.partial.empty()) return {};
    tried.insert(candidate);
    std::string error;
    candidate = FirstFreeName(pattern, 0, tried, error);
    if (candidate.empty()) return error;
  }
}

std::string TOutputClaims::Publish(const TClaim& claim, std::string& published, TPublishAs as) {
  std::set<std::string> tried;
  long long kept_n = 1;  // KeptPartialName's numbering
  std::string target =
      as == TPublishAs::kComplete ? claim.destination : KeptPartialName(claim.destination, kept_n);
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
    if (as == TPublishAs::kPartial) {
      if (++kept_n > kMaxKeptPartials) return "No free name for the partial file " + target;
      target = KeptPartialName(claim.destination, kept_n);
      continue;
    }
    std::string error;
    target = FirstFreeName(claim.pattern, 0, tried, error);
    if (target.empty()) return error;
  }
}

void TOutputClaims::Discard(const TClaim& claim) {
  RemoveIfOurs(claim);
  open_.erase(claim.partial);
}

}  // namespace kestrel::jobs
