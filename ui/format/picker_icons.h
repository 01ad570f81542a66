// The pictures of the profile picker, drawn by the program: the collapse glyphs and the
// 20 x 20 category icons of the general list (28, numbers 0 to 27) and the console list
// (3, numbers 0 to 2).
#pragma once

#include <QPixmap>

#include "settings/profile_table.h"

namespace kestrel::ui {

inline constexpr int kPickerIconSize = 20;

// Image 0 of the glyph list (collapsed) or image 1 (expanded).
QPixmap CategoryGlyph(bool collapsed, qreal device_pixel_ratio);
// The icon at `number` of a list; an empty pixmap for a number the list does not have.
QPixmap CategoryIcon(settings::IconList list, int number, qreal device_pixel_ratio);

}  // namespace kestrel::ui
