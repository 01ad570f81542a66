// What a failed conversion tells its user in one sentence: what is wrong with the source
// when the source is at fault (see failure_sentences.h), else the part that failed (a
// decoder, an encoder, the muxer, writing, the picture filters) and the libraries' own
// reason, with repeated messages collapsed. The full log stays with the log capture.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "medialib/failure_sentences.h"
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
  // The sentence for a run that ended with the engine's error text `error`; `source` is
  // what the engine found wrong with the source, if anything.
  std::string Summary(const std::string& error,
                      TSourceFailure source = TSourceFailure::kNone) const;

 private:
  struct TNote {
    TLibraryError error;
    std::string shape;  // the text with its numbers left out: repeats share it
    int count = 1;
  };
  // Each called with mutex_ held.
  // The first message of that part, or null.
  const TNote* FirstNote(TLibraryPart part) const;
  // The first message of that part, with how many more like it came; "" without one.
  std::string Reason(TLibraryPart part, std::string* item) const;
  // The libraries' words a sentence about the source ends with: "vp9: Invalid sync
  // code, and 3 more like it"; "" when they have none to add.
  std::string Words(TSourceFailure source) const;

  mutable std::mutex mutex_;
  std::vector<TNote> notes_;  // one per shape, in order of arrival; guarded by mutex_
};

}  // namespace kestrel
