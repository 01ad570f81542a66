/*
 * Captures the media libraries' log callback and the engine's own messages, and hands each line to
 * the handler of the one registered logger. Library output passes through LibraryLogCallback.
 * Error-level messages first go to the thread's scope tap or to a codec's tap. Messages within the
 * library level are then formatted, joined per thread into whole lines and delivered through the
 * current Core. Globals holds the single logger and its Core under a mutex, and each delivery
 * copies the Core's shared pointer. Engine messages filter on the Core's level and share Dispatch,
 * which delivers on the main thread or directly.
 */
#include "medialib/media_logger.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "medialib/av.h"
#include "medialib/main_thread.h"

namespace kestrel {

// State shared between a logger and the deliveries in flight; level and in_main_thread are
// atomics, so any thread reads them without a lock.
struct TMediaLogger::Core {
  const void* owner = nullptr;
  std::atomic<TLogLevel> level{llInfo};
  std::atomic<bool> in_main_thread{true};
  std::mutex handler_mutex;
  TLogEvent handler;  // guarded by handler_mutex
};

namespace {

struct LogLevelName {
  const char* name;
  int library_level;
};

constexpr LogLevelName kLogLevelNames[] = {
    {"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
    {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},
};

// The level that library output is filtered by, mirrored into avutil when it is bound; keeping it
// here lets the filter work and lets InstallLogCapture apply it later.
std::atomic<int> library_level{AV_LOG_INFO};

// The current logger's core; the shared pointer keeps it alive for a delivery that is
// under way while the logger is destroyed.
struct Globals {
  std::mutex mutex;
  TMediaLogger* logger = nullptr;            // guarded by mutex
  std::shared_ptr<TMediaLogger::Core> core;  // guarded by mutex
  std::mutex accessor_mutex;                 // serialises creation on demand
  std::unique_ptr<TMediaLogger> on_demand;   // guarded by accessor_mutex
};

Globals& GlobalState() {
  static Globals* globals = new Globals;  // outlives every thread that may still log
  return *globals;
}

std::shared_ptr<TMediaLogger::Core> CurrentCore() {
  Globals& globals = GlobalState();
  std::lock_guard<std::mutex> hold(globals.mutex);
  return globals.core;
}

// The handler is copied under its lock and called outside it, so a handler that logs again or
// calls SetOnLog does not block on handler_mutex, and a concurrent SetOnLog leaves the call under
// way unchanged.
void Dispatch(TMediaLogger::Core& core, const TLogInfo& info) {
  TLogEvent handler;
  {
    std::lock_guard<std::mutex> hold(core.handler_mutex);
    handler = core.handler;
  }
  if (!handler) return;
  if (core.in_main_thread) {
    CallInMainThread([&] { handler(info); });
  } else {
    handler(info);
  }
}

void DeliverLibraryLine(TMediaLogger::Core& core, std::uint32_t thread_id, TLogLevel level,
                        const std::string& line) {
  // Library lines name the logger itself as their sender.
  Dispatch(core, TLogInfo{core.owner, thread_id, level, line});
}

std::string ContextPrefix(void* context) {
  if (!context) return {};
  // Reads the context's first field as its AVClass pointer, the layout the libraries' logging
  // contexts begin with.
  const AVClass* av_class = *static_cast<const AVClass* const*>(context);
  if (!av_class) return {};
  const char* item_name = av_class->item_name ? av_class->item_name(context) : nullptr;
  char prefix[256];
  // The address is padded to two uppercase hex digits per pointer byte, sixteen on a 64-bit build.
  std::snprintf(prefix, sizeof prefix, "[%s @ %0*" PRIXPTR "]", item_name ? item_name : "NULL",
                static_cast<int>(sizeof(void*) * 2), reinterpret_cast<std::uintptr_t>(context));
  return prefix;
}

// Formats one library message into a bounded buffer: a longer message is cut. A cut
// message whose format ends its line still ends it, so the next message starts a new line.
std::string FormatLibraryMessage(const char* format, va_list args) {
  // One byte more than the limit, for vsnprintf's terminating NUL. args is copied because
  // LibraryLogCallback may format the same list twice, once for a tap and once for the log.
  char buffer[kLibraryMessageLimit + 1];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (length < 0) return {};
  // vsnprintf returns the untruncated length, so a 3000-character message gives length 3000 and
  // text keeps the first 2047 characters; the last of these becomes the line feed when the format
  // ends with one.
  std::string text(buffer, std::min<std::size_t>(length, kLibraryMessageLimit));
  const std::size_t format_length = std::strlen(format);
  if (static_cast<std::size_t>(length) > kLibraryMessageLimit && format_length > 0 &&
      format[format_length - 1] == '\n') {
    text.back() = '\n';
  }
  return text;
}

// Library text of this thread that does not end a line yet.
thread_local std::string pending_text;

// Appends a message to this thread's pending text and takes out the whole lines.
std::vector<std::string> TakeLines(const std::string& prefix, const std::string& text) {
  // The context prefix goes only at the start of a line; text that continues an unfinished line is
  // appended bare. Example: pending "ab" and text "c\nde" give the line "abc" and leave "de"
  // pending.
  if (pending_text.empty()) {
    pending_text = prefix + text;
  } else {
    pending_text += text;
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = pending_text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(pending_text.substr(start, end - start));
  }
  // Only the unterminated tail stays pending; with no line feed found, start is 0 and everything
  // stays.
  pending_text.erase(0, start);
  return lines;
}

// The tap of the calling thread's innermost TLibraryErrorScope, if any.
thread_local const TLibraryErrorTap* error_tap = nullptr;

// The tap a codec context carries (RouteCodecErrors), for messages of its own threads.
const TLibraryErrorTap* CodecTap(void* context) {
  if (!context || !av::avcodec_get_class) return nullptr;
  // Only a codec context's opaque field carries a tap, so any other context class is refused
  // before opaque is read; an unbound avcodec_get_class turns codec taps off.
  if (*static_cast<const AVClass* const*>(context) != av::avcodec_get_class()) return nullptr;
  return static_cast<const TLibraryErrorTap*>(static_cast<AVCodecContext*>(context)->opaque);
}

TLibraryPart PartOf(void* context) {
  if (!context) return TLibraryPart::kOther;
  const AVClass* av_class = *static_cast<const AVClass* const*>(context);
  if (!av_class) return TLibraryPart::kOther;
  // A per-object get_category callback overrides the class's static category.
  const AVClassCategory category =
      av_class->get_category ? av_class->get_category(context) : av_class->category;
  switch (category) {
    case AV_CLASS_CATEGORY_DEMUXER:
      return TLibraryPart::kDemuxer;
    case AV_CLASS_CATEGORY_MUXER:
      return TLibraryPart::kMuxer;
    case AV_CLASS_CATEGORY_DECODER:
      return TLibraryPart::kDecoder;
    case AV_CLASS_CATEGORY_ENCODER:
      return TLibraryPart::kEncoder;
    case AV_CLASS_CATEGORY_FILTER:
      return TLibraryPart::kFilter;
    default:
      return TLibraryPart::kOther;
  }
}

std::string ItemName(void* context) {
  if (!context) return {};
  const AVClass* av_class = *static_cast<const AVClass* const*>(context);
  const char* name = av_class && av_class->item_name ? av_class->item_name(context) : nullptr;
  return name ? name : "";
}

void TapError(const TLibraryErrorTap& tap, void* context, const char* format, va_list args) {
  std::string text = FormatLibraryMessage(format, args);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) tap(TLibraryError{PartOf(context), ItemName(context), text});
}

void LibraryLogCallback(void* context, int level, const char* format, va_list args) {
  // Masks to the low byte so that tinted levels compare as plain levels.
  if (level >= 0) level &= 0xFF;  // the high byte may carry a colour tint
  // Errors reach a tap before the level filter, so a tap sees them even when the log is quieter
  // than error. This thread's scope tap takes precedence over the codec's tap.
  if (format && level <= AV_LOG_ERROR) {
    if (const TLibraryErrorTap* tap = error_tap ? error_tap : CodecTap(context))
      TapError(*tap, context, format, args);
  }
  if (level > library_level || !format) return;
  const std::string text = FormatLibraryMessage(format, args);
  // Lines are taken out before any is delivered: a handler that logs again on this
  // thread then finds a consistent pending text.
  const std::vector<std::string> lines = TakeLines(ContextPrefix(context), text);
  if (lines.empty()) return;
  // The shared pointer keeps the Core valid across the deliveries. With no logger, the lines have
  // still been taken out of the pending text and are dropped.
  const std::shared_ptr<TMediaLogger::Core> core = CurrentCore();
  if (!core) return;
  const std::uint32_t thread_id = CurrentThreadId();
  for (const std::string& line : lines) {
    DeliverLibraryLine(*core, thread_id, LogLevelFromLibrary(level), line);
  }
}

void ApplyLibraryLevel(int level) {
  library_level = level;
  // av_log_set_level may not be bound yet; InstallLogCapture applies the stored level later.
  if (av::av_log_set_level) av::av_log_set_level(level);
}

}  // namespace

int LibraryLevelOf(TLogLevel level) {
  // Example: llWarning (4) gives 24, and llQuiet (0) gives -8.
  return (static_cast<int>(level) - 1) * 8;
}

TLogLevel LogLevelFromLibrary(int level) {
  if (level <= AV_LOG_QUIET) return llQuiet;
  if (level >= AV_LOG_DEBUG) return llDebug;
  // Integer division truncates toward zero, so both -7 and 7 fall in band 0 (llPanic); 30 gives
  // 30/8+1 = 4, which is llWarning.
  return static_cast<TLogLevel>(level / 8 + 1);
}

bool ParseLogLevelText(const std::string& text, int* level) {
  // Names are tried first, ignoring case.
  for (const LogLevelName& row : kLogLevelNames) {
    if (strcasecmp(text.c_str(), row.name) == 0) {
      *level = row.library_level;
      return true;
    }
  }
  try {
    std::size_t used = 0;
    // The whole text must be the number: "24" gives 24, while "24x" fails because used stops at 2.
    // std::stoi skips leading whitespace, so " 24" is accepted.
    const int value = std::stoi(text, &used, 10);
    if (used != text.size()) return false;
    *level = value;
    return true;
  } catch (const std::logic_error&) {  // no number, or out of range
    return false;
  }
}

int LibraryLogLevel() {
  return library_level;
}

std::uint32_t CurrentThreadId() {
  // The kernel's thread id from the gettid system call, narrowed to 32 bits.
  return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

// If the single-instance check throws, core_ is freed with the partly built object and the globals
// stay unchanged.
TMediaLogger::TMediaLogger() : core_(std::make_shared<Core>()) {
  core_->owner = this;
  core_->level = LogLevelFromLibrary(library_level);
  Globals& globals = GlobalState();
  std::lock_guard<std::mutex> hold(globals.mutex);
  if (globals.logger) throw std::logic_error("Allow creating only one instance of TMediaLogger.");
  globals.logger = this;
  globals.core = core_;
}

TMediaLogger::~TMediaLogger() {
  Globals& globals = GlobalState();
  std::lock_guard<std::mutex> hold(globals.mutex);
  // Only the registered logger clears the globals; deliveries that already hold the Core keep it
  // alive.
  if (globals.logger == this) {
    globals.logger = nullptr;
    globals.core.reset();
  }
}

TLogLevel TMediaLogger::LogLevel() const {
  return core_->level;
}

void TMediaLogger::SetLogLevel(TLogLevel level) {
  core_->level = level;
  ApplyLibraryLevel(LibraryLevelOf(level));
}

bool TMediaLogger::SetLogLevelText(const std::string& text) {
  int level = 0;
  if (!ParseLogLevelText(text, &level)) return false;
  // A number is snapped to the base of its band: "30" becomes llWarning, and the library level is
  // set to 24, not 30.
  SetLogLevel(LogLevelFromLibrary(level));
  return true;
}

bool TMediaLogger::TriggerEventInMainThread() const {
  return core_->in_main_thread;
}
void TMediaLogger::SetTriggerEventInMainThread(bool in_main_thread) {
  core_->in_main_thread = in_main_thread;
}

void TMediaLogger::SetOnLog(TLogEvent handler) {
  std::lock_guard<std::mutex> hold(core_->handler_mutex);
  core_->handler = std::move(handler);
}

bool TMediaLogger::Passes(TLogLevel level) const {
  const TLogLevel current = core_->level;
  // Levels compare by enum order, with quieter levels lower.
  return level == llQuiet || current >= level || (level == llVerbose && current != llQuiet);
}

void TMediaLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
  if (!Passes(level)) return;
  Dispatch(*core_, TLogInfo{sender, CurrentThreadId(), level, message});
}

void TMediaLogger::LogFormat(const void* sender, TLogLevel level, const char* format, ...) {
  if (!Passes(level)) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measures the length on a copy of the list first, then formats into length+1 bytes to leave
  // room for the NUL, and trims that byte off. A failing or empty format yields an empty message
  // that is still dispatched.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message;
  if (length > 0) {
    message.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(message.data(), message.size(), format, args);
    message.resize(static_cast<std::size_t>(length));
  }
  va_end(args);
  Dispatch(*core_, TLogInfo{sender, CurrentThreadId(), level, message});
}

void TMediaLogger::LibraryLine(std::uint32_t thread_id, TLogLevel level, const std::string& line) {
  DeliverLibraryLine(*core_, thread_id, level, line);
}

TMediaLogger& MediaLogger() {
  Globals& globals = GlobalState();
  // accessor_mutex makes concurrent first calls create only one logger; globals.mutex is released
  // before construction because the constructor locks it itself.
  std::lock_guard<std::mutex> creating(globals.accessor_mutex);
  {
    std::lock_guard<std::mutex> hold(globals.mutex);
    if (globals.logger) return *globals.logger;
  }
  // The created logger is owned by Globals and lives as long as Globals does.
  globals.on_demand = std::make_unique<TMediaLogger>();
  return *globals.on_demand;
}

TLibraryErrorScope::TLibraryErrorScope(TLibraryErrorTap tap)
    : tap_(std::move(tap)), outer_(error_tap) {
  error_tap = &tap_;
}

TLibraryErrorScope::~TLibraryErrorScope() {
  error_tap = outer_;
}

const TLibraryErrorTap* CurrentLibraryErrorTap() {
  return error_tap;
}

void RouteCodecErrors(AVCodecContext* codec, const TLibraryErrorTap* tap) {
  // Overwrites opaque, so the codec's opaque must serve no other purpose while it is routed.
  if (codec) codec->opaque = const_cast<TLibraryErrorTap*>(tap);
}

void InstallLogCapture() {
  if (!av::av_log_set_callback || !av::av_log_set_level) {
    throw std::logic_error("Assertion failure");
  }
  // Installs the callback and then pushes the stored level, so a level set before binding takes
  // effect.
  av::av_log_set_callback(LibraryLogCallback);
  av::av_log_set_level(library_level);
}

}  // namespace kestrel
