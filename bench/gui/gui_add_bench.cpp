// gui_add_bench CLIP COUNT: adds COUNT files (hard links to CLIP in a temporary folder) to
// a shown main window at once and measures how the window's event loop keeps up: a timer
// asks to run every millisecond, and the longest gap between its runs is the longest
// time the window could not react. Prints one line of key=value figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "medialib/main_thread.h"
#include "settings/ini_file.h"
#include "ui/common/dialog_service.h"
#include "ui/common/qt_main_thread.h"
#include "ui/main/main_window.h"

namespace {

// Answers every box so nothing waits for a person (the exit question included).
class Answers : public kestrel::ui::DialogService {
 public:
  kestrel::ui::MessageAnswer ShowMessage(QWidget*, const kestrel::ui::MessageRequest& r) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
    return kestrel::ui::MessageAnswer::kYes;
  }
  QStringList ChooseFilesToOpen(QWidget*, const QString&, const QStringList&) override {
    return {};
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: gui_add_bench CLIP COUNT\n");
    return 2;
  }
  const std::string clip = argv[1];
  const int count = std::atoi(argv[2]);
  kestrel::QtMainThread dispatcher;
  kestrel::SetMainThreadDispatcher(&dispatcher);
  Answers answers;
  kestrel::ui::SetDialogService(&answers);

  QTemporaryDir work;
  const std::string folder = work.path().toStdString();
  QStringList files;
  for (int i = 0; i < count; ++i) {
    const std::string name = folder + "/clip_" + std::to_string(i) + ".mkv";
    std::filesystem::create_hard_link(clip, name);
    files << QString::fromStdString(name);
  }
  kestrel::ui::MainWindowSetup setup;
  setup.settings_file = folder + "/settings.ini";
  setup.format_file =
      (std::filesystem::path(argv[0]).parent_path() / "kestrelxboxformat.ini").string();
  kestrel::settings::IniFile(setup.settings_file)
      .WriteString("settings", "OutPutDir", folder + "/out");

  int result = 0;
  {
    kestrel::ui::MainWindow window(setup);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);

    std::vector<qint64> gaps;
    QElapsedTimer since_tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      gaps.push_back(since_tick.nsecsElapsed());
      since_tick.restart();
    });
    QElapsedTimer total;
    total.start();
    since_tick.start();
    ticker.start();
    window.AddPaths(files, false);
    while (window.Jobs().Count() < count && total.elapsed() < 120000)
      app.processEvents(QEventLoop::AllEvents, 5);
    const qint64 add_ms = total.elapsed();
    ticker.stop();
    std::sort(gaps.begin(), gaps.end());
    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
    const double longest = gaps.empty() ? 0 : ms(gaps.back());
    const double p99 = gaps.empty() ? 0 : ms(gaps[gaps.size() * 99 / 100]);
    std::printf("files=%d rows=%d add_ms=%lld longest_stall_ms=%.1f p99_gap_ms=%.1f ticks=%zu\n",
                count, window.Jobs().Count(), static_cast<long long>(add_ms), longest, p99,
                gaps.size());
    result = window.Jobs().Count() == count ? 0 : 1;
    window.SetExitWithoutAsking(true);
  }
  kestrel::ui::SetDialogService(nullptr);
  kestrel::SetMainThreadDispatcher(nullptr);
  return result;
}
