// Run-time loader of the media libraries (FFmpeg and SDL2).
//
// The libraries are opened with dlopen, first from the folder LibraryPath() when it holds
// the file (the folder's copies of its dependencies are mapped before it), else through
// the system search, and every entry point the project calls is
// bound by name into the tables of medialib/av.h and medialib/sdl.h, all or nothing.
// The state is process-wide and guarded by one lock, so a library may be loaded ahead on
// another thread (TLibraryPreload) while the main thread goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrel {

// Library indexes. Sets are loaded dependencies first: avutil, swresample, swscale,
// avcodec, avformat, avfilter, avdevice, SDL.
enum TLibraryIndex : int {
  liAVCodec = 0,
  liAVDevice = 1,
  liAVFilter = 2,
  liAVFormat = 3,
  liAVUtil = 4,
  liSwScale = 5,
  liSwResample = 6,
  liSDL = 7,
};
constexpr int kLibraryCount = 8;

// A set of libraries, bit i = library i.
using TLibrarySet = std::uint8_t;
constexpr TLibrarySet LibBit(TLibraryIndex i) {
  return static_cast<TLibrarySet>(1u << i);
}

constexpr TLibrarySet kEngineLibs = LibBit(liAVCodec) | LibBit(liAVFilter) | LibBit(liAVFormat) |
                                    LibBit(liAVUtil) | LibBit(liSwScale) | LibBit(liSwResample);
constexpr TLibrarySet kPlayerLibs = kEngineLibs | LibBit(liSDL);
constexpr TLibrarySet kProbeLibs =
    LibBit(liAVCodec) | LibBit(liAVFormat) | LibBit(liAVUtil) | LibBit(liSwScale);

// The largest single allocation the media libraries may make (a picture of 8K at 16 bits
// a channel with alpha takes 283 MB).
inline constexpr std::size_t kMaxLibraryAllocation = std::size_t{512} << 20;

// Folder tried first for later loads; empty means the system search only.
void SetLibraryPath(const std::string& folder);
std::string LibraryPath();

// Text of the last failure ("Load library %s error: %s", "Load function %s@%s error: %s").
std::string LastError();

// The file name (soname) of library i that the build's headers belong to,
// e.g. "libavcodec.so.59", "libSDL2-2.0.so.0".
std::string LibraryFileName(int i);

bool LoadLib(int i);
void UnloadLib(int i);
bool LoadLibs(TLibrarySet set);
void UnloadLibs(TLibrarySet set);
// Without waiting for a load under way elsewhere.
bool IsLibLoaded(int i);
bool LibsLoaded(TLibrarySet set);

// Loads the libraries of a set on a thread of its own, in load order, while its creator
// does other work; a LoadLibs of the creator waits for a library being loaded and takes
// those already there. Mapping the media libraries and their dependencies costs about a
// tenth of a second, as long as a short conversion's own start. A failure is not reported
// here: the creator's own LoadLibs meets it again and says why. The destructor waits for
// the thread. Set the library path before creating one.
class TLibraryPreload {
 public:
  explicit TLibraryPreload(TLibrarySet set);
  ~TLibraryPreload();
  TLibraryPreload(const TLibraryPreload&) = delete;
  TLibraryPreload& operator=(const TLibraryPreload&) = delete;

 private:
  std::thread thread_;
};

// Whether binding avutil installs the log capture (medialib/media_logger.h) as the
// libraries' log callback; true unless switched off before loading. Unloading avutil
// gives it back its own callback.
void SetInstallLogHook(bool install);
bool InstallLogHook();

// Called each time library i becomes bound, after its registration steps (not when a
// later set finds it loaded already). Set by the modules that own such steps; may be empty.
void SetAfterBindHook(int i, std::function<void()> hook);

// The process-wide lock held around every codec open and close and every
// stream-information analysis, by engine, probe and player alike.
std::mutex& CodecLock();

}  // namespace kestrel
