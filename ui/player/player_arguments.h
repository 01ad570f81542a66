// The command line of kestrel-player, and the display it plays on.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

struct PlayerArguments {
  std::string File;
  bool Stats = false;  // play to the end and print the timing figures
  bool Hook = false;   // pass every picture through the picture hook
  bool Help = false;
  std::string Error;  // a usage error, empty when the arguments are fine
};

// The arguments after the program name.
PlayerArguments ParsePlayerArguments(const std::vector<std::string>& arguments);

std::string PlayerUsage();

// The Qt platforms to try, in order, from the environment: empty when the user chose with
// QT_QPA_PLATFORM; "offscreen" when no display is set; otherwise the display's platform,
// falling back to "offscreen" when it cannot be reached.
std::string ChoosePlatform(const char* qpa_platform, const char* display,
                           const char* wayland_display);

// Told when no display can be used and the file is not played headless with --stats.
std::string NoDisplayMessage();

}  // namespace kestrel
