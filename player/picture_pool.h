// Pictures of one format and size made by the media library (zeroed when made) and used
// again once every reference handed out was released: writable copies of decoded
// pictures without an allocation per picture.
#pragma once

#include <vector>

extern "C" {
struct AVFrame;
}

namespace kestrel {

class PicturePool {
 public:
  PicturePool() = default;
  ~PicturePool();
  PicturePool(const PicturePool&) = delete;
  PicturePool& operator=(const PicturePool&) = delete;

  // A new reference to a picture no other reference points to (the caller frees it); the
  // pictures of another format or size are let go. Null when there is no memory. One
  // thread gets pictures from a pool; the references may be released on any thread.
  AVFrame* Get(int format, int width, int height);

 private:
  std::vector<AVFrame*> pictures_;
};

}  // namespace kestrel
