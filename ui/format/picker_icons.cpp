/*
 * Draws the picker's pictures at run time from fixed tables. Each category icon is a table entry's
 * letters and colour painted on a transparent pixmap sized for the device pixel ratio. The
 * collapse glyph is a filled triangle. A number outside a table gives an empty pixmap, and the row
 * delegate skips empty pixmaps.
 */
#include "ui/format/picker_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace kestrel::ui {
namespace {

// The colour is written as 0xRRGGBB with a zero alpha byte; QColor built from a QRgb ignores
// alpha, so the tile is still opaque.
struct IconSpec {
  const char* mark;  // one to three letters
  QRgb colour;
};

// One per category number of the general list.
constexpr std::array<IconSpec, 28> kGeneralIcons = {{
    {"iP", 0x8C8C8C},  {"iPh", 0x3A3A3A}, {"TV", 0x5A5A5A},  {"G", 0x2E9E4F},   {"PSP", 0x23408E},
    {"PS3", 0x1B1B6E}, {"Z", 0xE07A1F},   {"W", 0xC41E3A},   {"Ar", 0x2F6DB5},  {"Zen", 0x8E2F9E},
    {"iR", 0x4B8F29},  {"S", 0xD43F3A},   {"360", 0x107C10}, {"Wii", 0x3FA9D8}, {"3G", 0x5B6770},
    {"BB", 0x222222},  {"N", 0x124191},   {"WM", 0x2D7DD2},  {"Q", 0x4A90E2},   {"F", 0xCC2A1D},
    {"Gb", 0x9E9E2F},  {"HD", 0x1F5FA8},  {"DVD", 0x6A3D9A}, {"SV", 0x8A5A2B},  {"VCD", 0x2B8A7A},
    {"MKV", 0x2F4F8F}, {"Vid", 0x3D6FC4}, {"Aud", 0xB5462F},
}};

// Indexed by the console list's category number; these tiles are drawn as circles.
constexpr std::array<IconSpec, 3> kConsoleIcons = {{
    {"X", 0x107C10},
    {"Vid", 0x3D6FC4},
    {"Aud", 0xB5462F},
}};

// The backing store is 20 × ratio device pixels (30 × 30 at ratio 1.5), while painting stays in 20
// × 20 logical units; the transparent fill lets the row show through outside the tile.
QPixmap NewPixmap(qreal ratio) {
  QPixmap pixmap(QSize(kPickerIconSize, kPickerIconSize) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A rounded tile (round for the console list) in the icon's colour with its letters.
QPixmap DrawIcon(const IconSpec& spec, bool round, qreal ratio) {
  QPixmap pixmap = NewPixmap(ratio);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 18 × 18 tile is inset one pixel so the 1-pixel border pen is not clipped at the pixmap
  // edge.
  const QRectF tile(1, 1, kPickerIconSize - 2, kPickerIconSize - 2);
  painter.setPen(QPen(QColor(spec.colour).darker(140), 1));
  painter.setBrush(QColor(spec.colour));
  if (round) {
    painter.drawEllipse(tile);
  } else {
    painter.drawRoundedRect(tile, 4, 4);
  }
  QFont font = painter.font();
  font.setBold(true);
  // Three-letter marks use a 7-pixel font so they fit the 18-pixel tile; one or two letters use 9
  // pixels.
  font.setPixelSize(qstrlen(spec.mark) > 2 ? 7 : 9);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(tile, Qt::AlignCenter, QString::fromLatin1(spec.mark));
  return pixmap;
}

}  // namespace

// Both triangles use 20 × 20 logical coordinates: collapsed spans x 7–14 and points right,
// expanded spans x 5–15 and points down.
QPixmap CategoryGlyph(bool collapsed, qreal ratio) {
  QPixmap pixmap = NewPixmap(ratio);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x40, 0x40, 0x40));
  QPainterPath arrow;
  if (collapsed) {  // pointing right
    arrow.moveTo(7, 5);
    arrow.lineTo(14, 10);
    arrow.lineTo(7, 15);
  } else {  // pointing down
    arrow.moveTo(5, 7);
    arrow.lineTo(15, 7);
    arrow.lineTo(10, 14);
  }
  arrow.closeSubpath();
  painter.drawPath(arrow);
  return pixmap;
}

// The range check comes before the size_t cast because a negative number would otherwise wrap to a
// huge index.
QPixmap CategoryIcon(settings::IconList list, int number, qreal ratio) {
  if (list == settings::IconList::kConsole) {
    if (number < 0 || number >= static_cast<int>(kConsoleIcons.size())) return {};
    return DrawIcon(kConsoleIcons[static_cast<size_t>(number)], true, ratio);
  }
  if (number < 0 || number >= static_cast<int>(kGeneralIcons.size())) return {};
  return DrawIcon(kGeneralIcons[static_cast<size_t>(number)], false, ratio);
}

}  // namespace kestrel::ui
