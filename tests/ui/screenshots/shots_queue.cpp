// The job list after a restore with a missing file, and the dialog that copies one job's
// edits to the other checked jobs.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "jobs/queue_state.h"
#include "tests/ui/screenshots/screenshot_registry.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/apply_edits_dialog.h"
#include "ui/main/main_window.h"

namespace kestrel::shots {
namespace {

// Pictures the apply-edits dialog first. It then saves a list of three rows in which
// moved_away.mkv is never copied into the folder, and opens a main window on that saved state so
// OfferQueueRestore shows the list.
void PictureQueue(ShotContext& context) {
  {
    ui::ApplyEditsDialog dialog(QStringLiteral("holiday_2024.mkv"), 3);
    Show(dialog);
    context.Save(&dialog, QStringLiteral("apply_edits"));
  }
  const uitest::TestFiles files = uitest::FreshFiles("shot_queue");
  uitest::FakeDialogs dialogs;
  std::vector<jobs::TJobRow> rows(3);
  const char* names[] = {"first", "moved_away", "third"};
  for (int i = 0; i < 3; ++i) {
    jobs::TJobRow& row = rows[static_cast<size_t>(i)];
    row.Caption = row.Record.SourceFile = files.folder + "/" + names[i] + ".mkv";
    row.LengthText = row.TrimmedLengthText = "2";
    row.DestFileText = std::string(names[i]) + "_(new).mp4";
    if (i != 1) std::filesystem::copy_file(uitest::SmallClip("ui_add_clip.mkv"), row.Caption);
  }
  ui::MainWindowSetup setup = files.Setup();
  // The state folder sits inside the fresh folder, so the store below and the window both use the
  // same place.
  setup.state_folder = files.folder + "/state/";
  {
    // Save runs only if Claim succeeded. Either one failing prints a message, but the shot carries
    // on. The list and store belong to this block, so both are gone before the window is built.
    jobs::TJobList list;
    list.Restore(rows, 0);
    jobs::TQueueStore store(setup.state_folder);
    if (!store.Claim() || !store.Save(list, 1)) std::fprintf(stderr, "list not kept\n");
  }
  ui::MainWindow window(setup);
  Show(window);
  window.OfferQueueRestore();
  QApplication::processEvents();
  context.Save(&window, QStringLiteral("restored_list"));
  // The window is not closed here; it is destroyed when the function returns, with
  // exit-without-asking already set.
  window.SetExitWithoutAsking(true);
}

const ShotRegistrar registrar(QStringLiteral("queue"), PictureQueue);

}  // namespace
}  // namespace kestrel::shots
