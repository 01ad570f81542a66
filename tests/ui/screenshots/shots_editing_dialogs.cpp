// The editing dialogs on a real clip, each in the Default skin and in Orange: the crop
// dialog with a crop under way, the trim dialog with a marked span, the watermark dialog
// with a text mark and a brightness change in its preview.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "tests/support/fixtures.h"
#include "tests/ui/screenshots/screenshot_registry.h"
#include "tests/ui/support/ui_support.h"
#include "ui/common/skin_style.h"
#include "ui/dialogs/crop_dialog.h"
#include "ui/dialogs/trim_dialog.h"
#include "ui/dialogs/watermark_dialog.h"

namespace kestrel::shots {
namespace {

constexpr int kSkins[] = {0, 2};  // Default, Orange

jobs::TJobRow ClipRow(const std::string& clip) {
  jobs::TJobRow row;
  row.Caption = row.Record.SourceFile = clip;
  return row;
}

// A PNG logo with a see-through background, for the image mark.
std::string Logo() {
  QImage logo(160, 64, QImage::Format_ARGB32);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(20, 40, 160, 200));
  painter.setPen(QPen(Qt::white, 3));
  painter.drawRoundedRect(QRectF(2, 2, 156, 60), 14, 14);
  painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 22, QFont::Bold));
  painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("LOGO"));
  painter.end();
  const std::string path = test::TempDir() + "/shot_logo.png";
  logo.save(QString::fromStdString(path));
  return path;
}

// Shows the dialog (on the given tab), lets it play a moment, pictures it.
template <class Dialog>
void Picture(ShotContext& context, jobs::TJobRow& row, const QString& name, int tab = 0) {
  Dialog dialog(row);
  if constexpr (std::is_same_v<Dialog, ui::WatermarkDialog>) dialog.Tabs()->setCurrentIndex(tab);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog))
    std::fprintf(stderr, "%s not exposed\n", qPrintable(name));
  uitest::WaitUntil([&] { return dialog.Surface().PresentCount() > 12; }, 10000);
  QApplication::processEvents();
  context.Save(&dialog, name);
}

void PictureEditingDialogs(ShotContext& context) {
  const std::string clip = uitest::SmallClip("shot_edit_clip.mkv", 6, "720x576");
  for (int skin : kSkins) {
    if (context.scaled && skin != 0) continue;
    ui::ApplySkin(skin);
    const QString suffix = QStringLiteral("_%1").arg(skin);

    jobs::TJobRow crop = ClipRow(clip);
    crop.Record.SpinUp = 20;
    crop.Record.SpinDown = 30;
    crop.Record.SpinLeft = 40;
    crop.Record.SpinRight = 10;
    Picture<ui::CropDialog>(context, crop, QStringLiteral("crop_dialog") + suffix);

    jobs::TJobRow trim = ClipRow(clip);
    trim.Record.TrimStart = 1000000;
    trim.Record.TrimLength = 3000000;
    Picture<ui::TrimDialog>(context, trim, QStringLiteral("trim_dialog") + suffix);

    jobs::TJobRow mark = ClipRow(clip);
    mark.Record.WaterText = "Kestrel";
    mark.Record.WaterFont = {"DejaVu Sans", 28, 0xFFFFFF, fsBold};
    mark.Record.TextHoriz = 10;
    mark.Record.TextVert = 70;
    mark.Record.Brightness = 300;
    mark.Record.Saturation = 160;
    mark.Record.WaterImage = Logo();
    mark.Record.ImageHoriz = 70;
    mark.Record.ImageVert = 8;
    mark.Record.ImageAlpha = 220;
    Picture<ui::WatermarkDialog>(context, mark, QStringLiteral("watermark_dialog") + suffix);
    if (skin == 0 && !context.scaled) {
      Picture<ui::WatermarkDialog>(context, mark, QStringLiteral("watermark_dialog_image"), 1);
      Picture<ui::WatermarkDialog>(context, mark, QStringLiteral("watermark_dialog_effect"), 2);
    }
  }
  ui::ApplySkin(0);
}

const ShotRegistrar registrar(QStringLiteral("editing_dialogs"), PictureEditingDialogs);

}  // namespace
}  // namespace kestrel::shots
