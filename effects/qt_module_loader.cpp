#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "effects/qt_module.h"

namespace kestrel {
namespace {

// Beside the running program first (the build folder, a portable copy), then the
// installation's module folder relative to the program, then where the build put it (a
// program copied elsewhere, as some tests do).
std::vector<std::string> Candidates() {
  std::vector<std::string> paths;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path folder = self.parent_path();
    paths.push_back((folder / kQtEffectsModuleFile).string());
    paths.push_back(
        (folder / KESTREL_PKGLIB_FROM_BIN / kQtEffectsModuleFile).lexically_normal().string());
  }
#ifdef KESTREL_EFFECTS_QT_MODULE_PATH
  paths.push_back(KESTREL_EFFECTS_QT_MODULE_PATH);
#endif
  return paths;
}

const TQtEffectsModule* Load(std::string* error) {
  std::string reasons;
  for (const std::string& path : Candidates()) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* text = ::dlerror();
      reasons += std::string("; ") + (text ? text : path);
      continue;
    }
    using TEntry = const TQtEffectsModule* (*)();
    auto entry = reinterpret_cast<TEntry>(::dlsym(handle, kQtEffectsModuleEntry));
    const TQtEffectsModule* module = entry ? entry() : nullptr;
    if (module && module->version == kQtEffectsModuleVersion) return module;  // stays loaded
    reasons += "; " + path + " is not a matching module";
    ::dlclose(handle);
  }
  *error = std::string("Cannot load the text and image mark module ") + kQtEffectsModuleFile +
           (reasons.empty() ? ": not found" : ": " + reasons.substr(2));
  return nullptr;
}

const TQtEffectsModule& LoadOrRaise() {
  std::string error;
  const TQtEffectsModule* module = Load(&error);
  if (!module) throw TEffectsError(error);
  return *module;
}

}  // namespace

// A load that raised leaves the static unset, so the next call tries again.
const TQtEffectsModule& QtEffectsModule() {
  static const TQtEffectsModule& module = LoadOrRaise();
  return module;
}

}  // namespace kestrel
