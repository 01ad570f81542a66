// Values kept one per line in the program's own small text files (the kept job list, the
// output folders' records): a backslash and each listed character are written as a
// backslash and a letter, so that a value never breaks its line.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::jobs {

struct TLineEscape {
  char plain;   // the character in the value
  char letter;  // written as "\" + letter
};

std::string EscapeLine(std::string_view value, std::initializer_list<TLineEscape> escapes);

// Nothing for a text no value gives (a lone backslash at the end, an unknown letter).
std::optional<std::string> UnescapeLine(std::string_view text,
                                        std::initializer_list<TLineEscape> escapes);

}  // namespace kestrel::jobs
