// Texts the editing dialogs build from a job: shortened source paths for their labels and
// captions.
#pragma once

#include <string>

namespace kestrel::jobs {

// `path` when it has at most `longest` characters; otherwise its first `head` characters,
// "..", its extension (with the dot) and two spaces. Characters are counted in UTF-8
// code points, and a cut never splits one.
std::string ShortenedPath(const std::string& path, int longest, int head);

// The crop and trim dialogs' source labels (at most 50 characters whole, else 44 kept).
std::string SourceLabelText(const std::string& path);
// The watermark dialog's caption: "Watermark  " and the path (55 whole, else 50 kept).
std::string WatermarkCaption(const std::string& path);

}  // namespace kestrel::jobs
