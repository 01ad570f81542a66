// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal went away) end kestrel-player cleanly:
// the first one leaves the event loop with the status 128 + its number, so the player
// stops and its threads end before the program does; another one while stopping ends the
// program at once with that status.
#pragma once

#include <memory>

class QSocketNotifier;

namespace kestrel {

class QuitSignals {
 public:
  // Needs the application object: the signal reaches the event loop through a pipe.
  QuitSignals();
  ~QuitSignals();  // the signals' default actions again
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestrel
