// The names of a snapshot's files: a snapshot never replaces an earlier one. The files of
// one snapshot share a number, the first for which none of its names is taken in the
// folder: "Snapshot_full.bmp" ... for the first, then "Snapshot_full_1.bmp" ..., as
// destinations count "_(new)", "_(new_1)".
#pragma once

#include <string>
#include <vector>

namespace kestrel::jobs {

// `names` with the number n: n = 0 leaves them as they are, n >= 1 puts "_n" before each
// extension.
std::vector<std::string> NumberedSnapshotNames(const std::vector<std::string>& names, long long n);

// The paths in `folder` of the first numbered set of `names` whose files are all free;
// empty with `error` set when the folder cannot be searched or holds no free set.
std::vector<std::string> FreeSnapshotPaths(const std::string& folder,
                                           const std::vector<std::string>& names,
                                           std::string& error);

// The line that says where a snapshot went: "Snapshot saved: NAME in FOLDER", with the
// number of further files ("Snapshot saved: NAME and 3 more files in FOLDER").
std::string SnapshotSavedText(const std::vector<std::string>& paths);

}  // namespace kestrel::jobs
