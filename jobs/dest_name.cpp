#include "jobs/dest_name.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "medialib/file_names.h"
#include "settings/output_folder.h"
#include "settings/settings_keys.h"

namespace kestrel::jobs {
namespace {

// Past this many taken names the folder is full of them: say so instead of counting on.
constexpr long long kMaxCandidates = 100000;
constexpr size_t kLongestTag = sizeof "_(new_100000)" - 1;

std::string BaseName(const std::string& source) {
  return std::filesystem::path(source).stem().string();
}

std::string AbsoluteFolder(const std::string& folder) {
  std::string absolute = LocalFilePath(folder);
  if (absolute.empty() || absolute.back() != '/') absolute += '/';
  return absolute;
}

// The output folder as the run uses it; empty `folder` with `error` set when there is none.
settings::FolderCheck OutputFolder(settings::IniFile& settings, TFolderUse use) {
  if (use == TFolderUse::kCreate)
    return settings::CheckOutputFolder(settings, settings::key::kOutPutDir);
  settings::FolderCheck check;
  check.folder = settings::ReadOutputDir(settings);
  return check;
}

}  // namespace

std::string TDestPattern::Candidate(long long n) const {
  if (n == 0) return folder + base + "_(new)" + suffix;
  return folder + base + "_(new_" + std::to_string(n) + ")" + suffix;
}

std::string PartialName(const std::string& destination) {
  const std::filesystem::path path(destination);
  return (path.parent_path() / (kPartialPrefix + path.filename().string())).string();
}

std::string KeptPartialName(const std::string& destination, long long n) {
  const std::filesystem::path path(destination);
  const std::string tag = n <= 1 ? " (partial)" : " (partial " + std::to_string(n) + ")";
  return (path.parent_path() / (path.stem().string() + tag + path.extension().string())).string();
}

bool IsPartialName(const std::string& file_name) {
  return file_name.rfind(kPartialPrefix, 0) == 0;
}

std::string CutUtf8(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the start of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string NameTaken(const std::string& path, bool& taken) {
  struct stat st {};
  taken = false;
  // A dangling link counts as taken: writing through it would create its target.
  if (::lstat(path.c_str(), &st) == 0) {
    taken = true;
    return {};
  }
  if (errno == ENOENT) return {};
  return std::strerror(errno);
}

std::string FirstFreeName(const TDestPattern& pattern, long long first,
                          const std::set<std::string>& reserved, std::string& error) {
  for (long long n = first; n < kMaxCandidates; ++n) {
    std::string candidate = pattern.Candidate(n);
    if (reserved.contains(candidate)) continue;
    bool taken = false;
    // Another run is writing to the name when its partial file is there.
    for (const std::string& name : {candidate, PartialName(candidate)}) {
      if (taken) break;
      if (std::string why = NameTaken(name, taken); !why.empty()) {
        error = "Cannot use the output folder " + pattern.folder + ": " + why;
        return {};
      }
    }
    if (!taken) return candidate;
  }
  error = "No free destination name for " + pattern.base + pattern.suffix + " in " + pattern.folder;
  return {};
}

TDestName MakeDestName(settings::IniFile& settings, const std::string& source,
                       const std::string& suffix, const std::set<std::string>& reserved,
                       TFolderUse use) {
  TDestName result;
  const settings::FolderCheck check = OutputFolder(settings, use);
  result.warning = check.warning;
  if (!check.ok()) {
    result.error = check.error;
    return result;
  }
  TDestPattern& pattern = result.pattern;
  pattern.folder = AbsoluteFolder(check.folder);
  pattern.suffix = suffix;
  if (suffix.size() + kLongestTag >= kMaxDestFileNameBytes) {
    result.error = "The extension " + suffix + " is too long for a file name";
    return result;
  }
  pattern.base = CutUtf8(BaseName(source), kMaxDestFileNameBytes - kLongestTag - suffix.size());
  std::error_code ec;
  if (use == TFolderUse::kLookOnly && !std::filesystem::is_directory(pattern.folder, ec)) {
    // A folder still to be made holds no name yet but those of the run's other jobs.
    long long n = 0;
    while (reserved.count(pattern.Candidate(n)) > 0) ++n;
    result.path = pattern.Candidate(n);
    return result;
  }
  result.path = FirstFreeName(pattern, 0, reserved, result.error);
  return result;
}

}  // namespace kestrel::jobs
