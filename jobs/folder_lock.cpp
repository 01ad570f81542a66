#include "jobs/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "jobs/dest_name.h"

namespace kestrel::jobs {
namespace {

// The descriptor still names the file at `path` (a leaving run may have removed it
// between our open and our lock).
bool StillThere(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int LockRetryingSignals(int fd, int operation) {
  int ret;
  do {
    ret = ::flock(fd, operation);
  } while (ret != 0 && errno == EINTR);
  return ret;
}

}  // namespace

std::string TFolderLock::Acquire(const std::string& folder) {
  folder_ = folder;
  const std::string path = folder + kFolderLockName;
  for (;;) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return "Cannot write in the output folder " + folder + ": " + std::strerror(errno);
    if (LockRetryingSignals(fd_, LOCK_EX | LOCK_NB) == 0) {
      if (!StillThere(fd_, path)) {
        ::close(fd_);
        continue;
      }
      RemoveLeftovers();
      LockRetryingSignals(fd_, LOCK_SH);
      return {};
    }
    if (errno != EWOULDBLOCK) return {};  // no locks here: keep the descriptor, skip clean-up
    if (LockRetryingSignals(fd_, LOCK_SH) == 0 && StillThere(fd_, path)) return {};
    ::close(fd_);
  }
}

void TFolderLock::RemoveLeftovers() const {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (IsPartialName(name)) ::unlink(entry.path().c_str());
  }
}

TFolderLock::~TFolderLock() {
  if (fd_ < 0) return;
  // Alone in the folder: nobody needs the lock file any more.
  if (LockRetryingSignals(fd_, LOCK_EX | LOCK_NB) == 0 &&
      StillThere(fd_, folder_ + kFolderLockName))
    ::unlink((folder_ + kFolderLockName).c_str());
  ::close(fd_);
}

}  // namespace kestrel::jobs
