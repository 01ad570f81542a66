#include "player/silent_output.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace kestrel {

SilentOutput::~SilentOutput() {
  Stop();
}

void SilentOutput::Start(SDL_AudioCallback callback, void* opaque, int sample_rate, int samples,
                         int frame_bytes) {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ =
      std::thread(&SilentOutput::Run, this, callback, opaque, sample_rate, samples, frame_bytes);
}

void SilentOutput::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SilentOutput::Run(SDL_AudioCallback callback, void* opaque, int sample_rate, int samples,
                       int frame_bytes) {
  using Clock = std::chrono::steady_clock;
  std::vector<Uint8> buffer(static_cast<std::size_t>(samples) * frame_bytes);
  const auto period = std::chrono::microseconds(std::int64_t{samples} * 1000000 / sample_rate);
  auto next = Clock::now();
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    callback(opaque, buffer.data(), static_cast<int>(buffer.size()));
    lock.lock();
    next += period;
    // Held up for long (a stalled machine), the output goes on from now, as a device does
    // after running dry, instead of pulling the missed requests in a burst.
    const auto now = Clock::now();
    if (now - next > 4 * period) next = now;
    wake_.wait_until(lock, next, [this] { return stop_; });
  }
}

}  // namespace kestrel
