/*
 * Turns the snapshot switches into the list of files to write, joins a file name to the snapshot
 * folder, and clamps the JPEG quality.
 */
#include "settings/snapshot_files.h"

#include <algorithm>

namespace kestrel::settings {

std::vector<TSnapshotFile> SnapshotFiles(const SnapshotSettings& snap) {
  using P = TSnapshotPicture;
  using F = TSnapshotFormat;
  const struct {
    const char* name;
    P picture;
    F format;
    bool wanted;
  } all[] = {
      {"Snapshot_full.bmp", P::kFull, F::kBmp, snap.full_size && snap.bmp},
      {"Snapshot_small.bmp", P::kSmall, F::kBmp, snap.small_size && snap.bmp},
      {"Snapshot_full.jpg", P::kFull, F::kJpeg, snap.full_size && snap.jpg},
      {"Snapshot_small.jpg", P::kSmall, F::kJpeg, snap.small_size && snap.jpg},
  };
  std::vector<TSnapshotFile> files;
  // A file is kept only when both its size switch and its format switch are on; with all switches
  // off the list is empty.
  for (const auto& file : all)
    if (file.wanted) files.push_back({file.name, file.picture, file.format});
  return files;
}

std::string SnapshotPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder yields "/" followed by the name, for example "/Snapshot_full.bmp".
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

int SnapshotJpegQuality(const SnapshotSettings& snap) {
  // Example: a quality of 0 becomes 1 and 250 becomes 100.
  return std::clamp(snap.jpeg_quality, 1, 100);
}

}  // namespace kestrel::settings
