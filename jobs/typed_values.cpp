/*
 * Reads typed times and percentages as strict digit strings. Text is trimmed of spaces and tabs,
 * and times are split on colons into hours, minutes and seconds, with each part checked before any
 * arithmetic. A failure sets `error` to a help sentence and returns none; a success clears
 * `error`.
 */
#include "jobs/typed_values.h"

#include <cmath>
#include <vector>

#include "medialib/text_utils.h"

namespace kestrel::jobs {
namespace {

constexpr char kTimeHelp[] = "Type a time as H:MM:SS.mmm or in seconds, e.g. 0:01:02.500 or 62.5.";
constexpr char kPercentHelp[] = "Type a whole number from 0 to 100 (percent).";

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Whole digits; none when there are none or too many.
std::optional<long long> WholeNumber(const std::string& text) {
  // At most nine digits, so stoll cannot overflow, and even 999999999 hours in microseconds fits
  // in 64 bits.
  if (!AllDigits(text) || text.size() > 9) return std::nullopt;
  return std::stoll(text);
}

// "SS" or "SS.fff" in microseconds (fractions rounded to the microsecond).
std::optional<std::int64_t> Seconds(const std::string& text) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  // ".5" has an empty whole part with the dot at 0 and reads as 0.5 s; an empty text or "5."
  // fails.
  const std::optional<long long> seconds = WholeNumber(whole.empty() && dot == 0 ? "0" : whole);
  if (!seconds || (dot != std::string::npos && !AllDigits(fraction))) return std::nullopt;
  const double part = fraction.empty() ? 0 : std::stod("0." + fraction);
  // "1.2345678" gives 1000000 + llround(234567.8) = 1234568 µs.
  return *seconds * 1000000 + std::llround(part * 1000000);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace

std::optional<std::int64_t> ParseTypedTime(const std::string& text, std::int64_t duration_us,
                                           std::string& error) {
  const std::vector<std::string> parts = Split(Trimmed(text), ':');
  std::optional<std::int64_t> time;
  // More than three parts leave `time` empty, so the loop is skipped and the help sentence is set.
  if (parts.size() <= 3) time = Seconds(parts.back());
  // Before the seconds: minutes, then hours; below an hour or a minute they stay under 60.
  for (size_t i = 0; time && i + 1 < parts.size(); ++i) {
    const std::optional<long long> value = WholeNumber(parts[i]);
    const bool first = i == 0;
    if (!value || (!first && *value >= 60)) {
      time.reset();
      break;
    }
    // With three parts, index 0 counts hours and index 1 minutes; with two, index 0 counts
    // minutes. The first part may pass 59, so "90:00" is 90 minutes.
    const std::int64_t unit = parts.size() - i == 3 ? 3600 : 60;
    *time += *value * unit * 1000000;
  }
  // Seconds after a colon must stay under 60: "1:75" fails, while a plain "75" is 75 s.
  if (time && parts.size() > 1 && Seconds(parts.back()).value_or(0) >= 60000000) time.reset();
  if (!time) {
    error = kTimeHelp;
    return std::nullopt;
  }
  if (duration_us > 0 && *time > duration_us) {
    error = "The time is past the end of the file (" + FormatTime(duration_us) + ").";
    return std::nullopt;
  }
  error.clear();
  return time;
}

std::optional<int> ParseTypedPercent(const std::string& text, std::string& error) {
  std::string number = Trimmed(text);
  // One trailing "%" is dropped along with any spaces before it, so " 50 %" reads as 50.
  if (!number.empty() && number.back() == '%')
    number = Trimmed(number.substr(0, number.size() - 1));
  const std::optional<long long> value = WholeNumber(number);
  if (!value || *value > 100) {
    error = kPercentHelp;
    return std::nullopt;
  }
  error.clear();
  return static_cast<int>(*value);
}

}  // namespace kestrel::jobs
