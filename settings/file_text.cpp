#include "settings/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrel::settings {
namespace {

std::string TooLarge(long max_bytes) {
  if (max_bytes >= (1L << 20))
    return "it is larger than " + std::to_string(max_bytes >> 20) + " MB";
  return "it is larger than " + std::to_string(max_bytes) + " bytes";
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

ReadResult ReadWholeFile(const std::string& path, long max_bytes, std::string* text,
                         std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    *error = "Cannot read " + path + ": " + std::strerror(errno);
    return ReadResult::kFailed;
  }
  text->clear();
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = "it is a folder";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "it is not a regular file";
  } else if (st.st_size > max_bytes) {
    problem = TooLarge(max_bytes);
  }
  if (problem.empty()) text->reserve(static_cast<size_t>(st.st_size));
  char buffer[16384];
  while (problem.empty()) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = std::strerror(errno);
    if (n <= 0) break;
    text->append(buffer, static_cast<size_t>(n));
    // It grew while being read.
    if (text->size() > static_cast<size_t>(max_bytes)) problem = TooLarge(max_bytes);
  }
  ::close(fd);
  if (problem.empty()) return ReadResult::kRead;
  text->clear();
  *error = "Cannot read " + path + ": " + problem;
  return ReadResult::kFailed;
}

bool ReplaceFile(const std::string& target, std::string_view text, std::string* error) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path path(target);
  // Built step by step: one long concatenation trips a false -Wrestrict in GCC 12 at -O3.
  std::string temp_name = ".";
  temp_name += path.filename().string();
  temp_name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const std::filesystem::path temp = path.parent_path() / temp_name;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "Cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  // A replaced file keeps its permissions; a new one gets 0666 less the umask.
  struct stat old_stat {};
  bool ok = ::stat(target.c_str(), &old_stat) != 0 || ::fchmod(fd, old_stat.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, text) && ::fsync(fd) == 0;
  int saved_errno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    *error = "Cannot write " + target + ": " + std::strerror(saved_errno);
  }
  return ok;
}

}  // namespace kestrel::settings
