#include "medialib/library_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "medialib/av.h"
#include "medialib/media_logger.h"
#include "medialib/sdl.h"

// The entry-point tables, null until bound.
namespace av {
#define KESTREL_SYMBOL(name) decltype(&::name) name = nullptr;
#include "medialib/symbols/avcodec.inc"
#include "medialib/symbols/avdevice.inc"
#include "medialib/symbols/avfilter.inc"
#include "medialib/symbols/avformat.inc"
#include "medialib/symbols/avutil.inc"
#include "medialib/symbols/swresample.inc"
#include "medialib/symbols/swscale.inc"
#undef KESTREL_SYMBOL
}  // namespace av

namespace sdl {
#define KESTREL_SYMBOL(name) decltype(&::name) name = nullptr;
#include "medialib/symbols/sdl2.inc"
#undef KESTREL_SYMBOL
}  // namespace sdl

namespace kestrel {
namespace {

std::string Format(const char* pattern, const std::string& a, const std::string& b,
                   const std::string& c = {}) {
  std::string out;
  int arg = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg == 0 ? a : arg == 1 ? b : c;
      ++arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string DlError() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// Resolves one entry point; throws with the loader's text when it is missing.
template <typename Fn>
void Resolve(void* module, const char* name, const std::string& file, Fn& slot) {
  dlerror();
  void* address = dlsym(module, name);
  if (!address) {
    throw std::runtime_error(Format("Load function %s@%s error: %s", name, file, DlError()));
  }
  slot = reinterpret_cast<Fn>(address);
}

void BindAvcodec(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, av::name);
#include "medialib/symbols/avcodec.inc"
#undef KESTREL_SYMBOL
}
void UnbindAvcodec() {
#define KESTREL_SYMBOL(name) av::name = nullptr;
#include "medialib/symbols/avcodec.inc"
#undef KESTREL_SYMBOL
}

void BindAvdevice(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, av::name);
#include "medialib/symbols/avdevice.inc"
#undef KESTREL_SYMBOL
}
void UnbindAvdevice() {
#define KESTREL_SYMBOL(name) av::name = nullptr;
#include "medialib/symbols/avdevice.inc"
#undef KESTREL_SYMBOL
}

void BindAvfilter(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, av::name);
#include "medialib/symbols/avfilter.inc"
#undef KESTREL_SYMBOL
}
void UnbindAvfilter() {
#define KESTREL_SYMBOL(name) av::name = nullptr;
#include "medialib/symbols/avfilter.inc"
#undef KESTREL_SYMBOL
}

void BindAvformat(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, av::name);
#include "medialib/symbols/avformat.inc"
#undef KESTREL_SYMBOL
}
void UnbindAvformat() {
#define KESTREL_SYMBOL(name) av::name = nullptr;
#include "medialib/symbols/avformat.inc"
#undef KESTREL_SYMBOL
}

void BindAvutil(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, av::name);
#include "medialib/symbols/avutil.inc"
#undef KESTREL_SYMBOL
}
void UnbindAvutil() {
#define KESTREL_SYMBOL(name) av::name = nullptr;
#include "medialib/symbols/avutil.inc"
#undef KESTREL_SYMBOL
}

void BindSwscale(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, av::name);
#include "medialib/symbols/swscale.inc"
#undef KESTREL_SYMBOL
}
void UnbindSwscale() {
#define KESTREL_SYMBOL(name) av::name = nullptr;
#include "medialib/symbols/swscale.inc"
#undef KESTREL_SYMBOL
}

void BindSwresample(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, av::name);
#include "medialib/symbols/swresample.inc"
#undef KESTREL_SYMBOL
}
void UnbindSwresample() {
#define KESTREL_SYMBOL(name) av::name = nullptr;
#include "medialib/symbols/swresample.inc"
#undef KESTREL_SYMBOL
}

