// The checks of the format panel's typed boxes: what a key may add to a box, and whether
// the text of a box is a value the profile can store. Shared by the main window's panel
// and the format settings dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::jobs {

// A message a check asks the window to show. An empty title means the application's
// title; every message has one OK button.
struct TPanelMessage {
  std::string title;
  std::string text;
  bool error = false;  // shown with the error icon, else plain

  bool operator==(const TPanelMessage&) const = default;
};

inline constexpr std::string_view kFrameSizeInvalidText = "Frame Size is not a valid value!";
inline constexpr std::string_view kFrameSizeCorrectionTitle = "Input Error!";
inline constexpr std::string_view kVideoBitRateInvalidText = "Video BitRate is not a valid value!";
inline constexpr std::string_view kSampleRateInvalidText = "Audio SampleRate is not a valid value!";
inline constexpr std::string_view kAudioBitRateInvalidText = "Audio BitRate is not a valid value!";
inline constexpr std::string_view kNumbersOnlyText = "Please enter a number.";
inline constexpr std::string_view kAsSource = "as source";

enum class TFrameSizeVerdict {
  kAsSource,   // "as source" in any case: kept, nothing is stored
  kValid,      // two even, non-zero sides
  kCorrected,  // odd or zero sides, rounded toward zero to even (0 becomes 2)
  kInvalid,    // no "x", or a side that is not a count of pixels
};

struct TFrameSizeCheck {
  TFrameSizeVerdict verdict = TFrameSizeVerdict::kInvalid;
  std::string text;  // the text to keep: the corrected size for kCorrected
  std::optional<TPanelMessage> message;
};

// The text is split at its last lower-case "x"; both sides must be unsigned decimal
// numbers (a sign is refused: a negative side is no size).
TFrameSizeCheck CheckFrameSize(std::string_view text);

// Unsigned decimal numbers of at most 9 digits, or exactly "as source"; the audio bit rate
// may also have a fraction ("12.2").
bool IsValidVideoBitRate(std::string_view text);
bool IsValidSampleRate(std::string_view text);
bool IsValidAudioBitRate(std::string_view text);

enum class TKeyVerdict {
  kAccept,
  kRefuse,             // dropped with a beep
  kRefuseWithMessage,  // dropped with a beep and kNumbersOnlyText
};

inline constexpr char32_t kBackspaceKey = 8;

// Frame size: an empty box takes any key; otherwise digits, backspace and, while the text
// holds no "x", the letter "x".
TKeyVerdict FilterFrameSizeKey(std::string_view current_text, char32_t key);
// Bit rates and sample rate: digits and backspace only.
TKeyVerdict FilterNumberKey(char32_t key);

}  // namespace kestrel::jobs
