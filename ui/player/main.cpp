// kestrel-player [--stats] [--hook] FILE: plays a file in a window, to try the player as a
// user would. With --stats it closes at the end of the file and prints its timing figures.
// Ctrl-C and SIGTERM stop it and end it with the status 128 + the signal's number.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/custom_player.h"
#include "ui/common/qt_main_thread.h"
#include "ui/common/quit_signals.h"
#include "ui/player/player_arguments.h"
#include "ui/player/player_window.h"

namespace {

void PrintStats(const kestrel::TPlaybackStats& figures) {
  std::printf("pictures shown: %lld\npictures dropped: %lld\n",
              static_cast<long long>(figures.PicturesShown),
              static_cast<long long>(figures.PicturesDropped));
  if (figures.FirstPictureSeconds >= 0) {
    std::printf("first picture after: %.1f ms\n", figures.FirstPictureSeconds * 1000);
  } else {
    std::printf("first picture after: no picture shown\n");
  }
  if (figures.MaxAVDifference >= 0) {
    std::printf("largest audio/video difference: %.1f ms\n", figures.MaxAVDifference * 1000);
    std::printf("median audio/video difference: %.1f ms\n", figures.MedianAVDifference * 1000);
    std::printf("pictures more than %.0f ms off: %lld of %lld\n", kestrel::kSyncTolerance * 1000,
                static_cast<long long>(figures.PicturesOutOfSync),
                static_cast<long long>(figures.PicturesMeasured));
  } else {
    std::printf("largest audio/video difference: not measured\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const kestrel::PlayerArguments arguments =
      kestrel::ParsePlayerArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (arguments.Help) {
    std::fputs(kestrel::PlayerUsage().c_str(), stdout);
    return 0;
  }
  if (!arguments.Error.empty()) {
    std::fprintf(stderr, "kestrel-player: %s\n%s", arguments.Error.c_str(),
                 kestrel::PlayerUsage().c_str());
    return 2;
  }
  // Qt ends the process when its platform cannot start: without a display the window goes
  // to the offscreen platform instead, which is of use to --stats only.
  const std::string platforms = kestrel::ChoosePlatform(
      std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (!platforms.empty()) setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
  QApplication app(argc, argv);
  // Qt takes the user's locale for the C library too; the media libraries read numbers
  // with "." only.
  std::setlocale(LC_NUMERIC, "C");
  if (!platforms.empty() && QGuiApplication::platformName() == "offscreen" && !arguments.Stats) {
    std::fputs(kestrel::NoDisplayMessage().c_str(), stderr);
    return 1;
  }
  kestrel::QtMainThread dispatcher;
  kestrel::SetMainThreadDispatcher(&dispatcher);
  // The player stops and its threads end before the program does.
  const kestrel::QuitSignals quit_signals(
      [](int signal_number) { QCoreApplication::exit(128 + signal_number); });
  int result = 0;
  {
    kestrel::TMediaPlayer player;
    const std::string libraries = QCoreApplication::applicationDirPath().toStdString() + "/LibAV";
    if (!player.LoadLibraries(libraries)) {
      std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
      kestrel::SetMainThreadDispatcher(nullptr);
      return 1;
    }
    kestrel::PlayerWindow window(player, arguments.Stats, arguments.Hook);
    window.show();
    if (!window.Play(arguments.File)) {
      std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
      result = 1;
    } else {
      if (player.SoundDeviceMissing())
        std::fprintf(stderr, "kestrel-player: %s\n", kestrel::kNoSoundDeviceText);
      result = app.exec();
      player.Stop(true);
      if (arguments.Stats) PrintStats(player.Stats());
    }
  }
  kestrel::SetMainThreadDispatcher(nullptr);
  return result;
}
