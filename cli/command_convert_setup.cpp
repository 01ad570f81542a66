/*
 * Prepares a convert run in three parts. ResolveProfile turns the --profile text (empty, digits or
 * a name) into a profile code and checks that code against the catalogue. SettingsCopy makes a
 * private temporary folder that holds a copy of the user's settings file, and PrepareOutputFolder
 * creates the output folder and proves a file can be made in it. Before SettingsCopy makes its own
 * folder, it removes copies left by earlier runs whose lock is no longer held. It then takes its
 * own lock and keeps it until the destructor has removed the folder.
 */
#include "cli/command_convert_setup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "jobs/profile_check.h"
#include "settings/profile_keys.h"
#include "settings/profile_table.h"
#include "settings/settings_keys.h"

namespace kestrel::cli {
namespace {

std::string Lower(std::string text) {
  // Only ASCII letters are folded, so the result does not depend on the locale.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

bool AllDigits(const std::string& text) {
  // Fewer than 9 digits keeps the value at most 99999999, so it always fits an int; a longer digit
  // string such as "1234567890" falls through to the name search and is reported as unknown.
  return !text.empty() && text.size() < 9 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int ResolveProfile(const std::string& text, const settings::IniFile& settings,
                   const settings::IniFile& catalogue, std::string& error) {
  int code = -1;
  if (text.empty()) {
    code = settings::ReadFormatCode(settings);
  } else if (AllDigits(text)) {
    errno = 0;
    const long number = std::strtol(text.c_str(), nullptr, 10);
    // With at most 8 digits strtol cannot overflow here; if the check ever failed, code would stay
    // -1 and the catalogue check below reports the user's text.
    if (errno == 0 && number <= std::numeric_limits<int>::max()) code = static_cast<int>(number);
  } else {
    for (const settings::ListedProfile& profile : settings::ListedProfiles())
      if (Lower(std::string(profile.name)) == Lower(text)) code = profile.code;
    if (code < 0) {
      error = "unknown profile '" + text + "'; 'kestrel-cli profiles' lists the profiles";
      return -1;
    }
  }
  // Every path is checked, including the settings' current profile, so a FormatCode that the
  // catalogue does not describe is reported rather than used.
  if (!jobs::ProfileInCatalogue(catalogue, code)) {
    const std::string where = "is not in the catalogue " + catalogue.FileName() +
                              "; 'kestrel-cli profiles' lists the profiles";
    if (text.empty())
      error = "the current profile, FormatCode " + std::to_string(code) + " of the settings file " +
              settings.FileName() + ", " + where + " (choose one with --profile)";
    else
      error = "profile " + (code < 0 ? text : std::to_string(code)) + " " + where;
    return -1;
  }
  return code;
}

namespace {

constexpr const char* kLockName = "lock";
// A folder without its lock may be one a starting run has just made.
constexpr auto kUnlockedFolderAge = std::chrono::minutes(10);

// Returns true while another process holds the folder's lock. Without a lock file, the folder
// counts as live when it changed less than ten minutes ago or its time cannot be read, because
// SettingsCopy creates the folder before its lock file.
bool LockedByALiveRun(const std::filesystem::path& folder) {
  const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(folder, ec);
    return ec || std::filesystem::file_time_type::clock::now() - written < kUnlockedFolderAge;
  }
  // A non-blocking exclusive flock fails while the owner keeps its descriptor open; when it
  // succeeds here, closing the descriptor releases it again at once.
  const bool live = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return live;
}

// The working copies of runs that were killed (their lock is free) are removed.
void RemoveDeadCopies(const std::filesystem::path& temp) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
    struct stat st {};
    // Only real directories (lstat does not follow symlinks) that carry the prefix and belong to
    // the current user are considered; everything else in the temporary folder is left alone.
    if (!entry.path().filename().string().starts_with(kSettingsCopyPrefix) ||
        ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (!LockedByALiveRun(entry.path())) std::filesystem::remove_all(entry.path(), ec);
  }
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  // O_EXCL makes this a new file rather than one already at that path, and mode 0600 makes it
  // readable only by its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write may be interrupted or partial, so the loop resumes after EINTR and continues from
    // the bytes already written until all are out or write fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A failing close also counts as failure, as does a short write.
  return ::close(fd) == 0 && done == text.size();
}

}  // namespace

SettingsCopy::SettingsCopy(const std::string& user_settings) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  // The sweep runs before this run's folder exists, so it never judges its own folder.
  if (!ec) RemoveDeadCopies(temp);
  std::string pattern = (temp / (std::string(kSettingsCopyPrefix) + "XXXXXX")).string();
  // mkdtemp replaces the XXXXXX with a unique name and creates the folder with owner-only access.
  if (ec || !mkdtemp(pattern.data())) {
    error_ = "cannot make a temporary folder: " + std::string(std::strerror(errno));
    return;
  }
  folder_ = pattern;
  lock_fd_ = ::open((folder_ + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A blocking lock on a file no other process has opened yet, held until the destructor closes
  // lock_fd_; if the open fails the folder has no lock, and other runs then spare it only for its
  // first ten minutes.
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
  const std::string copy = folder_ + "/" + std::filesystem::path(user_settings).filename().string();
  std::string text;
  // A read problem is only a warning: text stays empty, no copy is written, and file_ names a file
  // that does not exist.
  if (std::string problem = settings::ReadIniText(user_settings, text); !problem.empty())
    warning_ = problem + "; the defaults are used";
  if (!text.empty() && !WriteWholeFile(copy, text))
    error_ = "cannot copy the settings file " + user_settings + " to " + copy + ": " +
             std::strerror(errno);
  file_ = settings::IniFile(copy);
}

SettingsCopy::~SettingsCopy() {
  std::error_code ec;
  // The folder is removed while the lock is still held, so a sweeping run never finds this folder
  // existing with a free lock.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::string PrepareOutputFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.message();
  // Catches a path that already exists as something other than a folder.
  if (!std::filesystem::is_directory(folder, ec)) return "Not a directory";
  // Make (and remove) a file: access() would let root pass on a read-only file system.
  std::string probe = folder + "/.kestrel-write-test-XXXXXX";
  // mkstemp makes a uniquely named file, so the probe cannot collide with a user's file; an empty
  // return means the folder is usable.
  const int fd = mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return "";
}

}  // namespace kestrel::cli
