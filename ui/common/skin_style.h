// Applies a skin (app/skins.h) to the whole program: the application's palette and one
// small style sheet, so every window, dialog and menu opened later takes it too.
#pragma once

#include <QColor>
#include <cstdint>

namespace kestrel::ui {

inline QColor SkinColour(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// Skin numbers outside 0..6 apply the Default skin.
void ApplySkin(int skin);
// The skin applied last (0 before any).
int CurrentSkin();
// The job list's odd-row colour of the current skin.
QColor OddRowColour();

}  // namespace kestrel::ui
