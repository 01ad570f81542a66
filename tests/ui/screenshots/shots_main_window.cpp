// The main window with two clips in its list: in each of the seven skins, with the
// profile picker open (a category expanded), and, in the 200 % run, once of each.
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "app/skins.h"
#include "settings/settings_keys.h"
#include "tests/ui/screenshots/screenshot_registry.h"
#include "tests/ui/support/ui_support.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/main_window.h"

namespace kestrel::shots {
namespace {

void ShowWithClips(ui::MainWindow& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "main window not exposed\n");
  window.AddPaths({QString::fromStdString(uitest::SmallClip("shot_clip_a.mkv")),
                   QString::fromStdString(uitest::SmallClip("shot_clip_b.mkv", 3.5))},
                  false);
  uitest::WaitUntil([&] { return !window.Adding(); }, 20000);
  QApplication::processEvents();
}

void PictureMainWindow(ShotContext& context) {
  const int skins = context.scaled ? 1 : static_cast<int>(app::kSkinNames.size());
  for (int skin = 0; skin < skins; ++skin) {
    const uitest::TestFiles files = uitest::FreshFiles("shot_main_" + std::to_string(skin));
    settings::IniFile(files.settings_file)
        .WriteInteger(settings::kSettingsSection, settings::key::kSkinIndex, skin);
    ui::MainWindow window(files.Setup());
    ShowWithClips(window);
    context.Save(&window, QStringLiteral("main_window_%1").arg(skin));
    if (skin == 0) {
      window.Picker()->ToggleFromArrow();
      // The Sony PSP category open, as a user looking for a profile would have it.
      window.Picker()->List()->Model().Expand(4);
      QApplication::processEvents();
      context.Save(&window, QStringLiteral("main_window_picker"));
      window.Picker()->CloseList();
    }
    window.SetExitWithoutAsking(true);
    window.close();
  }
}

const ShotRegistrar registrar(QStringLiteral("main_window"), PictureMainWindow);

}  // namespace
}  // namespace kestrel::shots
