// dialog_bench CLIP [ROUNDS]: how soon each editing dialog shows the first picture of a
// file, and how long closing it takes while the file plays. Each round creates the dialog
// on a job row for CLIP, shows it, waits for its preview's first picture (the open time),
// lets it play half a second, closes it with Cancel and destroys it (the close time).
// Prints a Markdown table of medians and maxima. Run it under xvfb-run without a display.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "medialib/main_thread.h"
#include "ui/common/qt_main_thread.h"
#include "ui/dialogs/crop_dialog.h"
#include "ui/dialogs/trim_dialog.h"
#include "ui/dialogs/watermark_dialog.h"

namespace {

using kestrel::ui::PreviewSurface;

struct Times {
  std::vector<double> open_ms;
  std::vector<double> close_ms;
};

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
  return true;
}

template <class Dialog>
bool Round(const std::string& clip, Times& times) {
  kestrel::jobs::TJobRow row;
  row.Caption = row.Record.SourceFile = clip;
  QElapsedTimer clock;
  clock.start();
  auto dialog = std::make_unique<Dialog>(row);
  dialog->show();
  if (!RunUntil([&] { return dialog->Surface().PresentCount() > 0; }, 10000)) return false;
  times.open_ms.push_back(clock.nsecsElapsed() / 1e6);
  RunUntil([] { return false; }, 500);
  clock.restart();
  dialog->reject();
  dialog.reset();
  times.close_ms.push_back(clock.nsecsElapsed() / 1e6);
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_bench CLIP [ROUNDS]\n");
    return 2;
  }
  kestrel::QtMainThread dispatcher;
  kestrel::SetMainThreadDispatcher(&dispatcher);
  const std::string clip = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const struct {
    const char* name;
    bool (*round)(const std::string&, Times&);
  } dialogs[] = {{"Crop", Round<kestrel::ui::CropDialog>},
                 {"Trim", Round<kestrel::ui::TrimDialog>},
                 {"Watermark", Round<kestrel::ui::WatermarkDialog>}};
  std::printf(
      "| Dialog | open to first picture, median (max) | close while playing, median (max) |\n");
  std::printf("|---|---|---|\n");
  int failures = 0;
  for (const auto& dialog : dialogs) {
    Times times;
    dialog.round(clip, times);  // untimed: libraries and fonts loaded
    times = {};
    for (int i = 0; i < rounds; ++i) failures += dialog.round(clip, times) ? 0 : 1;
    std::printf("| %s | %.0f ms (%.0f) | %.0f ms (%.0f) |\n", dialog.name, Median(times.open_ms),
                Max(times.open_ms), Median(times.close_ms), Max(times.close_ms));
  }
  kestrel::SetMainThreadDispatcher(nullptr);
  if (failures > 0) std::fprintf(stderr, "%d rounds showed no picture within 10 s\n", failures);
  return failures == 0 ? 0 : 1;
}
