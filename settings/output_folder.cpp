/*
 * Checks folders the program writes into. CheckOutputFolder reads a stored folder, creates it and,
 * on failure, switches to the default folder and stores that; CheckTypedFolder judges typed text
 * without creating anything.
 */
#include "settings/output_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/locations.h"
#include "settings/settings_keys.h"

namespace kestrel::settings {

namespace {

// Empty when `folder` is (now) a folder; otherwise why not.
std::string MakeFolder(const std::string& folder) {
  if (folder.empty()) return "no folder given";
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return {};
  std::filesystem::create_directories(folder, ec);
  std::error_code ignored;
  // Rechecked with a separate error code so ec still holds the creation error; no error but no
  // folder means something else holds the name.
  if (std::filesystem::is_directory(folder, ignored)) return {};
  return ec ? ec.message() : "a file of that name is in the way";
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string WithHome(const std::string& path) {
  // Only "~" or "~/..." is expanded: "~/Videos" with HOME=/home/a gives "/home/a/Videos";
  // "~bob/x", or any ~ path with HOME unset, stays as it is and then fails the full path check.
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + path.substr(1) : path;
}

// Why files cannot be made in the existing folder `folder`; empty when they can.
std::string WriteProblem(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return folder.string() + " is not a folder";
  // Making an entry in a folder needs both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "files cannot be written in " + folder.string();
  return {};
}

}  // namespace

TypedFolder CheckTypedFolder(std::string_view typed) {
  TypedFolder result;
  const std::string path = WithHome(Trimmed(typed));
  if (path.empty()) {
    result.error = "no folder is given";
    return result;
  }
  if (path[0] != '/') {
    result.error = "it is not a full path (it must start with / or ~)";
    return result;
  }
  if (path.find('\0') != std::string::npos) {
    result.error = "it holds a character no path may have";
    return result;
  }
  // Example: "/a/b/../c/" normalizes to "/a/c/" and loses its final slash below; "/" stays "/".
  std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
  std::string folder_text = folder.string();
  if (folder_text.size() > 1 && folder_text.back() == '/') folder_text.pop_back();
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(folder, ec);
  if (std::filesystem::exists(status)) {
    result.error = WriteProblem(folder);
  } else {
    // The nearest parent that is there must let the missing folders be made.
    std::filesystem::path parent = folder.parent_path();
    // Example: for "/a/b/c" where only "/a" exists, the walk stops at "/a"; it never climbs above
    // the root.
    while (!parent.empty() && !std::filesystem::exists(parent, ec) && parent != parent.root_path())
      parent = parent.parent_path();
    result.error = WriteProblem(parent);
  }
  if (result.ok()) result.folder = folder_text;
  return result;
}

std::string CannotCreateFolderWarning(std::string_view folder) {
  return "Cannot create output directory:" + std::string(folder) +
         ".It will create default directory " + DefaultOutputFolder() + "!";
}

FolderCheck CheckOutputFolder(IniFile& settings, std::string_view key) {
  FolderCheck check;
  check.folder = settings.ReadString(kSettingsSection, key, DefaultOutputFolder());
  // A stored folder that exists or can be made is used without any warning; a missing key gives
  // the default folder.
  if (MakeFolder(check.folder).empty()) return check;

  check.warning = CannotCreateFolderWarning(check.folder);
  check.fell_back = true;
  check.folder = DefaultOutputFolder();
  if (const std::string why = MakeFolder(check.folder); !why.empty()) {
    check.error = "Cannot create " + check.folder + ": " + why;
  } else if (!settings.WriteString(kSettingsSection, key, check.folder)) {
    check.error = settings.LastErrMsg();
  }
  return check;
}

}  // namespace kestrel::settings
