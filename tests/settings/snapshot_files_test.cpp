// The files a snapshot writes: their switches, their order, their folder and quality.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/snapshot_files.h"

namespace kestrel::settings {
namespace {

TEST(SnapshotFiles, EachFileNeedsBothItsSwitchesAndTheOrderIsFixed) {
  const struct {
    bool full, small, bmp, jpg;
    std::vector<std::string> names;
  } cases[] = {
      {true, false, true, false, {"Snapshot_full.bmp"}},
      {true,
       true,
       true,
       true,
       {"Snapshot_full.bmp", "Snapshot_small.bmp", "Snapshot_full.jpg", "Snapshot_small.jpg"}},
      {false, true, false, true, {"Snapshot_small.jpg"}},
      {false, false, true, true, {}},
  };
  // Each case sets the four switches; a file is listed only when both its size switch and its
  // format switch are on, in the order full BMP, small BMP, full JPEG, small JPEG, so formats
  // alone give nothing.
  for (const auto& c : cases) {
    SnapshotSettings snap;
    snap.full_size = c.full, snap.small_size = c.small, snap.bmp = c.bmp, snap.jpg = c.jpg;
    std::vector<std::string> names;
    for (const TSnapshotFile& file : SnapshotFiles(snap)) names.push_back(file.name);
    EXPECT_EQ(names, c.names);
  }
  // Default settings have every switch on, so all four files come back, small BMP second and full
  // JPEG third.
  SnapshotSettings snap;
  const std::vector<TSnapshotFile> all = SnapshotFiles(snap);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].picture, TSnapshotPicture::kSmall);
  EXPECT_EQ(all[2].format, TSnapshotFormat::kJpeg);

  // A trailing slash on the folder is not doubled.
  EXPECT_EQ(SnapshotPath("/shots", "a.bmp"), "/shots/a.bmp");
  EXPECT_EQ(SnapshotPath("/shots/", "a.bmp"), "/shots/a.bmp");
  // The stored quality is clamped to 1 to 100: 0 is used as 1 and 250 as 100.
  for (const auto& [stored, used] : {std::pair{0, 1}, {30, 30}, {100, 100}, {250, 100}}) {
    snap.jpeg_quality = stored;
    EXPECT_EQ(SnapshotJpegQuality(snap), used);
  }
}

}  // namespace
}  // namespace kestrel::settings
