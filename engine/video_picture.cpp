#include "engine/video_picture.h"

namespace kestrel {
namespace {

// Gives `frame` buffers of its own without copying the pixels of the shared ones: the
// caller overwrites every plane. Properties and side data stay with the frame.
bool MakeWritableForOverwrite(AVFrame& frame) {
  if (av::av_frame_is_writable(&frame)) return true;
  AVFrame* fresh = av::av_frame_alloc();
  if (!fresh) return false;
  fresh->format = frame.format;
  fresh->width = frame.width;
  fresh->height = frame.height;
  if (av::av_frame_get_buffer(fresh, 0) < 0 || av::av_frame_copy_props(fresh, &frame) < 0) {
    av::av_frame_free(&fresh);
    return false;
  }
  av::av_frame_unref(&frame);
  av::av_frame_move_ref(&frame, fresh);
  av::av_frame_free(&fresh);
  return true;
}

}  // namespace

TRgbPicture::TRgbPicture(int threads) : to_rgb_(threads), from_rgb_(threads) {}

TRgbPicture::~TRgbPicture() {
  av::av_frame_free(&rgb_);
}

bool TRgbPicture::Allocate(int width, int height) {
  if (rgb_ && rgb_->width == width && rgb_->height == height) return true;
  av::av_frame_free(&rgb_);
  picture_ = TFramePicture{};
  if (width <= 0 || height <= 0) return false;
  rgb_ = av::av_frame_alloc();
  if (!rgb_) return false;
  const int stride = (width * 3 + 3) & ~3;
  rgb_->buf[0] = av::av_buffer_allocz(static_cast<size_t>(stride) * height);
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

bool TRgbPicture::FromFrame(const AVFrame& frame) {
  return Allocate(frame.width, frame.height) && to_rgb_.Scale(*rgb_, frame);
}

bool TRgbPicture::ToFrame(AVFrame& frame) {
  if (!rgb_ || !MakeWritableForOverwrite(frame)) return false;
  return from_rgb_.Scale(frame, *rgb_);
}

}  // namespace kestrel
