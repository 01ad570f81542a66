// The destination of a conversion: the source's base name with "_(new)" (or "_(new_N)",
// the first N from 1 that is free) and the profile's extension, in the output folder.
#pragma once

#include <set>
#include <string>

#include "settings/ini_file.h"

namespace kestrel::jobs {

// Longest destination file name, in bytes: the file is written under a longer temporary
// name first (output_claims.h), a stopped one is kept under a longer name that says it is
// partial, and all of them must fit the file system's 255 bytes.
inline constexpr size_t kMaxDestFileNameBytes = 230;

// The names a destination may take: folder + base + "_(new)" or "_(new_N)" + suffix.
struct TDestPattern {
  std::string folder;  // absolute, ends with "/"
  std::string base;    // the source's base name, shortened to fit (whole characters)
  std::string suffix;  // "." + the profile's extension
  // n = 0 gives base_(new)suffix, n >= 1 gives base_(new_n)suffix.
  std::string Candidate(long long n) const;
};

struct TDestName {
  std::string path;  // empty when no name could be had (see error)
  TDestPattern pattern;
  std::string warning;  // the output folder could not be created and the default is used
  std::string error;    // no usable folder, or no free name in it
  bool ok() const { return error.empty(); }
};

// What naming may do to the output folder.
enum class TFolderUse {
  kCreate,    // create it (or fall back to the default folder, which is written back)
  kLookOnly,  // only look: nothing is created or written (printing what a run would do)
};

// `suffix` is "." followed by the profile's extension. The output folder ("OutPutDir")
// is checked first (settings/output_folder.h): a folder that cannot be created is
// replaced by the default one, which is written back. The result never names an
// existing file or link, nor a name another run is writing to, so no conversion
// overwrites anything that was there when the name was made. Names in `reserved` (given
// to other jobs of the same run, whose files do not exist yet) count as taken too. A
// folder that cannot be searched, or a path the system refuses, is an error; a base name
// too long for the file system is shortened by whole UTF-8 characters.
TDestName MakeDestName(settings::IniFile& settings, const std::string& source,
                       const std::string& suffix, const std::set<std::string>& reserved = {},
                       TFolderUse use = TFolderUse::kCreate);

// The name a destination is written under until the conversion is complete: hidden, in
// the same folder, with the destination's extension last (which decides the container).
inline constexpr const char* kPartialPrefix = ".kestrel-part-";
std::string PartialName(const std::string& destination);
bool IsPartialName(const std::string& file_name);

// The name a stopped conversion's file is kept under, saying that it holds only part of
// the source: "NAME_(new) (partial).EXT" for n = 0, "NAME_(new) (partial N).EXT" from
// n = 2 on (n = 1 gives the same as 0).
std::string KeptPartialName(const std::string& destination, long long n);

// Whether a name is free in its folder: the reason when that cannot be told (the folder
// cannot be searched, the path is too long), else empty with `taken` set.
std::string NameTaken(const std::string& path, bool& taken);

// The first free name of the pattern from `first` on, skipping `reserved`; empty with
// `error` set when none can be had.
std::string FirstFreeName(const TDestPattern& pattern, long long first,
                          const std::set<std::string>& reserved, std::string& error);

// `text` cut to at most `max_bytes` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t max_bytes);

}  // namespace kestrel::jobs
