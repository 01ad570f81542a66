#include "engine/video_picture.h"

#include "engine/bgr_interleave.h"

namespace kestrel {
namespace {

// Formats whose conversion to planar G, B, R gives exactly the levels of the conversion
// to packed B, G, R: the YUV and grey families. Palettes and RGB sources convert directly.
bool ConvertsThroughPlanes(int format) {
  const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  constexpr uint64_t kDirect =
      AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER;
  return desc != nullptr && (desc->flags & kDirect) == 0;
}

// A frame of `format` at the given size with buffers of its own; null when none can be
// allocated.
AVFrame* AllocFrame(AVPixelFormat format, int width, int height) {
  AVFrame* frame = av::av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av::av_frame_get_buffer(frame, 0) < 0) av::av_frame_free(&frame);
  return frame;
}

// Planes 0, 1, 2 of GBRP hold G, B, R.
void Interleave(const AVFrame& planes, const TFramePicture& picture) {
  for (int y = 0; y < picture.height; ++y) {
    auto row = [&planes, y](int plane) {
      return planes.data[plane] + static_cast<ptrdiff_t>(y) * planes.linesize[plane];
    };
    InterleaveBgrRow(row(0), row(1), row(2),
                     picture.data + static_cast<ptrdiff_t>(y) * picture.stride, picture.width);
  }
}

}  // namespace

TRgbPicture::TRgbPicture(int threads) : to_planes_(threads), to_rgb_(threads), from_rgb_(threads) {}

TRgbPicture::~TRgbPicture() {
  av::av_buffer_pool_uninit(&pool_);
  av::av_frame_free(&rgb_);
  av::av_frame_free(&planes_);
}

bool TRgbPicture::Allocate(int width, int height) {
  if (rgb_ && rgb_->width == width && rgb_->height == height) return true;
  av::av_frame_free(&rgb_);
  av::av_frame_free(&planes_);
  picture_ = TFramePicture{};
  if (width <= 0 || height <= 0) return false;
  rgb_ = av::av_frame_alloc();
  if (!rgb_) return false;
  const int stride = (width * 3 + 3) & ~3;
  rgb_->buf[0] =
      av::av_buffer_allocz(static_cast<size_t>(stride) * height + av::kScalerSourcePadding);
  if (!rgb_->buf[0]) {
    av::av_frame_free(&rgb_);
    return false;
  }
  rgb_->format = AV_PIX_FMT_BGR24;
  rgb_->width = width;
  rgb_->height = height;
  rgb_->data[0] = rgb_->buf[0]->data;
  rgb_->linesize[0] = stride;
  picture_ = TFramePicture{rgb_->data[0], width, height, stride};
  return true;
}

bool TRgbPicture::FromFrameThroughPlanes(const AVFrame& frame) {
  if (!planes_) planes_ = AllocFrame(AV_PIX_FMT_GBRP, frame.width, frame.height);
  if (!planes_ || !to_planes_.Scale(*planes_, frame)) return false;
  Interleave(*planes_, picture_);
  return true;
}

bool TRgbPicture::FromFrame(const AVFrame& frame) {
  if (!Allocate(frame.width, frame.height)) return false;
  if (ConvertsThroughPlanes(frame.format)) return FromFrameThroughPlanes(frame);
  return to_rgb_.Scale(*rgb_, frame);
}

// Gives `frame` buffers of its own without copying the pixels of the shared ones: the
// caller overwrites every plane. Properties and side data stay with the frame. The
// buffers come from a pool, so a run does not allocate a picture per frame.
bool TRgbPicture::MakeWritableForOverwrite(AVFrame& frame) {
  if (av::av_frame_is_writable(&frame)) return true;
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const int size = av::av_image_get_buffer_size(format, frame.width, frame.height, kPlaneAlign);
  if (size < 0) return false;
  if (!pool_ || size != pool_size_) {
    av::av_buffer_pool_uninit(&pool_);  // buffers still in use are freed when released
    pool_ = av::av_buffer_pool_init(static_cast<size_t>(size) + kPlanePadding, nullptr);
    pool_size_ = size;
    if (!pool_) return false;
  }
  AVFrame* fresh = av::av_frame_alloc();
  if (!fresh) return false;
  fresh->format = frame.format;
  fresh->width = frame.width;
  fresh->height = frame.height;
  fresh->buf[0] = av::av_buffer_pool_get(pool_);
  if (!fresh->buf[0] ||
      av::av_image_fill_arrays(fresh->data, fresh->linesize, fresh->buf[0]->data, format,
                               frame.width, frame.height, kPlaneAlign) < 0 ||
      av::av_frame_copy_props(fresh, &frame) < 0) {
    av::av_frame_free(&fresh);
    return false;
  }
  av::av_frame_unref(&frame);
  av::av_frame_move_ref(&frame, fresh);
  av::av_frame_free(&fresh);
  return true;
}

bool TRgbPicture::ToFrame(AVFrame& frame) {
  if (!rgb_ || !MakeWritableForOverwrite(frame)) return false;
  return from_rgb_.Scale(frame, *rgb_);
}

}  // namespace kestrel
