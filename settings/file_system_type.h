// The kind of file system a folder lies on, which tells a disc (a CD or DVD: ISO 9660 or
// UDF) from a writable drive. The windows ask through a replaceable query so that tests
// can pretend a folder is on a disc.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::settings {

// "iso9660", "udf", "ext4", "btrfs", ... for the file system holding `path` (the nearest
// existing folder above it when it does not exist); "0x..." for one without a name here;
// empty when nothing above it can be read.
std::string FileSystemTypeOf(const std::string& path);

// True for the file systems of discs.
bool IsDiscFileSystem(std::string_view type);

}  // namespace kestrel::settings
