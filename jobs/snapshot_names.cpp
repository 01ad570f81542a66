/*
 * Finds a numbered set of snapshot file names in which no file exists yet, and builds the line
 * that reports where the files went. FreeSnapshotPaths tries n = 0, 1, 2 ... through
 * NumberedSnapshotNames, maps each name to a path with SnapshotPath and asks NameTaken about each
 * one. It stops at the first set with nothing taken. SnapshotSavedText then describes the chosen
 * paths.
 */
#include "jobs/snapshot_names.h"

#include <filesystem>

#include "jobs/dest_name.h"
#include "settings/snapshot_files.h"

namespace kestrel::jobs {
namespace {

// Past this many sets the folder is full of them: say so instead of counting on.
constexpr long long kMaxSets = 100000;

}  // namespace

std::vector<std::string> NumberedSnapshotNames(const std::vector<std::string>& names, long long n) {
  if (n == 0) return names;
  std::vector<std::string> numbered;
  for (const std::string& name : names) {
    const std::filesystem::path path(name);
    // Stem and extension split at the last dot, so Snapshot_full.bmp with n = 2 becomes
    // Snapshot_full_2.bmp.
    numbered.push_back(path.stem().string() + "_" + std::to_string(n) + path.extension().string());
  }
  return numbered;
}

std::vector<std::string> FreeSnapshotPaths(const std::string& folder,
                                           const std::vector<std::string>& names,
                                           std::string& error) {
  for (long long n = 0; n < kMaxSets; ++n) {
    std::vector<std::string> paths;
    bool free = true;
    for (const std::string& name : NumberedSnapshotNames(names, n)) {
      std::string path = settings::SnapshotPath(folder, name);
      bool taken = false;
      // A non-empty reason from NameTaken ends the whole search, not just this number, and returns
      // no paths.
      if (const std::string why = NameTaken(path, taken); !why.empty()) {
        error = "Cannot use the snapshot folder " + folder + ": " + why;
        return {};
      }
      if (taken) {
        free = false;
        break;
      }
      paths.push_back(std::move(path));
    }
    if (free) return paths;
  }
  error = "No free snapshot name in " + folder;
  return {};
}

std::string SnapshotSavedText(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  const std::filesystem::path first(paths.front());
  std::string text = "Snapshot saved: " + first.filename().string();
  // A single path adds nothing here; one further path reads "and 1 more file", and more use the
  // plural with the count.
  const size_t more = paths.size() - 1;
  if (more == 1) text += " and 1 more file";
  if (more > 1) text += " and " + std::to_string(more) + " more files";
  return text + " in " + first.parent_path().string();
}

}  // namespace kestrel::jobs
