/*
 * Turns a skin number into the application-wide look. The skin's colours become a palette and a
 * short style sheet, and both are set on the application, so every widget made afterwards takes
 * them. The applied skin's index is remembered so that CurrentSkin and OddRowColour can read it
 * later for code that colours rows itself. ApplySkin needs the application object to exist.
 */
#include "ui/common/skin_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "app/skins.h"

namespace kestrel::ui {
namespace {

// The index into app::kSkinColours of the skin applied last; only ApplySkin writes it.
int current_skin = 0;

// Dark text, a white base and white highlighted text stay the same in every skin. Window, button,
// highlight, accent and odd-row colours come from the skin, and Light, Midlight and Dark are
// derived from them.
QPalette PaletteOf(const app::SkinColours& colours) {
  const QColor window = SkinColour(colours.window);
  const QColor button = SkinColour(colours.button);
  const QColor highlight = SkinColour(colours.highlight);
  const QColor text(0x1A, 0x1A, 0x1A);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, SkinColour(colours.odd_row));
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Link, highlight);
  palette.setColor(QPalette::Light, window.lighter(110));
  palette.setColor(QPalette::Midlight, button.lighter(105));
  palette.setColor(QPalette::Mid, SkinColour(colours.accent));
  palette.setColor(QPalette::Dark, SkinColour(colours.accent).darker(130));
  const QColor grey(0x80, 0x80, 0x80);
  // Disabled text in all three text roles turns grey, and disabled fields take the window colour
  // instead of white.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, grey);
  palette.setColor(QPalette::Disabled, QPalette::Base, window);
  return palette;
}

// %1 is the accent colour, used for the group box, tool bar and status bar borders. %2 is the
// highlight colour, used for group box titles. Each is given as a colour name.
QString StyleSheetOf(const app::SkinColours& colours) {
  const QString accent = SkinColour(colours.accent).name();
  const QString highlight = SkinColour(colours.highlight).name();
  return QStringLiteral(
             "QGroupBox { border: 1px solid %1; border-radius: 4px; margin-top: 1.1em;"
             " padding-top: 0.4em; }"
             "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px;"
             " color: %2; font-weight: bold; }"
             "QToolBar { border: none; border-bottom: 1px solid %1; spacing: 4px; }"
             "QStatusBar { border-top: 1px solid %1; }")
      .arg(accent, highlight);
}

}  // namespace

void ApplySkin(int skin) {
  // The stored index is choice.skin, not the number asked for, so after ApplySkin(9) CurrentSkin
  // reports the Default skin that was actually applied.
  const app::SkinChoice choice = app::SkinForNumber(skin);
  const app::SkinColours& colours = app::kSkinColours[static_cast<size_t>(choice.skin)];
  // One style everywhere, so the palette reads the same on every desktop.
  if (QApplication::style()->name() != QLatin1String("fusion"))
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(PaletteOf(colours));
  // Setting the sheet replaces the whole previous one, so a newly applied skin keeps none of the
  // last skin's borders.
  qApp->setStyleSheet(StyleSheetOf(colours));
  current_skin = choice.skin;
}

int CurrentSkin() {
  return current_skin;
}

// This reads the remembered index, so before any ApplySkin it gives skin 0's odd-row colour.
QColor OddRowColour() {
  return SkinColour(app::kSkinColours[static_cast<size_t>(current_skin)].odd_row);
}

}  // namespace kestrel::ui
