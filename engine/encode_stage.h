// An encoder that runs on a thread of its own while the conversion reads, decodes and
// filters what comes next. Frames (pictures or samples) go in through a short queue (the
// sender waits while it is full), encoded packets come back in the encoder's order, and
// the conversion writes them on its own thread, so the muxer and every counter stay there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "medialib/av.h"

namespace kestrel {

// Frames queued ahead of the one being encoded: enough to ride over an uneven picture, few
// enough to keep memory and the stop latency small.
constexpr size_t kEncodeQueueDepth = 3;

// False when the environment variable KESTREL_PIPELINE is "off" or "0": every encoder then
// runs in the conversion's own thread (the outputs are the same either way).
bool EncodeStagesWanted();

class TEncodeStage {
 public:
  // `encoder` is opened and stays owned by the caller, which must not use it for encoding
  // while the stage lives. `hold` is called before each frame (a paused task waits
  // there); `keep_stats` copies the encoder's statistics text for each packet (pass 1);
  // `failure` is the text raised when the encoder refuses a frame or fails.
  TEncodeStage(AVCodecContext* encoder, std::function<void()> hold, bool keep_stats,
               std::string failure);
  // Drops what is still queued and waits for the thread.
  ~TEncodeStage();
  TEncodeStage(const TEncodeStage&) = delete;
  TEncodeStage& operator=(const TEncodeStage&) = delete;

  // Queues a new reference to `frame`, or the end of the frames when null; waits while
  // the queue is full. Raises FFmpegException when the encoder failed.
  void Send(const AVFrame* frame);

  // Moves the next encoded packet into `packet` (and its statistics text into `stats`).
  // Without `wait`, false when none is ready yet; with it, waits and is false only once
  // the encoder was drained after the end of the frames. Packets encoded before a
  // failure come first; then the failure is raised (FFmpegException).
  bool Take(AVPacket* packet, std::string* stats, bool wait);

 private:
  struct TEncoded {
    AVPacket* packet;
    std::string stats;
  };
  void Work();
  // Encodes one frame (or the end) and queues what the encoder gives back; false when
  // the encoder failed or was drained.
  bool Encode(AVFrame* frame);
  void Fail(const std::string& text);

  AVCodecContext* encoder_;
  std::function<void()> hold_;
  bool keep_stats_;
  std::string failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<AVFrame*> pictures_;  // null: the end of the pictures; guarded by mutex_
  std::deque<TEncoded> packets_;   // guarded by mutex_
  bool drained_ = false;           // guarded by mutex_
  bool quit_ = false;              // guarded by mutex_
  std::string error_;              // guarded by mutex_
  std::thread thread_;
};

}  // namespace kestrel
