/*
 * Checks the text and keys of the format panel's typed boxes. CheckFrameSize keeps "as source" and
 * valid sizes, rounds odd or zero sides down to even, and reports anything else as invalid. The
 * three rate checks take "as source" or digits, and the audio bit rate may also have one fraction.
 * The key filters decide, one key at a time, what may enter a box.
 */
#include "jobs/format_panel_checks.h"

#include <algorithm>

#include "jobs/option_text.h"

namespace kestrel::jobs {
namespace {

bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

// At most 9 digits keep every value inside 32 bits.
bool IsCount(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c); });
}

bool IsDecimal(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return IsCount(text);
  // "12.2" splits into "12" and "2". "12." and ".5" fail because one part is empty, and a second
  // dot leaves the fraction with a non-digit.
  const std::string_view whole = text.substr(0, dot), fraction = text.substr(dot + 1);
  return IsCount(whole) && IsCount(fraction);
}

int EvenSide(int side) {
  // Rounds toward zero to even: 321 becomes 320, and 1 becomes 0, which becomes 2.
  const int even = side / 2 * 2;
  return even == 0 ? 2 : even;
}

}  // namespace

TFrameSizeCheck CheckFrameSize(std::string_view text) {
  TFrameSizeCheck check;
  check.text = std::string(text);
  // The text is lowered first, so "As Source" or any text holding it matches, unlike the exact
  // match of the rate checks.
  if (Lower(text).find(kAsSource) != std::string::npos) {
    check.verdict = TFrameSizeVerdict::kAsSource;
    return check;
  }
  // With the last "x", "1x2x3" gives the width "1x2", which fails IsCount and makes the size
  // invalid.
  const size_t x = text.rfind('x');
  const std::string_view width = x == std::string_view::npos ? "" : text.substr(0, x);
  const std::string_view height = x == std::string_view::npos ? "" : text.substr(x + 1);
  if (!IsCount(width) || !IsCount(height)) {
    check.verdict = TFrameSizeVerdict::kInvalid;
    check.message = TPanelMessage{"", std::string(kFrameSizeInvalidText)};
    return check;
  }
  // Both sides passed IsCount, so they hold at most 9 digits.
  const int w = *ParseInteger(width), h = *ParseInteger(height);
  if (w % 2 == 0 && h % 2 == 0 && w != 0 && h != 0) {
    check.verdict = TFrameSizeVerdict::kValid;
    return check;
  }
  // "321x240" becomes "320x240", and "0x240" becomes "2x240".
  check.verdict = TFrameSizeVerdict::kCorrected;
  check.text = std::to_string(EvenSide(w)) + "x" + std::to_string(EvenSide(h));
  check.message =
      TPanelMessage{std::string(kFrameSizeCorrectionTitle),
                    "Frame Size must be a multiple of 2.\nThe correct value:" + check.text};
  return check;
}

bool IsValidVideoBitRate(std::string_view text) {
  return text == kAsSource || IsCount(text);
}

bool IsValidSampleRate(std::string_view text) {
  return text == kAsSource || IsCount(text);
}

bool IsValidAudioBitRate(std::string_view text) {
  return text == kAsSource || IsDecimal(text);
}

TKeyVerdict FilterFrameSizeKey(std::string_view current_text, char32_t key) {
  // An empty box takes any key, so a first letter such as the "a" of "as source" can be typed.
  if (current_text.empty() || key == kBackspaceKey || IsDigit(key)) return TKeyVerdict::kAccept;
  if (key == 'x' && current_text.find('x') == std::string_view::npos) return TKeyVerdict::kAccept;
  return TKeyVerdict::kRefuse;
}

TKeyVerdict FilterNumberKey(char32_t key) {
  return key == kBackspaceKey || IsDigit(key) ? TKeyVerdict::kAccept
                                              : TKeyVerdict::kRefuseWithMessage;
}

}  // namespace kestrel::jobs
