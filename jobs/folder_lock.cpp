#include "jobs/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel::jobs {
namespace {

// Far above any real record (a line per file made, published or removed); the rest of a
// larger file is not read.
constexpr size_t kMaxRecordBytes = 16u << 20;

// The descriptor still names the file at `path` (a leaving run may have removed it
// between our open and our lock).
bool StillThere(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int LockRetryingSignals(int fd, int operation) {
  int ret;
  do {
    ret = ::flock(fd, operation);
  } while (ret != 0 && errno == EINTR);
  return ret;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (off_t at = 0; text.size() < kMaxRecordBytes;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  return text;
}

// One write per line: appends of several runs never interleave within a line.
void Append(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace

std::string TFolderLock::Acquire(const std::string& folder) {
  folder_ = folder;
  const std::string path = folder + kFolderLockName;
  for (;;) {
    // Never through a link, never a FIFO: the record is rewritten in place.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                 0666);
    if (fd_ < 0) return "Cannot write in the output folder " + folder + ": " + std::strerror(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      return "Cannot use the output folder " + folder + ": " + kFolderLockName +
             " there is not a regular file";
    }
    if (LockRetryingSignals(fd_, LOCK_EX | LOCK_NB) == 0) {
      if (!StillThere(fd_, path)) {
        ::close(fd_);
        continue;
      }
      settled_ = SettleRecords(TFinishedFiles::kPublish);
      LockRetryingSignals(fd_, LOCK_SH);
      return {};
    }
    if (errno != EWOULDBLOCK) return {};  // no locks here: keep the descriptor, skip clean-up
    if (LockRetryingSignals(fd_, LOCK_SH) == 0 && StillThere(fd_, path)) return {};
    ::close(fd_);
  }
}

void TFolderLock::Record(TPartRecord record) const {
  if (fd_ < 0) return;
  record.pid = ::getpid();
  Append(fd_, PartRecordLine(record));
}

// Alone in the folder (the lock is held exclusively): the record keeps only what is left.
TPartSettling TFolderLock::SettleRecords(TFinishedFiles finished) const {
  TPartSettling settling = SettleParts(folder_, ParsePartRecords(ReadAll(fd_)), finished);
  if (::ftruncate(fd_, 0) != 0) return settling;  // the lines stand; settling them again is safe
  std::string text;
  for (const TPartRecord& record : settling.kept) text += PartRecordLine(record);
  Append(fd_, text);
  return settling;
}

TFolderLock::~TFolderLock() {
  if (fd_ < 0) return;
  // Alone in the folder: nobody needs the lock file any more, unless it records a file
  // to settle.
  if (LockRetryingSignals(fd_, LOCK_EX | LOCK_NB) == 0 &&
      StillThere(fd_, folder_ + kFolderLockName) &&
      SettleRecords(TFinishedFiles::kKeep).kept.empty())
    ::unlink((folder_ + kFolderLockName).c_str());
  ::close(fd_);
}

}  // namespace kestrel::jobs
