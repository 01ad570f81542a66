/*
 * Turns option value texts into booleans, integers and floating-point numbers. Each strict
 * conversion runs a private Parse helper, which trims blanks with TrimText, requires the whole
 * remaining text to be consumed, and reports failure by returning false. The strict conversions
 * then raise FFmpegException, while the Def variants return the fallback instead. Trimming and
 * case-insensitive comparison helpers sit alongside.
 */
#include "engine/option_values.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/ffmpeg_exception.h"

namespace kestrel {
namespace {

// errno catches values outside long long, and *end catches trailing text. For example, " 42 "
// gives 42, while "42x" and "" fail.
bool ParseInt64(const std::string& value, int64_t* out) {
  const std::string text = TrimText(value);
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = parsed;
  return true;
}

bool ParseInt32(const std::string& value, int* out) {
  int64_t parsed = 0;
  // The 64-bit parse is narrowed only after a range check, so "3000000000" fails here instead of
  // wrapping.
  if (!ParseInt64(value, &parsed) || parsed < INT_MIN || parsed > INT_MAX) return false;
  *out = static_cast<int>(parsed);
  return true;
}

bool ParseFloat(const std::string& value, double* out) {
  const std::string text = TrimText(value);
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // "1e999" sets ERANGE and fails. "nan" and "inf" parse, but the isfinite check rejects them.
  if (errno == ERANGE || *end != '\0' || !std::isfinite(parsed)) return false;
  *out = parsed;
  return true;
}

}  // namespace

bool OptionBool(const std::string& value) {
  // Only the exact text "0" is false; "false", "no" and "" all give true.
  return value != "0";
}

int OptionInt(const std::string& value) {
  int parsed = 0;
  if (!ParseInt32(value, &parsed))
    throw FFmpegException(FormatText("'%s' is not a valid integer value", value.c_str()));
  return parsed;
}

int64_t OptionInt64(const std::string& value) {
  int64_t parsed = 0;
  if (!ParseInt64(value, &parsed))
    throw FFmpegException(FormatText("'%s' is not a valid integer value", value.c_str()));
  return parsed;
}

double OptionFloat(const std::string& value) {
  double parsed = 0;
  if (!ParseFloat(value, &parsed))
    throw FFmpegException(FormatText("'%s' is not a valid floating point value", value.c_str()));
  return parsed;
}

int OptionIntDef(const std::string& value, int fallback) {
  int parsed = 0;
  return ParseInt32(value, &parsed) ? parsed : fallback;
}

double OptionFloatDef(const std::string& value, double fallback) {
  double parsed = 0;
  return ParseFloat(value, &parsed) ? parsed : fallback;
}

std::string TrimText(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

std::string LowerText(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return LowerText(a) == LowerText(b);
}

}  // namespace kestrel
