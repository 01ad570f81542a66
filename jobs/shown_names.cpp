#include "jobs/shown_names.h"

#include <filesystem>
#include <string_view>

namespace kestrel::jobs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The one entry of `folder` whose shown name is `part`; empty when none or several.
std::string EntryShownAs(const std::string& folder, const std::string& part,
                         const TShownName& shown) {
  std::string found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "/" : folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (shown(name) != part) continue;
    if (!found.empty()) return {};
    found = name;
  }
  return found;
}

}  // namespace

std::string FileBehindShownName(const std::string& path, const TShownName& shown) {
  if (path.empty() || path.front() != '/' || path.find(kReplacement) == std::string::npos ||
      Exists(path))
    return path;
  std::string found;  // the path so far, without a trailing slash ("" is the root)
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string next = found + "/" + part;
    if (part.find(kReplacement) != std::string::npos && !Exists(next)) {
      const std::string entry = EntryShownAs(found, part, shown);
      if (entry.empty()) return path;
      next = found + "/" + entry;
    }
    found = std::move(next);
  }
  return found;
}

}  // namespace kestrel::jobs
