// Frame-hook plug-ins (medialib/frame_hook_plugin.h): shared objects named on the engine's
// "vhook" option, loaded with dlopen by absolute path. Each module is loaded once per process and
// shared by every hook that names it; it stays loaded until the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "medialib/frame_hook_plugin.h"

namespace kestrel {

// Results of AddFrameHook.
inline constexpr int kHookLoadFailed = -1;        // the module cannot be loaded
inline constexpr int kHookNotFound = -2;          // no arguments, or a missing entry point
inline constexpr int kHookOutOfMemory = -12;      // the entry cannot be allocated
inline constexpr int kHookConfigureFailed = -22;  // Configure refused its arguments

// One loaded hook: its entry points, the context Configure filled, and the arguments it
// was given (kept for as long as the hook, since a plug-in may keep pointers into them).
struct TFrameHookEntry {
  KestrelHookConfigure configure = nullptr;
  KestrelHookProcess process = nullptr;
  KestrelHookRelease release = nullptr;
  void* context = nullptr;
  std::vector<std::string> args;
  std::vector<char*> argv;  // into args, null-terminated
};

// The hooks of one conversion, in the order they were added. Released when destroyed.
class TFrameHookList {
 public:
  TFrameHookList() = default;
  ~TFrameHookList();
  TFrameHookList(const TFrameHookList&) = delete;
  TFrameHookList& operator=(const TFrameHookList&) = delete;

  bool Empty() const { return entries_.empty(); }
  std::size_t Count() const { return entries_.size(); }

 private:
  friend int AddFrameHook(TFrameHookList&, const std::vector<std::string>&, std::string*);
  friend void ProcessFrameHooks(const TFrameHookList&, KestrelHookPicture*, int, int, int,
                                std::int64_t);
  friend void ReleaseFrameHooks(TFrameHookList&);
  std::vector<std::unique_ptr<TFrameHookEntry>> entries_;
};

// args[0] is the module's absolute path (a regular file), the others go to the plug-in's
// Configure. 0 when the hook was appended to the list, else one of the results above with
// the reason in `reason` (also logged through the libraries' log at error level).
//
// A plug-in runs inside the program: one that crashes ends the conversion and the
// program with it.
int AddFrameHook(TFrameHookList& list, const std::vector<std::string>& args,
                 std::string* reason = nullptr);
// Calls every hook's Process in list order.
void ProcessFrameHooks(const TFrameHookList& list, KestrelHookPicture* picture, int pixel_format,
                       int width, int height, std::int64_t pts);
// Calls every hook's Release (when it has one) and empties the list.
void ReleaseFrameHooks(TFrameHookList& list);

// How many distinct modules the process has loaded as hooks.
std::size_t LoadedHookModuleCount();

}  // namespace kestrel
