/*
 * Turns any text into one POSIX shell word: ShellWord leaves it bare only when every byte is from
 * a short set of characters, uses dollar-single quoting when any control byte is present, and
 * otherwise uses plain single quotes.
 */
#include "jobs/shell_words.h"

#include <cstdio>

namespace kestrel::jobs {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the quote, adds an escaped
  // quote and reopens: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string DollarQuoted(const std::string& text) {
  std::string quoted = "$'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char octal[8];
      // %03o always writes three octal digits, so byte 1 becomes \001; the 8-byte buffer holds the
      // backslash, the digits and the terminator.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      quoted += octal;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "'";
}

std::string ShellWord(const std::string& text) {
  // An empty text is never plain, so it comes out as a quoted empty word instead of disappearing
  // from the command line.
  bool plain = !text.empty();
  for (unsigned char c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '/' || c == ',' || c == ':' ||
                      c == '=' || c == '+' || c == '@' || c == '%';
    plain = plain && safe;
  }
  if (plain) return text;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return DollarQuoted(text);
  return ShellQuoted(text);
}

}  // namespace kestrel::jobs
