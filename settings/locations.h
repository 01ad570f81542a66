// Where the program's files live. The settings file sits beside the executable when that
// folder is writable and is not an installation (a portable copy keeps everything in one
// place), otherwise in $XDG_CONFIG_HOME/kestrel/ (default ~/.config/kestrel/). The catalogue
// is read from beside the executable, else from the installed data folder; a program with a
// data folder beside its own and no catalogue beside itself is an installed one. Folders are
// returned with a trailing "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::settings {

inline constexpr std::string_view kSettingsFileName = "kestrelxboxvideoconverter.ini";
inline constexpr std::string_view kCatalogueFileName = "kestrelxboxformat.ini";

// The running executable's folder.
std::string ExecutableDir();

// The user's home folder ($HOME, else the password database).
std::string HomeDir();

// $XDG_CONFIG_HOME/kestrel/ when that variable holds an absolute path, else
// ~/.config/kestrel/.
std::string ConfigDir();

// $XDG_CACHE_HOME/kestrel/ when that variable holds an absolute path, else
// ~/.cache/kestrel/ (not created here).
std::string CacheDir();

// $XDG_STATE_HOME/kestrel/ when that variable holds an absolute path, else
// ~/.local/state/kestrel/ (not created here): what the program keeps between runs that is
// neither a setting nor a cache, such as the job list of a session that did not end.
std::string StateDir();

// The settings file for an executable in `exe_dir`; the configuration folder is created
// when it is the one chosen (so that the first write can create the file).
std::string SettingsFileFor(const std::string& exe_dir);
std::string SettingsFilePath();  // for the running executable

// The first existing of: `exe_dir`, the data folder relative to `exe_dir` (../share/kestrel/),
// the data folder of the installation; the one beside the executable when none holds it.
std::string CatalogueFileFor(const std::string& exe_dir);
std::string CatalogueFilePath();
// The folders CatalogueFileFor looks in, in its order.
std::vector<std::string> CatalogueFoldersFor(const std::string& exe_dir);

// Why the catalogue file cannot serve (missing, unreadable, or holding no profile
// section), saying where it was looked for; empty when it can.
std::string CatalogueProblem(const std::string& catalogue_path, const std::string& exe_dir);

// The default and fallback output (and snapshot) folder: ~/videoconverter, no trailing "/".
std::string DefaultOutputFolder();

}  // namespace kestrel::settings
