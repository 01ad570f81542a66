// Media files as the probe reads them: any bytes, opened through an I/O context over the
// input itself (no file), the demuxer detected and the stream analysis run as the probe
// runs them, then every record and text the windows and the option builder take from it.
#include <algorithm>
#include <cstring>

#include "jobs/output_options.h"
#include "probe/av_probe.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/media_libraries.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::int64_t size;
  std::int64_t at = 0;
};

int Read(void* opaque, std::uint8_t* buffer, int wanted) {
  Input& in = *static_cast<Input*>(opaque);
  const std::int64_t count = std::min<std::int64_t>(wanted, in.size - in.at);
  if (count <= 0) return AVERROR_EOF;
  std::memcpy(buffer, in.data + in.at, static_cast<std::size_t>(count));
  in.at += count;
  return static_cast<int>(count);
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
  Input& in = *static_cast<Input*>(opaque);
  if (whence & AVSEEK_SIZE) return in.size;
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = in.at;
      break;
    case SEEK_END:
      base = in.size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset > in.size || offset < -in.size) return AVERROR(EINVAL);
  const std::int64_t target = base + offset;
  if (target < 0 || target > in.size) return AVERROR(EINVAL);
  in.at = target;
  return target;
}

void ReadRecords(kestrel::TCustomAVProbe& probe) {
  std::string text;
  probe.GetFileInfoText(text);
  kestrel::TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  for (int i = -1; i < std::min(probe.StreamCount(), 8); ++i) {
    kestrel::TVideoStreamInfo video;
    kestrel::TAudioStreamInfo audio;
    probe.GetVideoStreamInfo(i, video);
    probe.GetAudioStreamInfo(i, audio);
    probe.StreamCodecName(i);
    probe.StreamDecoderName(i);
    probe.StreamCodecLongName(i);
  }
  kestrel::jobs::SourceVideoOf(probe);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrel::fuzz::LoadMediaLibraries(kestrel::kProbeLibs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1 << 20)) return 0;
  constexpr int kBufferSize = 4096;
  Input input{data, static_cast<std::int64_t>(size)};
  auto* buffer = static_cast<unsigned char*>(av::av_malloc(kBufferSize));
  AVIOContext* io = av::avio_alloc_context(buffer, kBufferSize, 0, &input, Read, nullptr, Seek);
  AVFormatContext* context = av::avformat_alloc_context();
  FUZZ_CHECK(buffer && io && context);
  context->pb = io;
  context->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NONBLOCK;
  // On failure the library frees the context and clears the pointer.
  if (av::avformat_open_input(&context, "", nullptr, nullptr) >= 0) {
    if (av::avformat_find_stream_info(context, nullptr) >= 0) {
      kestrel::TCustomAVProbe probe;
      probe.AttachFormatContext(context);
      ReadRecords(probe);
      probe.AttachFormatContext(nullptr);
    }
    av::avformat_close_input(&context);
  }
  av::av_freep(&io->buffer);
  av::avio_context_free(&io);
  return 0;
}
