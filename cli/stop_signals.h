// The signals that stop a conversion run: Ctrl-C (SIGINT), SIGTERM, SIGHUP (the terminal
// went away) and SIGPIPE (the reader of our output went away). The first asks for a clean
// stop; a second one (other than SIGPIPE, which every later write to the closed pipe
// raises) ends the program at once with the stop's exit status, leaving only partial
// files, which the next run in that folder removes.
#pragma once

namespace kestrel::cli {

inline constexpr int kExitStopped = 130;

void InstallStopHandlers();
// The first stop signal received, 0 while none came.
int StopSignal();

}  // namespace kestrel::cli