void BindSdl(void* module, const std::string& file) {
#define KESTREL_SYMBOL(name) Resolve(module, #name, file, sdl::name);
#include "medialib/symbols/sdl2.inc"
#undef KESTREL_SYMBOL
}
void UnbindSdl() {
#define KESTREL_SYMBOL(name) sdl::name = nullptr;
#include "medialib/symbols/sdl2.inc"
#undef KESTREL_SYMBOL
}

void RegisterDevices() {
  av::avdevice_register_all();
}
// Formats and protocols register themselves; the network layer still needs its set-up.
void RegisterNetwork() {
  av::avformat_network_init();
}
void UnregisterNetwork() {
  av::avformat_network_deinit();
}
void InstallLogCaptureWhenAsked();
// A damaged header can ask the libraries for gigabytes in one piece (a 1 kB file has made
// a demuxer take 1.9 GB and five seconds before failing): no single allocation may pass
// kMaxLibraryAllocation, so such a file fails at once.
void SetUpAvutil() {
  av::av_max_alloc(kMaxLibraryAllocation);
  InstallLogCaptureWhenAsked();
}
// A library that stays mapped keeps its log callback: give it back its own on unloading.
void RestoreLibraryLogging() {
  av::av_log_set_callback(av::av_log_default_callback);
}

struct LibraryItem {
  const char* base_name;
  int version;  // soname version, -1 for none
  void (*bind)(void* module, const std::string& file);
  void (*unbind)();
  void (*registration)();    // run after binding, may be null
  void (*unregistration)();  // undoes it before unbinding, may be null
};

// SDL2's soname is libSDL2-2.0.so.0: its base name carries the "-2.0".
const std::array<LibraryItem, kLibraryCount> kLibraries = {{
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, BindAvcodec, UnbindAvcodec, nullptr, nullptr},
    {"avdevice", LIBAVDEVICE_VERSION_MAJOR, BindAvdevice, UnbindAvdevice, RegisterDevices, nullptr},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR, BindAvfilter, UnbindAvfilter, nullptr, nullptr},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, BindAvformat, UnbindAvformat, RegisterNetwork,
     UnregisterNetwork},
    {"avutil", LIBAVUTIL_VERSION_MAJOR, BindAvutil, UnbindAvutil, SetUpAvutil,
     RestoreLibraryLogging},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, BindSwscale, UnbindSwscale, nullptr, nullptr},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, BindSwresample, UnbindSwresample, nullptr, nullptr},
    {"SDL2-2.0", 0, BindSdl, UnbindSdl, nullptr, nullptr},
}};

// Dependencies before their users: a library opened by its full path finds the libraries
// it needs by their sonames, and takes the copies already mapped. Opened the other way
// round, it would pull the system's copies in beside the folder's (two libavutil, each with
// its own log callback and allocator state).
constexpr std::array<TLibraryIndex, kLibraryCount> kLoadOrder = {
    liAVUtil, liSwResample, liSwScale, liAVCodec, liAVFormat, liAVFilter, liAVDevice, liSDL};

// The media libraries each one needs (directly or through another), in load order.
std::vector<TLibraryIndex> DependenciesOf(int i) {
  switch (i) {
    case liSwResample:
    case liSwScale:
      return {liAVUtil};
    case liAVCodec:
      return {liAVUtil, liSwResample};
    case liAVFormat:
      return {liAVUtil, liSwResample, liAVCodec};
    case liAVFilter:
      return {liAVUtil, liSwResample, liSwScale, liAVCodec, liAVFormat};
    case liAVDevice:
      return {liAVUtil, liSwResample, liSwScale, liAVCodec, liAVFormat, liAVFilter};
    default:
      return {};
  }
}

struct LibraryStatus {
  std::string location;  // what was opened: a folder's file or the soname
  void* module = nullptr;
  bool bound = false;
  // module && bound, readable without the lock: set once the library's registration and
  // after-bind steps ran, cleared before it is unbound.
  std::atomic<bool> ready{false};
};

