/*
 * Runs one encoder on a worker thread fed through a bounded frame queue. Send clones each frame
 * (null marks the end) and waits while kEncodeQueueDepth frames are queued. Work pops the frames,
 * calls hold, encodes them and pushes the packets, and Take hands the packets back in order. One
 * mutex guards both queues and the flags, and one condition variable wakes every waiter on each
 * change. A failure is stored as text and raised by the next Send, or by Take once its queue is
 * empty.
 */
#include "engine/encode_stage.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/ffmpeg_exception.h"

namespace kestrel {

bool EncodeStagesWanted() {
  const char* value = std::getenv("KESTREL_PIPELINE");
  // An unset variable means the stages are wanted.
  return !value || (std::strcmp(value, "off") != 0 && std::strcmp(value, "0") != 0);
}

TEncodeStage::TEncodeStage(AVCodecContext* encoder, std::function<void()> hold, bool keep_stats,
                           std::string failure)
    : encoder_(encoder),
      hold_(std::move(hold)),
      keep_stats_(keep_stats),
      failure_(std::move(failure)) {
  thread_ = std::thread([this] { Work(); });
}

TEncodeStage::~TEncodeStage() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With quit_ set, Work returns at its next wait even when frames are still queued; a frame
    // already being encoded is finished first.
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
  for (AVFrame* frame : pictures_) av::av_frame_free(&frame);
  for (TEncoded& encoded : packets_) av::av_packet_free(&encoded.packet);
}

void TEncodeStage::Send(const AVFrame* frame) {
  AVFrame* copy = nullptr;
  // The clone is made before taking the lock, so the allocation does not hold up the encoder
  // thread.
  if (frame && !(copy = av::av_frame_clone(frame))) throw FFmpegException("av_mallocz fail");
  std::unique_lock<std::mutex> lock(mutex_);
  // The error check keeps Send from waiting forever once the worker has stopped on a failure.
  changed_.wait(lock, [this] { return pictures_.size() < kEncodeQueueDepth || !error_.empty(); });
  if (!error_.empty()) {
    av::av_frame_free(&copy);
    throw FFmpegException(error_);
  }
  pictures_.push_back(copy);
  lock.unlock();
  changed_.notify_all();
}

bool TEncodeStage::Take(AVPacket* packet, std::string* stats, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait)
    changed_.wait(lock, [this] { return !packets_.empty() || drained_ || !error_.empty(); });
  if (packets_.empty()) {
    // Pending packets come out before the stored failure is raised.
    if (!error_.empty()) throw FFmpegException(error_);
    return false;
  }
  TEncoded encoded = std::move(packets_.front());
  packets_.pop_front();
  lock.unlock();
  av::av_packet_move_ref(packet, encoded.packet);
  av::av_packet_free(&encoded.packet);
  *stats = std::move(encoded.stats);
  return true;
}

void TEncodeStage::Work() {
  while (true) {
    AVFrame* frame = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return quit_ || !pictures_.empty(); });
      if (quit_) return;
      frame = pictures_.front();
      pictures_.pop_front();
    }
    changed_.notify_all();  // room for the next frame
    // hold is not called for the end marker.
    if (frame && hold_) hold_();
    const bool more = Encode(frame);
    av::av_frame_free(&frame);
    if (!more) return;
  }
}

bool TEncodeStage::Encode(AVFrame* frame) {
  const int sent = av::avcodec_send_frame(encoder_, frame);
  // EOF from sending means the encoder was already flushed, so it is not treated as a failure.
  if (sent < 0 && sent != AVERROR_EOF) {
    Fail(failure_);
    return false;
  }
  while (true) {
    AVPacket* packet = av::av_packet_alloc();
    if (!packet) {
      Fail("av_mallocz fail");
      return false;
    }
    const int ret = av::avcodec_receive_packet(encoder_, packet);
    if (ret < 0) {
      av::av_packet_free(&packet);
      // EAGAIN means the encoder wants more input, so the thread goes back to the queue.
      if (ret == AVERROR(EAGAIN)) return true;
      if (ret != AVERROR_EOF) {
        Fail(failure_);
        return false;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      // drained_ is set only after EOF, which follows the null frame; a waiting Take then returns
      // false.
      drained_ = true;
      changed_.notify_all();
      return false;
    }
    TEncoded encoded{packet, keep_stats_ && encoder_->stats_out ? encoder_->stats_out : ""};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      packets_.push_back(std::move(encoded));
    }
    changed_.notify_all();
  }
}

void TEncodeStage::Fail(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = text;
  }
  changed_.notify_all();
}

}  // namespace kestrel
