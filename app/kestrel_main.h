// The start of the windows' program (see kestrel_main.cpp).
#pragma once

#include <functional>

namespace kestrel::ui {
class MainWindow;
}

namespace kestrel::app {

struct StartHooks {
  // Called once the main window is shown and the event loop runs (a test drives it).
  std::function<void(ui::MainWindow&)> window_shown;
};

// Runs the program with its command line; returns its exit code.
int RunKestrel(int argc, char** argv, const StartHooks& hooks = {});

}  // namespace kestrel::app
