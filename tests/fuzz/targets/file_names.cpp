// File names handed to the media libraries, with avformat loaded so that its protocols are
// known: a local name never reads as a protocol once made a URL or an absolute path, and
// the URL gives back exactly the name it was made from.
#include "medialib/file_names.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/media_libraries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrel::fuzz::LoadMediaLibraries(kestrel::kProbeLibs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string name = kestrel::fuzz::Pieces(kestrel::fuzz::Text(data, size), '\0', 2)[0];
  const std::string url = kestrel::FileNameToURL(name);
  if (kestrel::IsProtocolURL(name)) {
    FUZZ_CHECK(url == name);
  } else {
    FUZZ_CHECK(!kestrel::IsProtocolURL(url));
    FUZZ_CHECK(kestrel::URLToFileName(url) == name);
  }
  const std::string local = kestrel::LocalFilePath(name);
  if (!local.empty() && local[0] == '/') FUZZ_CHECK(!kestrel::IsProtocolURL(local));
  return 0;
}
