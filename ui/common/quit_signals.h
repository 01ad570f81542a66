// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal or the session went away) end a
// program with windows cleanly: the first one reaches the event loop through a pipe (the
// handler only writes a byte, which is safe in a signal handler) and `on_signal` runs
// there, on the GUI thread, to stop what runs and leave the event loop; another one while
// stopping ends the program at once with the status 128 + its number.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kestrel {

class QuitSignals {
 public:
  // Needs the application object. One object at a time.
  explicit QuitSignals(std::function<void(int signal_number)> on_signal);
  ~QuitSignals();  // the signals' default actions again
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // The first signal received, 0 while none came.
  static int Received();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(int)> on_signal_;
};

}  // namespace kestrel
