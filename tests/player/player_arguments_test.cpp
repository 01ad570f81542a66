// kestrel-player's command line and its choice of display.
#include <gtest/gtest.h>

#include "ui/player/player_arguments.h"

namespace kestrel {
namespace {

// Each case pairs an argument list with the whole expected parse. Help suppresses the "no file
// given" error but keeps a file that is given. An unknown option leaves File empty even when a
// file follows it. A second file keeps the first in File and names both in Error.
TEST(PlayerArguments, ParsesOptionsAndOneFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string file, error;
    bool stats, hook, help;
  } cases[] = {
      {{"clip.mp4"}, "clip.mp4", "", false, false, false},
      {{"--stats", "clip.mp4", "--hook"}, "clip.mp4", "", true, true, false},
      {{"--help"}, "", "", false, false, true},
      {{"-h", "clip.mp4"}, "clip.mp4", "", false, false, true},
      {{"-"}, "-", "", false, false, false},  // a file named "-"
      {{}, "", "no file given", false, false, false},
      {{"--stats"}, "", "no file given", true, false, false},
      {{"--fast", "clip.mp4"}, "", "unknown option --fast", false, false, false},
      {{"a.mp4", "b.mp4"}, "a.mp4", "one file at a time: a.mp4, b.mp4", false, false, false},
  };
  for (const Case& c : cases) {
    // Prints the argument list with any failure, so a failing row of the table can be told apart.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const PlayerArguments parsed = ParsePlayerArguments(c.arguments);
    EXPECT_EQ(parsed.File, c.file);
    EXPECT_EQ(parsed.Error, c.error);
    EXPECT_EQ(parsed.Stats, c.stats);
    EXPECT_EQ(parsed.Hook, c.hook);
    EXPECT_EQ(parsed.Help, c.help);
  }
}

// A non-empty first argument gives an empty result, leaving that choice alone. Otherwise the
// second argument adds xcb, the third puts wayland in front of it, and offscreen always ends the
// list. Empty strings count as null.
TEST(PlayerArguments, PlatformFollowsTheDisplayWithOffscreenAsFallback) {
  EXPECT_EQ(ChoosePlatform("xcb", nullptr, nullptr), "");  // the user's choice stands
  EXPECT_EQ(ChoosePlatform(nullptr, nullptr, nullptr), "offscreen");
  EXPECT_EQ(ChoosePlatform("", "", ""), "offscreen");
  EXPECT_EQ(ChoosePlatform(nullptr, ":0", nullptr), "xcb;offscreen");
  EXPECT_EQ(ChoosePlatform(nullptr, ":0", "wayland-0"), "wayland;xcb;offscreen");
  // The message shown without a display has to point the user at --stats.
  EXPECT_NE(NoDisplayMessage().find("--stats"), std::string::npos);
}

}  // namespace
}  // namespace kestrel
