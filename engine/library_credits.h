// The libraries this program runs on, as the About box names them: the media libraries
// the process has loaded (by their file names, which carry the major version) and the
// encoders' own libraries that the loaded codec library was built with, each with its
// licence.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

struct TLibraryCredit {
  std::string name;     // "FFmpeg libavcodec (libavcodec.so.59)", "x264"
  std::string licence;  // "LGPL 2.1 or later"
};

// The loaded media libraries and the encoders' libraries found in the loaded codec
// library; empty when no media library is loaded. Any thread.
std::vector<TLibraryCredit> LoadedLibraryCredits();

}  // namespace kestrel
