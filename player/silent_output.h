// Sound output for a machine without a sound device: a thread pulls the sound through the
// same callback a device would, one request at a time at the pace of the wall clock, and
// drops it. The audio clock, the waveform and the end of the sound then behave as they do
// with a device, only nothing is heard.
#pragma once

#include <SDL_audio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kestrel {

class SilentOutput {
 public:
  SilentOutput() = default;
  SilentOutput(const SilentOutput&) = delete;
  SilentOutput& operator=(const SilentOutput&) = delete;
  ~SilentOutput();

  // Calls callback(opaque, buffer, bytes) for each request of `samples` frames of
  // `frame_bytes` bytes, every samples ÷ sample_rate seconds, until Stop. Starting a
  // running output does nothing.
  void Start(SDL_AudioCallback callback, void* opaque, int sample_rate, int samples,
             int frame_bytes);
  // Ends the thread; returns once no callback runs any more (like closing a device).
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  void Run(SDL_AudioCallback callback, void* opaque, int sample_rate, int samples, int frame_bytes);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mutex_
};

}  // namespace kestrel
