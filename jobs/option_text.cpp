/*
 * Strict readers for profile texts: each one checks the whole text by hand before converting it,
 * so leading blanks, trailing characters and bare signs are refused rather than partly read. Trim,
 * Lower and Trunc are the helpers the option builder uses.
 */
#include "jobs/option_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kestrel::jobs {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Advances past digits; returns how many.
size_t SkipDigits(std::string_view text, size_t& i) {
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i - start;
}

void SkipSign(std::string_view text, size_t& i) {
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  size_t i = 0;
  SkipSign(text, i);
  // "+", "12a" and " 12" are refused.
  if (SkipDigits(text, i) == 0 || i != text.size()) return std::nullopt;
  const std::string copy(text);
  errno = 0;
  // The digits are already checked; ERANGE covers texts beyond long long. The range test then
  // refuses 32-bit overflow such as "3000000000".
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::optional<long double> ParseNumber(std::string_view text) {
  size_t i = 0;
  SkipSign(text, i);
  // Digits on either side of the dot count, so ".5" and "5." are accepted but "." is not.
  size_t digits = SkipDigits(text, i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += SkipDigits(text, i);
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    SkipSign(text, i);
    // An exponent needs digits: "1e" and "1e+" are refused.
    if (SkipDigits(text, i) == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars reads "." whatever the locale (strtold would follow the user's, where a
  // comma may be the separator and "29.97" would read as 29).
  const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
  long double value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  // Out-of-range values such as "1e99999" fail here, whether as an error from from_chars or as a
  // non-finite result.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Trim(std::string_view text) {
  // Blanks and control characters, as the list boxes' texts may carry them.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::int64_t Trunc(long double value) {
  if (std::isnan(value)) return 0;
  constexpr long double kMax = 9223372036854775807.0L;
  // The tests run before the cast, because casting an out-of-range value to int64 is undefined.
  // Inside the range the cast drops the fraction: -2.7 gives -2.
  if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace kestrel::jobs
