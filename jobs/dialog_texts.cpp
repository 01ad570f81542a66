#include "jobs/dialog_texts.h"

#include <cstddef>

namespace kestrel::jobs {
namespace {

bool ContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of code point `count` (the size when the text has fewer).
std::size_t OffsetOfCodePoint(const std::string& text, int count) {
  std::size_t at = 0;
  for (int seen = 0; at < text.size(); ++at) {
    if (ContinuationByte(text[at])) continue;
    if (seen++ == count) return at;
  }
  return text.size();
}

// The extension with its dot, of the file name part only.
std::string ExtensionOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

}  // namespace

std::string ShortenedPath(const std::string& path, int longest, int head) {
  if (OffsetOfCodePoint(path, longest) == path.size()) return path;
  return path.substr(0, OffsetOfCodePoint(path, head)) + ".." + ExtensionOf(path) + "  ";
}

std::string SourceLabelText(const std::string& path) {
  return ShortenedPath(path, 50, 44);
}

std::string WatermarkCaption(const std::string& path) {
  return "Watermark  " + ShortenedPath(path, 55, 50);
}

}  // namespace kestrel::jobs
