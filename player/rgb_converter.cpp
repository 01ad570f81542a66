/*
 * Converts decoded pictures to 24-bit BGR bitmaps and back through the media library's scaler.
 * Each BgrScaler keeps one cached scaler context and one library-laid-out BGR picture, and reuses
 * both while sizes and formats stay the same. The scaler only reads or writes that picture, and
 * rows are copied between it and the bitmap. RGBConverter pairs one BgrScaler per direction with
 * the bitmap a handler paints on, and FromBitmap reads back whatever ToBitmap and the handler left
 * in that bitmap.
 */
#include "player/rgb_converter.h"

#include <cstring>

#include "medialib/av.h"

namespace kestrel {

AVFrame* NewLibraryPicture(int format, int width, int height) {
  AVFrame* picture = av::av_frame_alloc();
  if (!picture) return nullptr;
  picture->format = format;
  picture->width = width;
  picture->height = height;
  if (av::av_frame_get_buffer(picture, 0) < 0) {
    av::av_frame_free(&picture);
    return nullptr;
  }
  // Every allocated buffer is zeroed, padding included, so the bytes the scaler reads past row
  // ends hold defined values.
  for (AVBufferRef* buffer : picture->buf) {
    if (buffer) std::memset(buffer->data, 0, buffer->size);
  }
  return picture;
}

BgrScaler::~BgrScaler() {
  Reset();
}

void BgrScaler::Reset() {
  // Nothing was made while the libraries were not loaded.
  if (context_) av::sws_freeContext(context_);
  context_ = nullptr;
  if (bgr_) av::av_frame_free(&bgr_);
}

bool BgrScaler::EnsureBgr(int width, int height) {
  // The BGR picture is kept across calls and is made again only when the size changes.
  if (bgr_ && bgr_->width == width && bgr_->height == height) return true;
  if (bgr_) av::av_frame_free(&bgr_);
  bgr_ = NewLibraryPicture(AV_PIX_FMT_BGR24, width, height);
  return bgr_ != nullptr;
}

bool BgrScaler::ToBitmap(const AVFrame& picture, TBitmap& out) {
  const int width = picture.width;
  const int height = picture.height;
  // The cached context is returned unchanged while all parameters match; otherwise it is replaced
  // by a new one.
  context_ =
      av::sws_getCachedContext(context_, width, height, static_cast<AVPixelFormat>(picture.format),
                               width, height, AV_PIX_FMT_BGR24, flags_, nullptr, nullptr, nullptr);
  if (!context_ || !EnsureBgr(width, height)) return false;
  av::sws_scale(context_, picture.data, picture.linesize, 0, height, bgr_->data, bgr_->linesize);
  if (out.Width != width || out.Height != height) out.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    // Each bitmap row takes out.Stride bytes from the start of the matching padded BGR row.
    std::memcpy(out.ScanLine(y), bgr_->data[0] + static_cast<std::ptrdiff_t>(y) * bgr_->linesize[0],
                static_cast<std::size_t>(out.Stride));
  }
  return true;
}

bool BgrScaler::FromBitmap(const TBitmap& in, AVFrame& picture) {
  context_ = av::sws_getCachedContext(
      context_, in.Width, in.Height, AV_PIX_FMT_BGR24, picture.width, picture.height,
      static_cast<AVPixelFormat>(picture.format), flags_, nullptr, nullptr, nullptr);
  if (!context_ || !EnsureBgr(in.Width, in.Height)) return false;
  for (int y = 0; y < in.Height; ++y) {
    // Only the pixel bytes of each row (3 per pixel) are copied, so bitmap row padding never
    // reaches the scaler.
    std::memcpy(bgr_->data[0] + static_cast<std::ptrdiff_t>(y) * bgr_->linesize[0], in.ScanLine(y),
                static_cast<std::size_t>(in.Width) * 3);
  }
  av::sws_scale(context_, bgr_->data, bgr_->linesize, 0, in.Height, picture.data, picture.linesize);
  return true;
}

void RGBConverter::Reset() {
  // The bitmap becomes empty; the next ToBitmap resizes it to the picture.
  bitmap_ = TBitmap{};
  to_rgb_.Reset();
  from_rgb_.Reset();
}

bool RGBConverter::ToBitmap(const AVFrame* picture) {
  return to_rgb_.ToBitmap(*picture, bitmap_);
}

bool RGBConverter::FromBitmap(AVFrame* picture) {
  return from_rgb_.FromBitmap(bitmap_, *picture);
}

}  // namespace kestrel
