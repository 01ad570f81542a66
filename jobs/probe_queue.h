// Probing files for the job list off the host's main thread: files are probed on a few
// worker threads and their results are handed back in the order the files were queued,
// so rows appear in the order the user chose them while the window stays responsive.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "jobs/duration_probe.h"

namespace kestrel::jobs {

struct TProbedFile {
  std::string file;
  TProbeResult result;
};

class TProbeQueue {
 public:
  // `probe` runs on the worker threads (it must be safe to call from several at once);
  // `ready` is called on a worker thread each time results become ready to take, and must
  // only note that (for example queue a call to the main thread). An empty probe function
  // probes with ProbeDurationWithAVProbe.
  TProbeQueue(TDurationProbe probe, std::function<void()> ready, int threads = 2);
  // Drops the files not started and waits for the probes running.
  ~TProbeQueue();
  TProbeQueue(const TProbeQueue&) = delete;
  TProbeQueue& operator=(const TProbeQueue&) = delete;

  void Enqueue(const std::vector<std::string>& files);
  // The results ready, in queue order, up to the first file still being probed, at most
  // `max_count` of them.
  std::vector<TProbedFile> TakeReady(size_t max_count = SIZE_MAX);
  // True when a result is ready to take.
  bool HasReady() const;
  // Files queued and not yet taken (being probed, waiting, or ready).
  int Outstanding() const;
  // True when `file` is queued and not yet taken.
  bool Contains(const std::string& file) const;

 private:
  void Work();

  TDurationProbe probe_;
  std::function<void()> ready_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, std::string>> waiting_;  // guarded by mutex_
  std::map<std::uint64_t, TProbedFile> done_;                  // guarded by mutex_
  std::map<std::uint64_t, std::string> outstanding_;           // guarded by mutex_
  std::unordered_multiset<std::string> outstanding_names_;     // guarded by mutex_
  std::uint64_t next_queued_ = 0;                              // guarded by mutex_
  std::uint64_t next_taken_ = 0;                               // guarded by mutex_
  bool stopping_ = false;                                      // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace kestrel::jobs
