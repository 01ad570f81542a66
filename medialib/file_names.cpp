/*
 * Converts between local file names and library URLs. A name whose text before the first colon is
 * a protocol the loaded libraries know stays as it is, and any other name with a colon gets a
 * "file:" prefix, which URLToFileName strips again.
 */
#include "medialib/file_names.h"

#include <algorithm>
#include <filesystem>

#include "medialib/av.h"

namespace kestrel {
namespace {

constexpr char kFilePrefix[] = "file:";
constexpr size_t kFilePrefixLength = sizeof kFilePrefix - 1;

void AddProtocols(int output, std::vector<std::string>* names) {
  void* opaque = nullptr;
  while (const char* name = av::avio_enum_protocols(&opaque, output)) names->push_back(name);
}

}  // namespace

std::vector<std::string> KnownProtocols() {
  std::vector<std::string> names;
  // While the library is not loaded no protocol is known, so every name with a colon gets wrapped.
  if (!av::avio_enum_protocols) return names;
  AddProtocols(0, &names);
  AddProtocols(1, &names);
  std::sort(names.begin(), names.end());
  // The input and output lists can name the same protocol; the duplicates go, and the sorted order
  // is what binary_search needs.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool IsProtocolURL(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = name.substr(0, colon);
  // "file:" names are local names: a file may really be called "file:x.avi", and only
  // wrapping it gives that name back unchanged.
  if (scheme == "file") return false;
  const std::vector<std::string> known = KnownProtocols();
  return std::binary_search(known.begin(), known.end(), scheme);
}

std::string FileNameToURL(const std::string& name) {
  if (name.find(':') == std::string::npos || IsProtocolURL(name)) return name;
  return kFilePrefix + name;
}

std::string LocalFilePath(const std::string& path) {
  // Empty and absolute paths pass unchanged; when making the path absolute fails, it is returned
  // as given.
  if (path.empty() || path.front() == '/') return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

std::string URLToFileName(const std::string& url) {
  if (url.compare(0, kFilePrefixLength, kFilePrefix) == 0) return url.substr(kFilePrefixLength);
  return url;
}

}  // namespace kestrel
