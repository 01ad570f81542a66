// The dialogs and auxiliary windows, each on its own with real contents: format settings,
// preferences, the progress window with a picture, file information of a real clip, the
// folder chooser, About. In the default skin and one other; once each in the 200 % run.
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <cstdio>

#include "app/global_object.h"
#include "app/version_text.h"
#include "jobs/confirmations.h"
#include "tests/ui/screenshots/screenshot_registry.h"
#include "tests/ui/support/ui_support.h"
#include "ui/common/dialog_service.h"
#include "ui/common/skin_style.h"
#include "ui/windows/about_box.h"
#include "ui/windows/file_info_window.h"
#include "ui/windows/folder_chooser.h"
#include "ui/windows/format_settings_dialog.h"
#include "ui/windows/preferences_dialog.h"
#include "ui/windows/progress_window.h"

namespace kestrel::shots {
namespace {

// A picture of colour bars, as a clip being converted would show.
std::vector<std::uint8_t> ColourBars(int width, int height) {
  // x * 7 / width maps column x to bar 0..6. For width 320, x = 0..45 gives bar 0 (white), and x =
  // 319 gives 2233 / 320 = 6 (blue).
  const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                         Qt::magenta, Qt::red,    Qt::blue};
  // Each pixel takes three bytes and rows are packed without padding, so the stride is width * 3.
  // The size is computed in size_t rather than int.
  std::vector<std::uint8_t> bytes(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QColor& c = bars[x * 7 / width];
      std::uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
      // Within each pixel the bytes are stored blue, green, red.
      p[0] = static_cast<std::uint8_t>(c.blue());
      p[1] = static_cast<std::uint8_t>(c.green());
      p[2] = static_cast<std::uint8_t>(c.red());
    }
  return bytes;
}

// Normally this runs skin 0 and then skin 3; with scaled, only skin 0. Names from the first run
// get no tail, the second run adds _skin3, and Save appends the context suffix after that. Each
// run gets its own fresh folder, named by its run index.
void PictureDialogs(ShotContext& context) {
  const int skins[] = {0, 3};
  const int runs = context.scaled ? 1 : 2;
  for (int run = 0; run < runs; ++run) {
    ui::ApplySkin(skins[run]);
    const QString tail = run == 0 ? QString() : QStringLiteral("_skin%1").arg(skins[run]);
    const uitest::TestFiles files = uitest::FreshFiles("shot_dialogs_" + std::to_string(run));
    settings::IniFile settings(files.settings_file);
    const settings::IniFile catalogue(files.format_file);

    {
      ui::FormatSettingsDialog dialog(settings, catalogue);
      Show(dialog);
      context.Save(&dialog, QStringLiteral("format_settings") + tail);
    }
    {
      ui::PreferencesDialog dialog(settings);
      Show(dialog);
      context.Save(&dialog, QStringLiteral("preferences") + tail);
    }
    {
      ui::ProgressWindow window;
      // The snapshot writer is replaced by a lambda that ignores all of its arguments.
      window.SetSnapshotWriter([](QWidget*, const QImage&, const QImage&) {});
      // Three tasks of equal length. TaskIndex = 1 places the shown progress in the second task,
      // and ProgressTextsOf is told there are 3 tasks.
      window.BeginRun({42000000, 42000000, 42000000});
      TProgressInfo info;
      info.TaskIndex = 1;
      info.CurrentDuration = 17300000;
      info.TotalDuration = 42000000;
      info.CurrentSize = 2345678;
      window.ShowProgress(info, jobs::ProgressTextsOf(info, 3,
                                                      "/home/user/Videos/Holiday at "
                                                      "the seaside, summer 2024.mkv"));
      std::vector<std::uint8_t> bars = ColourBars(320, 180);
      // The frame is the bytes pointer, 320 x 180, with a stride of 320 * 3 = 960 bytes, matching
      // how ColourBars packs its rows.
      window.ShowPicture({bars.data(), 320, 180, 320 * 3});
      Show(window);
      QTest::qWait(250);  // the picture is drawn by the window's timer
      context.Save(&window, QStringLiteral("progress") + tail);
      // The question Escape, closing the window and Cancel ask.
      const std::unique_ptr<QMessageBox> box = ui::MakeMessageBox(
          &window, {QString::fromUtf8(jobs::kStopTitle), QString::fromUtf8(jobs::kStopQuestion),
                    ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNo, true});
      Show(*box);
      context.Save(box.get(), QStringLiteral("stop_question") + tail);
      box->hide();
      // Called while the window is still alive, before it is destroyed at the end of this block.
      window.CloseAtRunEnd();
    }
    {
      ui::FileInfoWindow window;
      QSignalSpy read(&window, &ui::FileInfoWindow::Read);
      window.ShowFile(QString::fromStdString(uitest::SmallClip("shot_info_clip.mkv", 3.5)));
      Show(window);
      // If Read fired before this point, the spy already holds it and the wait is skipped;
      // otherwise up to 20 s are allowed for the clip to be read.
      if (read.isEmpty()) read.wait(20000);
      QApplication::processEvents();
      context.Save(&window, QStringLiteral("file_info") + tail);
    }
    {
      ui::FolderChooser chooser;
      chooser.SelectPath(QString::fromStdString(files.folder));
      Show(chooser);
      QTest::qWait(300);  // folders are listed in the background
      context.Save(&chooser, QStringLiteral("folder_chooser") + tail);
    }
    {
      app::TGlobalObject identity;
      identity.SetVersionText(app::GetFileVersionText());
      ui::AboutBox about(identity, QStringLiteral("https://www.kestrel-video.example"));
      Show(about);
      context.Save(&about, QStringLiteral("about") + tail);
    }
  }
  // Skin 0 is restored so that shots run after this one start in the default skin.
  ui::ApplySkin(0);
}

// This namespace-scope object adds the shot under the name "dialogs" during static initialisation,
// before main looks at Shots().
const ShotRegistrar registrar(QStringLiteral("dialogs"), PictureDialogs);

}  // namespace
}  // namespace kestrel::shots
