// The file system type of a folder, which tells discs from drives.
#include "settings/file_system_type.h"

#include <gtest/gtest.h>

#include "tests/settings/temp_files.h"

namespace kestrel::settings {
namespace {

TEST(FileSystemType, FoldersAndTheirMissingChildrenShareTheirType) {
  const std::string folder = test::FreshDir("fs_type");
  const std::string type = FileSystemTypeOf(folder);
  ASSERT_FALSE(type.empty());
  EXPECT_FALSE(IsDiscFileSystem(type));
  EXPECT_EQ(FileSystemTypeOf(folder + "/not/yet/made"), type);
  EXPECT_EQ(FileSystemTypeOf("/proc"), "0x9fa0");  // one without a name here
  EXPECT_EQ(FileSystemTypeOf(""), "");
}

TEST(FileSystemType, DiscsAreIso9660AndUdf) {
  EXPECT_TRUE(IsDiscFileSystem("iso9660"));
  EXPECT_TRUE(IsDiscFileSystem("udf"));
  for (const char* other : {"ext4", "vfat", "tmpfs", "0x9fa0", ""})
    EXPECT_FALSE(IsDiscFileSystem(other)) << other;
}

}  // namespace
}  // namespace kestrel::settings
