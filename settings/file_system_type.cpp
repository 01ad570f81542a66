#include "settings/file_system_type.h"

#include <sys/vfs.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace kestrel::settings {
namespace {

struct NamedMagic {
  std::uint32_t magic;
  const char* name;
};

// The file systems' numbers as statfs reports them (linux/magic.h).
constexpr NamedMagic kTypes[] = {
    {0x9660, "iso9660"},   {0x15013346, "udf"},   {0xEF53, "ext4"},        {0x9123683E, "btrfs"},
    {0x58465342, "xfs"},   {0x01021994, "tmpfs"}, {0x794C7630, "overlay"}, {0x4D44, "vfat"},
    {0x2011BAB0, "exfat"}, {0x5346544E, "ntfs"},  {0x6969, "nfs"},         {0xFF534D42, "cifs"},
    {0x65735546, "fuse"},  {0x2FC12FC1, "zfs"},   {0xF2F52010, "f2fs"},
};

}  // namespace

std::string FileSystemTypeOf(const std::string& path) {
  std::filesystem::path at(path);
  struct statfs info {};
  while (statfs(at.c_str(), &info) != 0) {
    if (!at.has_relative_path()) return {};
    at = at.parent_path();
  }
  const auto magic = static_cast<std::uint32_t>(info.f_type);
  for (const NamedMagic& type : kTypes)
    if (type.magic == magic) return type.name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", magic);
  return hex;
}

bool IsDiscFileSystem(std::string_view type) {
  return type == "iso9660" || type == "udf";
}

}  // namespace kestrel::settings
