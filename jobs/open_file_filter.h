// The media files the program offers to open: the open-file dialog's 36 filter entries,
// and the extensions they name, which also decide what a dropped folder adds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::jobs {

struct TFileFilterEntry {
  std::string_view description;
  std::string_view patterns;  // "*.a;*.b;", as the dialog's filter lists them
};

// The 36 entries in their order; the first is preselected.
const std::vector<TFileFilterEntry>& OpenFileFilter();

// The patterns of an entry one by one ("*.mpg", "*.mpeg").
std::vector<std::string> PatternsOf(const TFileFilterEntry& entry);

// The extensions (lower case, without dot) named by the entries before "All files".
const std::vector<std::string>& MediaExtensions();
// True when the name's extension is one of them, in any case.
bool IsMediaFileName(std::string_view name);

// Dropped or chosen paths as files to add, in order: a file stays as it is; a folder
// gives the media files inside it and its subfolders (by IsMediaFileName), sorted by
// path; links to folders are not followed. Paths that do not exist are kept (adding them
// reports them).
std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths);

}  // namespace kestrel::jobs
