#include "jobs/short_path.h"

#include <algorithm>

namespace kestrel::jobs {
namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters of a UTF-8 text (bytes that start a character).
size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The first `count` characters, never cutting one in two.
std::string FirstCharacters(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
    ++end;
    while (end < text.size() && IsContinuationByte(text[end])) ++end;
  }
  return text.substr(0, end);
}

// The extension of the file name with its dot; empty when the name has none.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return has_ext ? path.substr(dot) : std::string();
}

std::string Shortened(const std::string& path, size_t shorter_than, size_t kept, const char* tail) {
  if (CharacterCount(path) < shorter_than) return path;
  return FirstCharacters(path, kept) + ".." + ExtensionOf(path) + tail;
}

}  // namespace

std::string ShortCaption(const std::string& caption) {
  return Shortened(caption, 51, 44, "");
}

std::string ShortFileInfoName(const std::string& path) {
  return Shortened(path, 46, 40, "  ");
}

}  // namespace kestrel::jobs
