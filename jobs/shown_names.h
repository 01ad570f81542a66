// File names the windows got as text. Linux file names are bytes; a name that is not UTF-8
// reaches the windows (a command-line argument, a dropped address, the open-file dialog)
// as text in which each byte that is not UTF-8 became U+FFFD, and that text no longer
// names the file. The file it stands for is found again by comparing the names in each
// folder as the windows show them.
#pragma once

#include <functional>
#include <string>

namespace kestrel::jobs {

// The text the windows make of a name's bytes, in UTF-8.
using TShownName = std::function<std::string(const std::string& bytes)>;

// The existing file an absolute path stands for: `path` itself when it exists or holds no
// U+FFFD; else, folder by folder, the one entry whose shown name is that part of the path.
// `path` unchanged when no entry or more than one matches.
std::string FileBehindShownName(const std::string& path, const TShownName& shown);

}  // namespace kestrel::jobs
