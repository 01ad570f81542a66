/*
 * Parses kestrel-player's command line and picks the Qt platforms from the environment. Arguments
 * are read left to right, and the first error stops the reading. The platform list follows which
 * display variables are set and ends with offscreen, unless the user named a platform.
 */
#include "ui/player/player_arguments.h"

namespace kestrel {
namespace {

// A null pointer and an empty string both count as not set.
bool Set(const char* value) {
  return value && *value;
}

}  // namespace

PlayerArguments ParsePlayerArguments(const std::vector<std::string>& arguments) {
  PlayerArguments parsed;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      parsed.Help = true;
    } else if (argument == "--stats") {
      parsed.Stats = true;
    } else if (argument == "--hook") {
      parsed.Hook = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      parsed.Error = "unknown option " + argument;
    } else if (!parsed.File.empty()) {
      parsed.Error = "one file at a time: " + parsed.File + ", " + argument;
    } else {
      parsed.File = argument;
    }
    // The first error wins: later arguments are not read, so a --help after an unknown option is
    // not seen.
    if (!parsed.Error.empty()) return parsed;
  }
  // --help needs no file. With both --help and a file, Help and File are both set.
  if (parsed.File.empty() && !parsed.Help) parsed.Error = "no file given";
  return parsed;
}

std::string PlayerUsage() {
  return "usage: kestrel-player [--stats] [--hook] FILE\n"
         "Plays FILE in a window: space pauses, left and right seek 10 s, m mutes, s saves\n"
         "the picture as Snapshot_full.bmp and .jpg.\n"
         "  --stats  play to the end, close, and print the pictures shown and dropped, the\n"
         "           time from opening the file to its first picture and the largest\n"
         "           audio/video difference; without a display it plays headless\n"
         "  --hook   pass every picture through the picture hook (it draws a white border),\n"
         "           as the editing dialogs do\n"
         "  --help   print this text\n"
         "Ctrl-C or SIGTERM stops the playback and ends the program with the status 128 +\n"
         "the signal's number.\n";
}

std::string ChoosePlatform(const char* qpa_platform, const char* display,
                           const char* wayland_display) {
  // A platform the user named is kept; the empty result leaves QT_QPA_PLATFORM as it is.
  if (Set(qpa_platform)) return "";
  std::string platforms;
  // Wayland comes before X11: with both variables set the list is "wayland;xcb;offscreen", and
  // with neither it is just "offscreen".
  if (Set(wayland_display)) platforms += "wayland;";
  if (Set(display)) platforms += "xcb;";
  return platforms + "offscreen";
}

std::string NoDisplayMessage() {
  return "kestrel-player: no display found (DISPLAY and WAYLAND_DISPLAY are not set, or the\n"
         "display cannot be reached). Without a display, play a file headless and print its\n"
         "timing figures with: kestrel-player --stats FILE\n";
}

}  // namespace kestrel
