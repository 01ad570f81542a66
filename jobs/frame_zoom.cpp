#include "jobs/frame_zoom.h"

#include <array>
#include <optional>

#include "jobs/option_text.h"

namespace kestrel::jobs {
namespace {

constexpr const char* kAsSource = "as source";
// The sizes the H.263 encoder takes (and the profiles offer).
constexpr std::array<TFrameSize, 4> kH263Sizes = {{{704, 576}, {352, 288}, {176, 144}, {128, 96}}};

// Any other size is moved up to the encoder size of the next width.
TFrameSize H263Size(TFrameSize size) {
  if (size.width <= 0 || size.height <= 0) return size;
  for (const TFrameSize& known : kH263Sizes) {
    if (known.width == size.width && known.height == size.height) return size;
  }
  if (size.width > 352) return {704, 576};
  if (size.width > 176) return {352, 288};
  return {176, 144};
}

std::string SizeText(int w, int h, const char* separator) {
  return std::to_string(w) + separator + std::to_string(h);
}

// The size the profile's text names: the source's for "as source" or a part that is not
// an integer; the question decides when there is no size to read.
TFrameSize ReadFrameSize(const std::string& video_size, TFrameSize source,
                         const TFrameSizeQuestion& ask) {
  if (video_size == kAsSource) return source;
  const size_t x = video_size.find('x');
  if (x != std::string::npos && x >= 1 && x + 1 != video_size.size()) {
    const auto w = ParseInteger(std::string_view(video_size).substr(0, x));
    const auto h = ParseInteger(std::string_view(video_size).substr(x + 1));
    TFrameSize size{w ? *w : source.width, h ? *h : source.height};
    // A size of nothing cannot be converted to: it is as unreadable as a missing "x".
    if (size.width > 0 && size.height > 0) {
      return size;
    }
  }
  if (ask && ask(kFrameSizeQuestion)) return {320, 240};
  return source;
}

}  // namespace

TFrameSize TargetFrameSize(const std::string& video_size, const std::string& video_codec,
                           TFrameSize source, const TFrameSizeQuestion& ask) {
  const TFrameSize size = ReadFrameSize(video_size, source, ask);
  return Lower(video_codec) == "h263" ? H263Size(size) : size;
}

std::optional<TZoom> ZoomOf(const std::string& mode) {
  if (mode == "full") return TZoom::kFull;
  if (mode == "lbox") return TZoom::kLetterbox;
  if (mode == "pan") return TZoom::kPan;
  if (mode == "center") return TZoom::kCenter;
  return std::nullopt;
}

void ApplyZoom(const TlvFilesRecord& job, const TPicture& source, const TFrameTarget& target,
               TOutputOptions& out) {
  // Without both sizes there is nothing to scale or pad: the engine keeps the source's.
  if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0) return;
  const std::optional<TZoom> zoom = ZoomOf(job.Zoom);
  if (!zoom) return;
  const TMargins job_crop{job.CropTop, job.CropLeft, job.CropBottom, job.CropRight};
  const TPictureFit fit = FitPicture(source, job_crop, target, *zoom);
  out.CropTop = fit.crop.top;
  out.CropLeft = fit.crop.left;
  out.CropBottom = fit.crop.bottom;
  out.CropRight = fit.crop.right;
  out.FrameSize = SizeText(fit.width, fit.height, "x");
  // The engine's aspect is that of the picture at the size it is scaled to; the padding
  // keeps the frame's pixel shape.
  out.FrameAspectRatio = PartAspectText(target, fit.width, fit.height);
  if (fit.width == target.width && fit.height == target.height) return;
  const std::string pad = "pad=" + SizeText(target.width, target.height, ":") + ":" +
                          std::to_string(fit.left) + ":" + std::to_string(fit.top);
  out.VideoFilters = out.VideoFilters.empty() ? pad : out.VideoFilters + "," + pad;
}

}  // namespace kestrel::jobs
