/*
 * Works out the folders and file paths the program uses, starting from the executable's folder,
 * the home folder and the XDG variables. InstalledAt tells an installed program from a portable
 * copy by where the catalogue lies, which decides both the settings file and the catalogue search.
 */
#include "settings/locations.h"

#include "settings/ini_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kestrel::settings {

namespace {

std::string WithSlash(std::string folder) {
  // Example: "/opt/k" becomes "/opt/k/", and an empty folder becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as empty, the same as one set to nothing.
  return value ? value : "";
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The data folder of an installation whose programs are in `exe_dir` (../share/kestrel/).
std::string InstalledDataFolder(const std::string& exe_dir) {
  return WithSlash(WithSlash(exe_dir) + KESTREL_DATA_FROM_BIN);
}

// An installed program reads its catalogue from the data folder beside its own, a portable
// copy from beside itself. Root may write to any folder, so writability alone cannot tell
// them apart.
bool InstalledAt(const std::string& exe_dir) {
  const std::string name(kCatalogueFileName);
  // Example: a catalogue beside the executable makes it portable even when the data folder holds
  // one too.
  return !Exists(WithSlash(exe_dir) + name) && Exists(InstalledDataFolder(exe_dir) + name);
}

}  // namespace

std::string ExecutableDir() {
  std::error_code ec;
  // This link names the running executable; when it cannot be read, the working folder is used
  // instead.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return WithSlash(std::filesystem::current_path(ec).string());
  return WithSlash(exe.parent_path().string());
}

std::string HomeDir() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // A lookup error, such as a buffer too small for the entry, or no entry for the user, falls back
  // to "/".
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

std::string ConfigDir() {
  const std::string xdg = Env("XDG_CONFIG_HOME");
  // A relative value is ignored, as the XDG base directory rules say.
  if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg) + "kestrel/";
  return WithSlash(HomeDir()) + ".config/kestrel/";
}

std::string CacheDir() {
  const std::string xdg = Env("XDG_CACHE_HOME");
  if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg) + "kestrel/";
  return WithSlash(HomeDir()) + ".cache/kestrel/";
}

std::string StateDir() {
  const std::string xdg = Env("XDG_STATE_HOME");
  if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg) + "kestrel/";
  return WithSlash(HomeDir()) + ".local/state/kestrel/";
}

std::string SettingsFileFor(const std::string& exe_dir) {
  const std::string beside = WithSlash(exe_dir);
  // Portable copy: not an installation, and its folder is writable by this process.
  if (!InstalledAt(beside) && ::access(beside.c_str(), W_OK) == 0)
    return beside + std::string(kSettingsFileName);
  const std::string config = ConfigDir();
  std::error_code ec;
  // When this fails, the first write reports that the file cannot be written.
  std::filesystem::create_directories(config, ec);
  return config + std::string(kSettingsFileName);
}

std::string SettingsFilePath() {
  return SettingsFileFor(ExecutableDir());
}

std::vector<std::string> CatalogueFoldersFor(const std::string& exe_dir) {
  return {WithSlash(exe_dir), InstalledDataFolder(exe_dir), WithSlash(KESTREL_DATA_DIR)};
}

std::string CatalogueProblem(const std::string& catalogue_path, const std::string& exe_dir) {
  const IniFile catalogue(catalogue_path);
  if (!Exists(catalogue_path)) {
    std::string folders;
    const std::vector<std::string> looked = CatalogueFoldersFor(exe_dir);
    for (size_t i = 0; i < looked.size(); ++i)
      folders += (i == 0 ? "" : i + 1 == looked.size() ? " and " : ", ") + looked[i];
    return "The profile catalogue " + std::string(kCatalogueFileName) +
           " is missing: it was looked for in " + folders;
  }
  if (std::string problem = catalogue.ReadProblem(); !problem.empty())
    return "The profile catalogue " + catalogue_path + " cannot be used: " + problem;
  for (const std::string& section : catalogue.ReadSections())
    if (SameName(section.substr(0, 10), "formatInfo")) return {};
  return "The profile catalogue " + catalogue_path +
         " is damaged: it describes no profile (no [formatInfo...] section)";
}

std::string CatalogueFileFor(const std::string& exe_dir) {
  const std::vector<std::string> folders = CatalogueFoldersFor(exe_dir);
  for (const std::string& folder : folders) {
    const std::string path = folder + std::string(kCatalogueFileName);
    // lexically_normal removes "." and ".." steps without touching the disk, so the reported path
    // is plain.
    if (Exists(path)) return std::filesystem::path(path).lexically_normal().string();
  }
  // When no folder holds the catalogue, the path beside the executable is returned, not
  // normalized.
  return folders.front() + std::string(kCatalogueFileName);
}

std::string CatalogueFilePath() {
  return CatalogueFileFor(ExecutableDir());
}

std::string DefaultOutputFolder() {
  std::string home = HomeDir();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return (home == "/" ? "" : home) + "/videoconverter";
}

}  // namespace kestrel::settings
