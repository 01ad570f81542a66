// Bitmaps of the pictures a player shows, used again once nobody holds them: the display
// hands a bitmap to the surface and keeps it for redraws and snapshots, so each is shared;
// when its last holder lets go it comes back here instead of being freed.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "player/player_types.h"

namespace kestrel {

class BitmapPool {
 public:
  // Keeps at most `keep` free bitmaps; more coming back are freed.
  explicit BitmapPool(std::size_t keep = 4);

  // A bitmap no one else holds, of the asked size when a free one has it (its pixels are
  // those of its last use), else of the size of its last use or new and empty: callers
  // Resize it when its size is not theirs. Any thread.
  std::shared_ptr<TBitmap> Acquire(int width, int height);
  std::size_t FreeCount() const;

 private:
  struct Store {
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<TBitmap>> free;  // guarded by mutex; capacity `keep`
    std::size_t keep = 0;
  };
  // Shared with the bitmaps out, which may outlive the pool.
  std::shared_ptr<Store> store_;
};

}  // namespace kestrel
