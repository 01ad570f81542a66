// Shared by the fuzz targets: a check that stops the run on a broken promise (a crash is
// what the fuzzer and the replay driver look for), and the input as text or as pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace kestrel::fuzz {

inline std::string Text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut at every `separator` (the pieces may be empty); at most `limit` pieces,
// the last one holding the rest.
inline std::vector<std::string> Pieces(std::string_view text, char separator, std::size_t limit) {
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < limit) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  pieces.emplace_back(text);
  return pieces;
}

}  // namespace kestrel::fuzz
