#include "player/bitmap_pool.h"

#include <algorithm>

namespace kestrel {

BitmapPool::BitmapPool(std::size_t keep) : store_(std::make_shared<Store>()) {
  store_->keep = keep;
  store_->free.reserve(keep);  // giving back never allocates
}

std::shared_ptr<TBitmap> BitmapPool::Acquire(int width, int height) {
  std::unique_ptr<TBitmap> bitmap;
  {
    std::lock_guard lock(store_->mutex);
    auto& free = store_->free;
    if (!free.empty()) {
      auto fits = std::find_if(free.begin(), free.end(), [&](const auto& candidate) {
        return candidate->Width == width && candidate->Height == height;
      });
      if (fits == free.end()) fits = free.end() - 1;
      bitmap = std::move(*fits);
      free.erase(fits);
    }
  }
  if (!bitmap) bitmap = std::make_unique<TBitmap>();
  // The last holder's release happens before the lock is taken here, so the next user's
  // writes never race with that holder's reads.
  return std::shared_ptr<TBitmap>(bitmap.release(), [store = store_](TBitmap* returned) {
    std::unique_ptr<TBitmap> owned(returned);
    std::lock_guard lock(store->mutex);
    if (store->free.size() < store->keep) store->free.push_back(std::move(owned));
  });
}

std::size_t BitmapPool::FreeCount() const {
  std::lock_guard lock(store_->mutex);
  return store_->free.size();
}

}  // namespace kestrel
