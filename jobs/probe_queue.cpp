/*
 * Probes queued files on worker threads and hands the results out strictly in queue order. Enqueue
 * gives each file a sequence number from next_queued_. Workers take waiting entries, probe them
 * with the lock released, and file each result in done_ under its number. TakeReady releases
 * results only while the smallest number in done_ equals next_taken_, so one slow probe holds back
 * every later result. outstanding_ and the name multiset track each file until it is taken.
 */
#include "jobs/probe_queue.h"

namespace kestrel::jobs {

TProbeQueue::TProbeQueue(TDurationProbe probe, std::function<void()> ready, int threads)
    : probe_(probe ? std::move(probe) : TDurationProbe(ProbeDurationWithAVProbe)),
      ready_(std::move(ready)) {
  // At least one worker is started, even when threads is zero or negative.
  for (int i = 0; i < std::max(1, threads); ++i) workers_.emplace_back([this] { Work(); });
}

TProbeQueue::~TProbeQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Clearing waiting_ lets each worker exit after its current probe instead of draining the
    // queue.
    waiting_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TProbeQueue::Enqueue(const std::vector<std::string>& files) {
  {
    std::lock_guard lock(mutex_);
    for (const std::string& file : files) {
      outstanding_[next_queued_] = file;
      outstanding_names_.insert(file);
      waiting_.emplace_back(next_queued_++, file);
    }
  }
  wake_.notify_all();
}

void TProbeQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    auto [number, file] = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    // The probe runs unlocked, so the other workers and callers are not blocked during a slow
    // probe.
    TProbedFile probed{file, probe_(file)};
    lock.lock();
    done_.emplace(number, std::move(probed));
    // Only the result that lets the ordered results move on is worth a call.
    const bool next_in_order = done_.begin()->first == next_taken_;
    if (next_in_order && ready_) {
      // ready_ runs with the lock released, so it does not block the other workers.
      lock.unlock();
      ready_();
      lock.lock();
    }
  }
}

std::vector<TProbedFile> TProbeQueue::TakeReady(size_t max_count) {
  std::lock_guard lock(mutex_);
  std::vector<TProbedFile> ready;
  for (auto it = done_.begin();
       it != done_.end() && it->first == next_taken_ && ready.size() < max_count;
       it = done_.erase(it)) {
    // Erasing through an iterator removes a single copy, so a file queued twice stays Contains
    // until both of its results are taken.
    outstanding_names_.erase(outstanding_names_.find(it->second.file));
    outstanding_.erase(next_taken_++);
    ready.push_back(std::move(it->second));
  }
  return ready;
}

bool TProbeQueue::HasReady() const {
  std::lock_guard lock(mutex_);
  return !done_.empty() && done_.begin()->first == next_taken_;
}

int TProbeQueue::Outstanding() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(outstanding_.size());
}

bool TProbeQueue::Contains(const std::string& file) const {
  std::lock_guard lock(mutex_);
  return outstanding_names_.count(file) > 0;
}

}  // namespace kestrel::jobs
