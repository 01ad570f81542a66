// The seven colour skins, chosen by number (stored as "skinIndex"), as data: each skin is
// a handful of colours that the windows turn into a palette and a small style sheet, plus
// the colour of the job list's odd rows. Colours are 0xRRGGBB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrel::app {

inline constexpr std::array<std::string_view, 7> kSkinNames = {
    "Default", "Gray", "Orange", "Purple", "Red", "Green", "Light blue"};

struct SkinColours {
  std::uint32_t window;     // window and dialog background
  std::uint32_t button;     // buttons, tool bar, headers
  std::uint32_t accent;     // group frames, separators, hover
  std::uint32_t highlight;  // selected text in fields and menus, group titles
  std::uint32_t odd_row;    // the job list's odd rows (the even ones are white)
};

inline constexpr std::array<SkinColours, 7> kSkinColours = {{
    {0xEEF1F8, 0xE3E8F4, 0x7AA0DA, 0x3D6FC4, 0xE2E6F6},  // Default
    {0xEFEFEF, 0xE2E2E2, 0xA0A0A0, 0x5E5E5E, 0xECECEC},  // Gray
    {0xFBF6EC, 0xF5E6C8, 0xE3AA55, 0xC46F12, 0xF8F2E0},  // Orange
    {0xF8F0F6, 0xEBDAE7, 0xBF8CBB, 0x86427F, 0xF6E6F1},  // Purple
    {0xFAF0F0, 0xF0D8D8, 0xD98A8A, 0xAD3030, 0xF7E1E1},  // Red
    {0xF0F8EF, 0xDAEED8, 0x8CC98A, 0x2F7F2D, 0xE2F7E1},  // Green
    {0xEFF7FB, 0xD9ECF6, 0x86BFDD, 0x1F78A8, 0xE1F0F7},  // Light blue
}};

// Colours every skin keeps: the job list's even rows, its current row and the picker's
// rows, the setting boxes' items.
inline constexpr std::uint32_t kEvenRowColour = 0xFFFFFF;
inline constexpr std::uint32_t kFocusFill = 0xB9CCEC;  // focused row or item
inline constexpr std::uint32_t kFocusFrame = 0x7AA0DA;
inline constexpr std::uint32_t kCurrentFill = 0xE5ECF8;  // current row without focus
inline constexpr std::uint32_t kCurrentFrame = 0x98B5E2;
inline constexpr std::uint32_t kPickerRowFill = 0xF6F7F8;  // the picker's other rows
inline constexpr std::uint32_t kProfileText = 0x000080;    // profile rows of the picker

struct SkinChoice {
  int skin = 0;                      // the skin to apply
  std::optional<int> checked_entry;  // the Skin menu entry to check, if any
};

// 0..6 apply and check that skin; any other number applies Default and checks nothing.
SkinChoice SkinForNumber(int stored_number);

}  // namespace kestrel::app
