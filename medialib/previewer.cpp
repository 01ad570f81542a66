/*
 * Keeps one process-wide previewer maker behind a mutex; MakePreviewer copies it under the lock
 * and calls it outside.
 */
#include "medialib/previewer.h"

#include <mutex>

namespace kestrel {
namespace {

std::mutex maker_mutex;
TPreviewerMaker maker;  // guarded by maker_mutex

}  // namespace

void SetPreviewerMaker(TPreviewerMaker new_maker) {
  std::lock_guard<std::mutex> lock(maker_mutex);
  maker = std::move(new_maker);
}

std::unique_ptr<TPreviewer> MakePreviewer() {
  TPreviewerMaker current;
  {
    std::lock_guard<std::mutex> lock(maker_mutex);
    current = maker;
  }
  return current ? current() : nullptr;
}

}  // namespace kestrel
