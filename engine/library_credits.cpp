/*
 * Builds the About box's credit list. It probes the loaded codec library by name for each known
 * encoder wrapper, and any GPL wrapper found turns the media libraries' licence line from LGPL to
 * GPL. It then names each loaded media library by its file name and adds SDL when that is loaded.
 * The found encoders come last.
 */
#include "engine/library_credits.h"

#include <string_view>

#include "medialib/av.h"
#include "medialib/library_loader.h"

namespace kestrel {
namespace {

struct EncoderLibrary {
  std::string_view encoder;  // the codec library's name of its wrapper
  std::string_view name;
  std::string_view licence;
  bool gpl;  // the codec library may carry it only when built under the GPL
};

// The table's order is the order in which found encoders appear at the end of the list.
constexpr EncoderLibrary kEncoderLibraries[] = {
    {"libx264", "x264", "GPL 2 or later", true},
    {"libx265", "x265", "GPL 2 or later", true},
    {"libxvid", "Xvid", "GPL 2 or later", true},
    {"libmp3lame", "LAME", "LGPL 2 or later", false},
    {"libfdk_aac", "Fraunhofer FDK AAC", "FDK AAC licence", false},
    {"libvorbis", "Vorbis", "BSD 3-clause", false},
    {"libopus", "Opus", "BSD 3-clause", false},
    {"libtheora", "Theora", "BSD 3-clause", false},
    {"libvpx", "libvpx (VP8, VP9)", "BSD 3-clause", false},
    {"libaom-av1", "AOM AV1", "BSD 2-clause", false},
    {"libtwolame", "TwoLAME", "LGPL 2.1 or later", false},
    {"libopencore_amrnb", "OpenCORE AMR", "Apache 2.0", false},
    {"libspeex", "Speex", "BSD 3-clause", false},
};

constexpr TLibraryIndex kMediaLibraries[] = {liAVCodec, liAVFormat,   liAVFilter, liAVUtil,
                                             liSwScale, liSwResample, liAVDevice};

}  // namespace

std::vector<TLibraryCredit> LoadedLibraryCredits() {
  std::vector<TLibraryCredit> encoders;
  bool gpl = false;
  if (IsLibLoaded(liAVCodec)) {
    for (const EncoderLibrary& library : kEncoderLibraries) {
      // An encoder is credited only when the codec library finds it by name; wrappers it was built
      // without are skipped.
      if (!av::avcodec_find_encoder_by_name(std::string(library.encoder).c_str())) continue;
      encoders.push_back({std::string(library.name), std::string(library.licence)});
      gpl = gpl || library.gpl;
    }
  }
  // A codec library that carries a GPL encoder was built under the GPL as a whole.
  const std::string ffmpeg_licence = gpl ? "GPL 2 or later" : "LGPL 2.1 or later";
  std::vector<TLibraryCredit> credits;
  for (const TLibraryIndex library : kMediaLibraries) {
    if (!IsLibLoaded(library)) continue;
    const std::string file = LibraryFileName(library);
    // Everything from ".so" on is cut for the label, so "libavcodec.so.59" gives "FFmpeg
    // libavcodec (libavcodec.so.59)"; a file name without ".so" is kept whole, because find
    // returns npos.
    credits.push_back(
        {"FFmpeg " + file.substr(0, file.find(".so")) + " (" + file + ")", ffmpeg_licence});
  }
  if (IsLibLoaded(liSDL)) credits.push_back({"SDL2 (" + LibraryFileName(liSDL) + ")", "zlib"});
  credits.insert(credits.end(), encoders.begin(), encoders.end());
  return credits;
}

}  // namespace kestrel
