/*
 * Escaping and unescaping undo each other for the same escape list: a backslash becomes two, each
 * listed character becomes a backslash and its letter, and any other sequence after a backslash is
 * refused.
 */
#include "jobs/line_escape.h"

namespace kestrel::jobs {

std::string EscapeLine(std::string_view value, std::initializer_list<TLineEscape> escapes) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    char letter = c == '\\' ? '\\' : '\0';
    // A later entry overrides an earlier one, and an entry whose plain character is '\\' replaces
    // the doubling.
    for (const TLineEscape& escape : escapes)
      if (c == escape.plain) letter = escape.letter;
    if (letter != '\0') out += '\\';
    out += letter != '\0' ? letter : c;
  }
  return out;
}

std::optional<std::string> UnescapeLine(std::string_view text,
                                        std::initializer_list<TLineEscape> escapes) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash as the last character has no letter to read.
    if (++i == text.size()) return std::nullopt;
    if (text[i] == '\\') {
      out += '\\';
      continue;
    }
    bool known = false;
    for (const TLineEscape& escape : escapes) {
      if (text[i] != escape.letter) continue;
      out += escape.plain;
      known = true;
      break;
    }
    if (!known) return std::nullopt;
  }
  return out;
}

}  // namespace kestrel::jobs
