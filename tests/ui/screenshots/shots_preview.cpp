// The preview pane beside the job list, paused on a picture of a playing clip, and the
// engine's previewer window showing a picture of a clip.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/screenshots/screenshot_registry.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_plugins.h"
#include "ui/main/preview_pane.h"
#include "ui/player/widget_surface.h"
#include "ui/previewer/previewer_window.h"

namespace kestrel::shots {
namespace {

// Plays the second clip, lets it run for 1.2 s, pauses, then waits for at least one painted frame
// before taking the first picture. Every wait is bounded, so on a slow machine the picture shows
// whatever is on screen when the time runs out.
void PicturePreviewPane(ShotContext& context) {
  const uitest::TestFiles files = uitest::FreshFiles("shot_preview");
  ui::MainWindow window(files.Setup());
  ui::PreviewPane* pane = ui::InstallPreviewPane(window);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "main window not exposed\n");
  const std::string clip = uitest::SmallClip("shot_clip_b.mkv", 3.5, "320x240");
  window.AddPaths(
      {QString::fromStdString(uitest::SmallClip("shot_clip_a.mkv")), QString::fromStdString(clip)},
      false);
  uitest::WaitUntil([&] { return !window.Adding(); }, 20000);
  pane->PlayFile(clip);
  // A duration above zero is taken to mean the clip has been opened.
  uitest::WaitUntil([&] { return pane->Model().Duration() > 0; }, 10000);
  QTest::qWait(1200);
  pane->Pause();
  uitest::WaitUntil([&] { return pane->Display()->PaintedFrames() > 0; }, 5000);
  QTest::qWait(300);
  context.Save(&window, QStringLiteral("main_window_preview"));
  // Two snapshots: the line under the controls names the second, numbered set.
  const std::string shots = test::TempDir() + "/shot_snapshots";
  // The snapshot folder is emptied first, so the two snapshots below are the only files in it.
  std::filesystem::remove_all(shots);
  // The folder is written to the window's settings before the Snapshot calls, which is where the
  // pane takes its output folder from.
  window.Settings().WriteString(settings::kSettingsSection, settings::key::kSnapOutPutDir, shots);
  pane->Snapshot();
  pane->Snapshot();
  QTest::qWait(100);
  context.Save(&window, QStringLiteral("main_window_preview_snapshot"));
  // The pane is stopped before the window closes, and exit-without-asking is set before close().
  pane->Stop();
  window.SetExitWithoutAsking(true);
  window.close();
}

// A one-frame 320x240 test pattern is made with the ffmpeg command line, loaded, and converted to
// BGR888. It is then handed to ShowFrame from a second thread, and a picture is taken only if the
// previewer ended up with a window.
void PicturePreviewer(ShotContext& context) {
  const std::string png = test::TempDir() + "/shot_previewer.png";
  test::RunCommand(
      "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
      "-frames:v 1 " +
      test::ShellQuote(png));
  const QImage picture = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_BGR888);
  ui::QtPreviewer previewer;
  std::atomic<bool> done{false};
  std::thread converting([&] {
    previewer.ShowFrame(picture.constBits(), picture.width(), picture.height(),
                        static_cast<int>(picture.bytesPerLine()), 25, 83'250'000);
    done = true;
  });
  // The worker is joined only after WaitUntil has seen done, so the main thread never sits blocked
  // in join while ShowFrame is running.
  uitest::WaitUntil([&] { return done.load(); }, 10000);
  converting.join();
  if (ui::PreviewerWindow* window = previewer.Window()) {
    if (!QTest::qWaitForWindowExposed(window)) std::fprintf(stderr, "previewer not exposed\n");
    context.Save(window, QStringLiteral("previewer"));
  }
}

// Two separate registrations, so each picture can be requested on its own by name: preview_pane or
// previewer.
const ShotRegistrar pane_registrar(QStringLiteral("preview_pane"), PicturePreviewPane);
const ShotRegistrar previewer_registrar(QStringLiteral("previewer"), PicturePreviewer);

}  // namespace
}  // namespace kestrel::shots
