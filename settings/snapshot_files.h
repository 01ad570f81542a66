// The files a snapshot writes: their base names in a fixed order, each written when both
// of its switches (size and format) are on. Each snapshot numbers its set so that none
// replaces an earlier one (jobs/snapshot_names.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_keys.h"

namespace kestrel::settings {

enum class TSnapshotPicture { kFull, kSmall };
enum class TSnapshotFormat { kBmp, kJpeg };

struct TSnapshotFile {
  std::string name;  // "Snapshot_full.bmp", ...
  TSnapshotPicture picture;
  TSnapshotFormat format;
};

// In writing order: full BMP, small BMP, full JPEG, small JPEG.
std::vector<TSnapshotFile> SnapshotFiles(const SnapshotSettings& snap);

// The file's path in the snapshot folder (a "/" is put between them when missing).
std::string SnapshotPath(std::string_view folder, std::string_view name);

// The JPEG quality to write with: jpgCmp kept within 1..100.
int SnapshotJpegQuality(const SnapshotSettings& snap);

}  // namespace kestrel::settings
