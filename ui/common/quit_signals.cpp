#include "ui/common/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace kestrel {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_quit_signal = 0;
int g_pipe[2] = {-1, -1};  // written by the handler, read by the event loop

void OnQuitSignal(int signal_number) {
  if (g_quit_signal != 0) _exit(128 + g_quit_signal);
  g_quit_signal = signal_number;
  const int saved = errno;
  const char byte = 1;
  if (write(g_pipe[1], &byte, 1) < 0) {
    // The pipe is never full with one byte in it; there is nothing else to do here.
  }
  errno = saved;
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kQuitSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("Ctrl-C and SIGTERM end the program abruptly");
    return;
  }
  g_quit_signal = 0;
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[8];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    notifier_->setEnabled(false);  // the first signal is handled once
    on_signal_(g_quit_signal);
  });
  SetHandlers(OnQuitSignal);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  SetHandlers(SIG_DFL);
  notifier_.reset();
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int QuitSignals::Received() {
  return g_quit_signal;
}

}  // namespace kestrel
