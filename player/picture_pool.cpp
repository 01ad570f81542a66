#include "player/picture_pool.h"

#include <algorithm>

#include "medialib/av.h"
#include "player/rgb_converter.h"

namespace kestrel {
namespace {

// Pictures kept for use again; more are freed with their last reference.
constexpr std::size_t kKept = 4;

}  // namespace

PicturePool::~PicturePool() {
  for (AVFrame*& picture : pictures_) av::av_frame_free(&picture);
}

AVFrame* PicturePool::Get(int format, int width, int height) {
  std::erase_if(pictures_, [&](AVFrame* picture) {
    if (picture->format == format && picture->width == width && picture->height == height) {
      return false;
    }
    av::av_frame_free(&picture);
    return true;
  });
  // Writable here means that only the pool refers to it.
  for (AVFrame* picture : pictures_) {
    if (av::av_frame_is_writable(picture)) return av::av_frame_clone(picture);
  }
  AVFrame* made = NewLibraryPicture(format, width, height);
  if (!made || pictures_.size() >= kKept) return made;
  pictures_.push_back(made);
  return av::av_frame_clone(made);
}

}  // namespace kestrel
