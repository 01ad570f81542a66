// Fuzz targets that reach the media libraries load them once, as the programs do, and keep
// their log quiet: a fuzzer prints nothing per input.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "medialib/av.h"
#include "medialib/library_loader.h"

namespace kestrel::fuzz {

inline void LoadMediaLibraries(TLibrarySet set) {
  if (!LoadLibs(set)) {
    std::fprintf(stderr, "the media libraries do not load: %s\n", LastError().c_str());
    std::abort();
  }
  av::av_log_set_level(-8);
}

}  // namespace kestrel::fuzz
