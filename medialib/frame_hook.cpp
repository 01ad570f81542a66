#include "medialib/frame_hook.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <mutex>
#include <new>
#include <utility>

#include "medialib/av.h"
#include "medialib/library_loader.h"

namespace kestrel {
namespace {

void LogHookError(const std::string& text) {
  if (IsLibLoaded(liAVUtil) && av::av_log) av::av_log(nullptr, AV_LOG_ERROR, "%s\n", text.c_str());
}

// A plug-in is a regular file named by its absolute path: a bare name would be looked for
// on the system's library path (and load a library of the system), and a FIFO would block
// the loader until something wrote to it. The file is checked through a descriptor opened
// without waiting, then loaded by its path. Null with the reason in `error`.
void* LoadRegularFile(const std::string& path, std::string& error) {
  if (path.empty() || path.front() != '/') {
    error = "'" + path +
            "' is not an absolute path (a plug-in is named by its full path, "
            "starting with /)";
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  const int stat_errno = errno;
  ::close(fd);
  if (!stated) {
    error = path + ": " + std::strerror(stat_errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file") +
            ", not a plug-in";
    return nullptr;
  }
  // RTLD_LOCAL: a plug-in's symbols never stand in for another's or the program's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : "cannot load " + path;
  }
  return handle;
}

// The modules loaded so far, by their path as given. Linux file names are case-sensitive,
// so two spellings are two files; dlopen itself shares a file reached by two paths.
class ModuleCache {
 public:
  // The module's handle, loading it on first use; null (with the reason in `error`) when
  // it cannot be loaded.
  void* Get(const std::string& path, std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [known, handle] : modules_)
      if (known == path) return handle;
    void* handle = LoadRegularFile(path, error);
    if (handle) modules_.emplace_back(path, handle);
    return handle;
  }

  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return modules_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, void*>> modules_;  // guarded by mutex_
};

// Never destroyed: a module must stay loaded while any hook may still call into it.
ModuleCache& Modules() {
  static auto* cache = new ModuleCache;
  return *cache;
}

template <class Function>
Function Resolve(void* module, const char* name) {
  return reinterpret_cast<Function>(dlsym(module, name));
}

}  // namespace

TFrameHookList::~TFrameHookList() {
  ReleaseFrameHooks(*this);
}

int AddFrameHook(TFrameHookList& list, const std::vector<std::string>& args, std::string* reason) {
  std::string ignored;
  std::string& why = reason ? *reason : ignored;
  why.clear();
  if (args.empty()) {
    why = "no plug-in was named";
    return kHookNotFound;
  }
  const std::string& path = args[0];
  void* module = Modules().Get(path, why);
  if (!module) {
    LogHookError(why);
    return kHookLoadFailed;
  }

  std::unique_ptr<TFrameHookEntry> entry;
  try {
    entry = std::make_unique<TFrameHookEntry>();
    entry->args = args;
    for (std::string& arg : entry->args) entry->argv.push_back(arg.data());
    entry->argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
    return kHookOutOfMemory;
  }
  entry->configure = Resolve<KestrelHookConfigure>(module, "Configure");
  entry->process = Resolve<KestrelHookProcess>(module, "Process");
  entry->release = Resolve<KestrelHookRelease>(module, "Release");

  const bool has_arguments = args.size() > 1;
  if (!entry->process) {
    why = "Failed to find Process entrypoint in " + path;
    LogHookError(why);
    return kHookNotFound;
  }
  if (!entry->configure && has_arguments) {
    why = "Failed to find Configure entrypoint in " + path;
    LogHookError(why);
    return kHookNotFound;
  }
  if (entry->configure &&
      entry->configure(&entry->context, static_cast<int>(args.size()), entry->argv.data()) != 0) {
    why = "Failed to Configure " + path;
    LogHookError(why);
    return kHookConfigureFailed;
  }
  try {
    list.entries_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    why = "out of memory";
    return kHookOutOfMemory;
  }
  return 0;
}

void ProcessFrameHooks(const TFrameHookList& list, KestrelHookPicture* picture, int pixel_format,
                       int width, int height, std::int64_t pts) {
  for (const auto& entry : list.entries_)
    entry->process(entry->context, picture, pixel_format, width, height, pts);
}

void ReleaseFrameHooks(TFrameHookList& list) {
  for (const auto& entry : list.entries_)
    if (entry->release) entry->release(entry->context);
  list.entries_.clear();
}

std::size_t LoadedHookModuleCount() {
  return Modules().Count();
}

}  // namespace kestrel
