// What a failed conversion tells its user in one sentence: the part that failed (a
// decoder, an encoder, the muxer, writing, the picture filters) and the libraries' own
// reason, with repeated messages collapsed. The full log stays with the log capture.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "medialib/media_logger.h"

namespace kestrel {

// Messages arrive from the task's worker and from its codecs' own threads.
class TFailureNotes {
 public:
  // An error-level library message of the task.
  void Add(const TLibraryError& error);
  // A muxer that refused data while the run went on: its packets are lost. The sentence,
  // or "" when no muxer complained.
  std::string LostData() const;
  // The sentence for a run that ended with the engine's error text `error`.
  std::string Summary(const std::string& error) const;

 private:
  struct TNote {
    TLibraryError error;
    std::string shape;  // the text with its numbers left out: repeats share it
    int count = 1;
  };
  // The first message of that part, with how many more like it came; "" without one.
  // Called with mutex_ held.
  std::string Reason(TLibraryPart part, std::string* item) const;

  mutable std::mutex mutex_;
  std::vector<TNote> notes_;  // one per shape, in order of arrival; guarded by mutex_
};

}  // namespace kestrel
