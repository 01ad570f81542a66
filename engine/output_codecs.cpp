/*
 * Answers, from the option record alone, which muxer and codecs an output would use. Both public
 * functions first make sure the probe libraries are loaded, and give an empty or false answer when
 * that fails. PlannedOutputCodecs resolves the muxer with MuxerOf, then resolves each kind of
 * stream that is not disabled with CodecOf.
 */
#include "engine/output_codecs.h"

#include "engine/encoder_names.h"
#include "medialib/av.h"
#include "medialib/library_loader.h"

namespace kestrel {
namespace {

const AVOutputFormat* MuxerOf(const std::string& format, const std::string& file_name) {
  // An empty format becomes nullptr, so av_guess_format works from the file name alone; for
  // example, "a.mp4" selects the mp4 muxer.
  return av::av_guess_format(format.empty() ? nullptr : format.c_str(), file_name.c_str(), nullptr);
}

std::string CodecOf(const std::string& encoder, const AVOutputFormat* muxer,
                    const std::string& file_name, AVMediaType type) {
  AVCodecID id = AV_CODEC_ID_NONE;
  // An empty encoder name asks the muxer for its default codec of that kind. A named encoder must
  // exist under its in-use name and be of the same media type; otherwise the id stays NONE and the
  // result is an empty string.
  if (encoder.empty()) {
    id = av::av_guess_codec(muxer, nullptr, file_name.c_str(), nullptr, type);
  } else if (const AVCodec* codec =
                 av::avcodec_find_encoder_by_name(EncoderNameInUse(encoder).c_str());
             codec && codec->type == type) {
    id = codec->id;
  }
  return id == AV_CODEC_ID_NONE ? std::string() : std::string(av::avcodec_get_name(id));
}

bool Loaded() {
  // Loading is attempted only when the libraries are not already loaded.
  return LibsLoaded(kProbeLibs) || LoadLibs(kProbeLibs);
}

}  // namespace

TOutputCodecs PlannedOutputCodecs(const TOutputOptions& options, const std::string& file_name) {
  TOutputCodecs codecs;
  if (!Loaded()) return codecs;
  const AVOutputFormat* muxer = MuxerOf(options.FileFormat, file_name);
  if (!muxer) return codecs;
  codecs.known = true;
  codecs.container = muxer->name;
  if (!options.DisableVideo)
    codecs.video = CodecOf(options.VideoCodec, muxer, file_name, AVMEDIA_TYPE_VIDEO);
  if (!options.DisableAudio)
    codecs.audio = CodecOf(options.AudioCodec, muxer, file_name, AVMEDIA_TYPE_AUDIO);
  return codecs;
}

bool ContainerTakesCodec(const std::string& container, const std::string& codec) {
  if (!Loaded()) return false;
  const AVOutputFormat* muxer = av::av_guess_format(container.c_str(), nullptr, nullptr);
  const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get_by_name(codec.c_str());
  // avformat_query_codec returns 1 when the muxer takes the codec, so 0 or a negative result gives
  // false.
  return muxer && descriptor &&
         av::avformat_query_codec(muxer, descriptor->id, FF_COMPLIANCE_NORMAL) == 1;
}

}  // namespace kestrel
