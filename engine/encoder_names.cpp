/*
 * Maps encoder names to substitutes when the loaded libavcodec cannot use them, and answers
 * availability and threading questions by looking encoders up by name. While libavcodec is not
 * loaded, names pass through unchanged and the other queries return false, except EncoderAvailable
 * for an empty name or "copy".
 */
#include "engine/encoder_names.h"

#include "engine/engine_log.h"
#include "engine/option_values.h"
#include "medialib/av.h"
#include "medialib/library_loader.h"

namespace kestrel {
namespace {

bool Usable(const std::string& name) {
  const AVCodec* codec = av::avcodec_find_encoder_by_name(name.c_str());
  // Experimental encoders count as unusable, so a substitute is tried for them.
  return codec && !(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL);
}

}  // namespace

const std::vector<TEncoderSubstitute>& EncoderSubstitutes() {
  static const std::vector<TEncoderSubstitute> kTable = {
      {"libfaac", "aac"},
      {"libflac", "flac"},
      {"vorbis", "libvorbis"},       // the native one is experimental
      {"libopencore_amrnb", "aac"},  // only libavcodec-extra has AMR-NB encoding
  };
  return kTable;
}

std::string EncoderNameInUse(const std::string& name) {
  if (!IsLibLoaded(liAVCodec)) return name;
  for (const TEncoderSubstitute& row : EncoderSubstitutes()) {
    if (name != row.requested) continue;
    // The first row that matches the name decides. Its substitute is taken only when the name is
    // unusable and the substitute is found at all.
    if (Usable(name) || !av::avcodec_find_encoder_by_name(row.substitute)) return name;
    return row.substitute;
  }
  return name;
}

std::string ResolveEncoderName(const std::string& name, const void* sender) {
  const std::string used = EncoderNameInUse(name);
  if (used != name)
    EngineLog(sender, AV_LOG_INFO,
              FormatText("Encoder '%s' is not available, using '%s' instead", name.c_str(),
                         used.c_str()));
  return used;
}

bool EncoderThreadsItself(const std::string& name) {
  if (!IsLibLoaded(liAVCodec) || name.empty()) return false;
  const AVCodec* codec = av::avcodec_find_encoder_by_name(name.c_str());
  // Slice threading alone does not count.
  return codec &&
         (codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS)) != 0;
}

bool EncoderAvailable(const std::string& name) {
  if (name.empty() || name == "copy") return true;
  if (!IsLibLoaded(liAVCodec)) return false;
  return av::avcodec_find_encoder_by_name(EncoderNameInUse(name).c_str()) != nullptr;
}

}  // namespace kestrel
