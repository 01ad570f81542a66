#include "jobs/output_claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "jobs/folder_lock.h"
#include "jobs/rename_no_replace.h"

namespace kestrel::jobs {
namespace {

// Past this many partial files of one destination the folder is full of them.
constexpr long long kMaxKeptPartials = 100000;

bool StillOurs(const TClaim& claim, struct stat& st) {
  return ::lstat(claim.partial.c_str(), &st) == 0 && st.st_dev == claim.device &&
         st.st_ino == claim.inode;
}

std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

void TOutputClaims::Record(const TClaim& claim, TPartState state) const {
  const auto lock = locks_.find(claim.pattern.folder);
  if (lock == locks_.end()) return;
  TPartRecord record;
  record.state = state;
  record.device = claim.device;
  record.inode = claim.inode;
  record.name = FileNameOf(claim.partial);
  record.base = claim.pattern.base;
  record.suffix = claim.pattern.suffix;
  lock->second->Record(record);
}

// Removes the claim's partial file if it is still the one the claim made.
void TOutputClaims::RemoveIfOurs(const TClaim& claim) const {
  struct stat st {};
  if (StillOurs(claim, st) && ::unlink(claim.partial.c_str()) == 0)
    Record(claim, TPartState::kGone);
}

std::vector<std::string> TOutputClaims::TakeNotes() {
  return std::exchange(notes_, {});
}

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
  const TPartSettling& settled = lock->Settled();
  notes_.insert(notes_.end(), settled.notes.begin(), settled.notes.end());
  if (settled.removed > 0 || !settled.notes.empty()) cleaned_.insert(folder);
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
  Record(claim, TPartState::kWriting);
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
  // The name was chosen while files the clean-up removed still held names of the pattern.
  if (cleaned_.contains(pattern.folder)) {
    std::string error;
    candidate = FirstFreeName(pattern, 0, tried, error);
    if (candidate.empty()) return error;
  }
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
  std::string error = Rename(claim, published, as);
  if (error.empty() || as != TPublishAs::kComplete) return error;
  // A whole conversion is never lost to a failed rename: it stays under its partial name,
  // recorded as finished, and the next run in the folder gives it its name.
  struct stat st {};
  if (!StillOurs(claim, st)) return error;
  open_.erase(claim.partial);
  Record(claim, TPartState::kFinished);
  return error + ". The converted file is kept as " + claim.partial +
         "; the next conversion into this folder gives it its name.";
}

std::string TOutputClaims::Rename(const TClaim& claim, std::string& published, TPublishAs as) {
  std::set<std::string> tried;
  long long kept_n = 1;  // KeptPartialName's numbering
  std::string target =
      as == TPublishAs::kComplete ? claim.destination : KeptPartialName(claim.destination, kept_n);
  for (;;) {
    switch (RenameNoReplace(claim.partial, target)) {
      case TRename::kDone:
        open_.erase(claim.partial);
        Record(claim, TPartState::kGone);
        published = target;
        return {};
      case TRename::kFailed: {
        const std::string reason = std::strerror(errno);
        return "Cannot rename " + claim.partial + " to " + target + ": " + reason;
      }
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
  // A finished file kept for the next run is no longer the claim's to remove.
  if (open_.erase(claim.partial) > 0) RemoveIfOurs(claim);
}

}  // namespace kestrel::jobs
