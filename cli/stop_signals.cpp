#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace kestrel::cli {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int signal_number) {
  // Every later line written to a closed pipe raises SIGPIPE again: only the first counts.
  if (g_stop_signal != 0 && signal_number != SIGPIPE) _exit(kExitStopped);
  if (g_stop_signal == 0) g_stop_signal = signal_number;
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaction(signal_number, &action, nullptr);
}

int StopSignal() {
  return g_stop_signal;
}

}  // namespace kestrel::cli