struct LoaderState {
  std::string library_path;
  std::string last_error;
  std::array<LibraryStatus, kLibraryCount> status;
  std::array<std::function<void()>, kLibraryCount> after_bind;
  bool install_log_hook = true;
};

LoaderState& State() {
  static LoaderState state;
  return state;
}

// Held around every change of the loader's state. Recursive: a set loads and, on a
// failure, unloads its members one by one under the hold it already has.
std::recursive_mutex& LoaderLock() {
  static std::recursive_mutex lock;
  return lock;
}

using TLoaderGuard = std::lock_guard<std::recursive_mutex>;

// The libraries a preload has yet to load. A caller needing one of them waits for it here
// rather than on the loader's lock, which the preload takes again at once for the next one.
struct PreloadQueue {
  std::mutex mutex;
  std::condition_variable changed;
  TLibrarySet pending = 0;  // guarded by mutex
};

PreloadQueue& Preloading() {
  static PreloadQueue queue;
  return queue;
}

void WaitForPreload(TLibrarySet set) {
  PreloadQueue& queue = Preloading();
  std::unique_lock<std::mutex> lock(queue.mutex);
  queue.changed.wait(lock, [&] { return (queue.pending & set) == 0; });
}

void MarkPreloaded(TLibrarySet done) {
  PreloadQueue& queue = Preloading();
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.pending = static_cast<TLibrarySet>(queue.pending & ~done);
  }
  queue.changed.notify_all();
}

