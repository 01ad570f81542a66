#include "player/video_picture.h"

#include "medialib/av.h"
#include "player/rgb_converter.h"

namespace kestrel {
namespace {

// `picture` made (again) for the format and size unless it has them; false without memory.
bool EnsurePicture(AVFrame*& picture, int format, int width, int height) {
  if (picture && picture->format == format && picture->width == width &&
      picture->height == height) {
    return true;
  }
  if (picture) av::av_frame_free(&picture);
  picture = NewLibraryPicture(format, width, height);
  return picture != nullptr;
}

void FreeScaler(SwsContext*& context) {
  if (context) av::sws_freeContext(context);
  context = nullptr;
}

}  // namespace

TVideoPicture::TVideoPicture(const AVFrame& picture)
    : frame_(av::av_frame_clone(&picture)), width_(picture.width), height_(picture.height) {}

TVideoPicture::~TVideoPicture() {
  if (frame_) av::av_frame_free(&frame_);
}

std::shared_ptr<const TBitmap> TVideoPicture::Bitmap() const {
  std::lock_guard lock(bitmap_mutex_);
  if (!bitmap_ && frame_) {
    auto bitmap = std::make_shared<TBitmap>();
    BgrScaler scaler(SWS_BICUBIC);
    if (scaler.ToBitmap(*frame_, *bitmap)) bitmap_ = std::move(bitmap);
  }
  return bitmap_;
}

struct TPictureCanvas::State {
  ~State() {
    FreeScaler(scaler);
    FreeScaler(converter);
    if (scaled) av::av_frame_free(&scaled);
    if (pixels) av::av_frame_free(&pixels);
  }
  SwsContext* scaler = nullptr;     // the picture to its place's size, still in YUV
  SwsContext* converter = nullptr;  // YUV to the 32-bit pixels, same size
  AVFrame* scaled = nullptr;
  AVFrame* pixels = nullptr;
};

TPictureCanvas::TPictureCanvas() : state_(std::make_unique<State>()) {}
TPictureCanvas::~TPictureCanvas() = default;

// Scaling in YUV and converting at the place's size costs a third of scaling and
// converting in one pass; at the picture's own size the conversion is the one its bitmap
// is made with.
bool TPictureCanvas::Draw(const TVideoPicture& picture, int width, int height) {
  if (!picture.Frame() || width <= 0 || height <= 0) return false;
  State& s = *state_;
  const AVFrame& source = *picture.Frame();
  const AVPixelFormat format = static_cast<AVPixelFormat>(source.format);
  const AVFrame* yuv = &source;
  if (width != source.width || height != source.height) {
    s.scaler = av::sws_getCachedContext(s.scaler, source.width, source.height, format, width,
                                        height, format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler || !EnsurePicture(s.scaled, format, width, height)) return false;
    av::sws_scale(s.scaler, source.data, source.linesize, 0, source.height, s.scaled->data,
                  s.scaled->linesize);
    yuv = s.scaled;
  }
  s.converter = av::sws_getCachedContext(s.converter, width, height, format, width, height,
                                         AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!s.converter || !EnsurePicture(s.pixels, AV_PIX_FMT_BGRA, width, height)) return false;
  av::sws_scale(s.converter, yuv->data, yuv->linesize, 0, height, s.pixels->data,
                s.pixels->linesize);
  return true;
}

const std::uint8_t* TPictureCanvas::Pixels() const {
  return state_->pixels ? state_->pixels->data[0] : nullptr;
}
int TPictureCanvas::Stride() const {
  return state_->pixels ? state_->pixels->linesize[0] : 0;
}
int TPictureCanvas::Width() const {
  return state_->pixels ? state_->pixels->width : 0;
}
int TPictureCanvas::Height() const {
  return state_->pixels ? state_->pixels->height : 0;
}

}  // namespace kestrel
