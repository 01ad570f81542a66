// The shortened source paths the windows show where a whole path does not fit. Lengths
// are counted in characters (UTF-8), and a character is never cut in two.
#pragma once

#include <string>

namespace kestrel::jobs {

// The progress window's "File:": whole when shorter than 51 characters, else its first 44
// characters, ".." and its extension (with the dot).
std::string ShortCaption(const std::string& caption);

// The file information window's "File Name:": whole when shorter than 46 characters, else
// its first 40 characters, "..", its extension (with the dot) and two spaces.
std::string ShortFileInfoName(const std::string& path);

}  // namespace kestrel::jobs