void InstallLogCaptureWhenAsked() {
  if (State().install_log_hook) InstallLogCapture();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder's copy of a library when the folder holds it, else its soname for the
// system search.
std::string LibraryLocation(const std::string& folder, const std::string& file) {
  return !folder.empty() && IsRegularFile(folder + file) ? folder + file : file;
}

// RTLD_LOCAL keeps a fake or private copy from leaking its symbols into later lookups.
void* OpenLibraryFile(const std::string& location) {
  return dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Maps the folder's copies of the libraries `i` needs, before `i` is opened, so that its
// dependencies resolve to them rather than to the system's. They stay mapped, like every
// media library that was bound (see PinLibrary). False with the load-library text when a
// copy cannot be opened.
bool MapFolderDependencies(int i, const std::string& folder, std::string& error) {
  if (folder.empty()) return true;
  for (TLibraryIndex dependency : DependenciesOf(i)) {
    if (State().status[dependency].module) continue;  // bound already, from wherever
    const std::string location = folder + LibraryFileName(dependency);
    if (!IsRegularFile(location)) continue;
    void* handle = dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      error = Format("Load library %s error: %s", location, DlError());
      return false;
    }
    dlclose(handle);
  }
  return true;
}

// A library that bound stays mapped after its handle is freed: the media libraries and
// the codec and network libraries they pull in are not built to be unmapped (their
// process-wide allocations and thread-exit hooks would point into freed code). A library
// that failed to bind is not pinned and goes away with its handle.
void PinLibrary(const std::string& location) {
  if (void* pin = dlopen(location.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pin);
}

[[maybe_unused]] bool ValidIndex(int i) {
  return i >= 0 && i < kLibraryCount;
}

}  // namespace

void SetLibraryPath(const std::string& folder) {
  TLoaderGuard guard(LoaderLock());
  State().library_path = folder;
}
std::string LibraryPath() {
  TLoaderGuard guard(LoaderLock());
  return State().library_path;
}

std::string LastError() {
  TLoaderGuard guard(LoaderLock());
  return State().last_error;
}

std::string LibraryFileName(int i) {
  assert(ValidIndex(i));
  const LibraryItem& item = kLibraries[i];
  std::string name = "lib";
  name.append(item.base_name).append(".so");
  if (item.version >= 0) name.append(".").append(std::to_string(item.version));
  return name;
}

namespace {

bool LoadOne(int i) {
  TLoaderGuard guard(LoaderLock());
  LoaderState& state = State();
  LibraryStatus& status = state.status[i];
  const std::string file = LibraryFileName(i);
  if (!status.module) {
    std::string folder = state.library_path;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    status.location = LibraryLocation(folder, file);
    if (!MapFolderDependencies(i, folder, state.last_error)) return false;
    status.module = OpenLibraryFile(status.location);
    if (!status.module) {
      state.last_error = Format("Load library %s error: %s", status.location, DlError());
      return false;
    }
  }
  if (status.bound) return true;  // a set overlapping an earlier one: nothing to do
  try {
    kLibraries[i].bind(status.module, file);
    if (kLibraries[i].registration) kLibraries[i].registration();
    status.bound = true;
    PinLibrary(status.location);
  } catch (const std::exception& e) {
    state.last_error = e.what();
  }
  if (!status.bound) {
    UnloadLib(i);
    return false;
  }
  if (state.after_bind[i]) state.after_bind[i]();
  status.ready.store(true, std::memory_order_release);
  return true;
}

}  // namespace

bool LoadLib(int i) {
  assert(ValidIndex(i));
  WaitForPreload(LibBit(static_cast<TLibraryIndex>(i)));
  return IsLibLoaded(i) || LoadOne(i);
}

void UnloadLib(int i) {
  assert(ValidIndex(i));
  TLoaderGuard guard(LoaderLock());
  LibraryStatus& status = State().status[i];
  status.ready.store(false, std::memory_order_release);
  if (status.bound && kLibraries[i].unregistration) kLibraries[i].unregistration();
  // The unbind step runs even for a half-bound table so no stale pointer survives.
  kLibraries[i].unbind();
  status.bound = false;
  if (status.module) {
    dlclose(status.module);
    status.module = nullptr;
  }
}

bool LoadLibs(TLibrarySet set) {
  assert(set != 0);
  WaitForPreload(set);
  if (LibsLoaded(set)) return true;  // without the lock a preload holds for a later library
  TLoaderGuard guard(LoaderLock());
  for (TLibraryIndex i : kLoadOrder) {
    if ((set & LibBit(i)) && !LoadOne(i)) {
      UnloadLibs(set);
      return false;
    }
  }
  return true;
}

void UnloadLibs(TLibrarySet set) {
  assert(set != 0);
  TLoaderGuard guard(LoaderLock());
  for (int i = 0; i < kLibraryCount; ++i) {
    if (set & (1u << i)) UnloadLib(i);
  }
}

bool IsLibLoaded(int i) {
  assert(ValidIndex(i));
  return State().status[i].ready.load(std::memory_order_acquire);
}

bool LibsLoaded(TLibrarySet set) {
  assert(set != 0);
  for (int i = 0; i < kLibraryCount; ++i) {
    if ((set & (1u << i)) && !IsLibLoaded(i)) return false;
  }
  return true;
}

TLibraryPreload::TLibraryPreload(TLibrarySet set) {
  {
    std::lock_guard<std::mutex> lock(Preloading().mutex);
    Preloading().pending |= set;
  }
  thread_ = std::thread([set] {
    // Each library is released to its waiters as soon as it is there. After a failure the
    // rest are released unloaded: their callers' own loads meet the failure and report it.
    for (TLibraryIndex i : kLoadOrder) {
      if (!(set & LibBit(i))) continue;
      if (!LoadOne(i)) break;
      MarkPreloaded(LibBit(i));
    }
    MarkPreloaded(set);
  });
}

TLibraryPreload::~TLibraryPreload() {
  thread_.join();
}

void SetInstallLogHook(bool install) {
  TLoaderGuard guard(LoaderLock());
  State().install_log_hook = install;
}
bool InstallLogHook() {
  TLoaderGuard guard(LoaderLock());
  return State().install_log_hook;
}

void SetAfterBindHook(int i, std::function<void()> hook) {
  assert(ValidIndex(i));
  TLoaderGuard guard(LoaderLock());
  State().after_bind[i] = std::move(hook);
}

std::mutex& CodecLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace kestrel
