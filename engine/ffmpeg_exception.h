// The conversion engine's exception type: every option, setup and transcode error is
// raised as FFmpegException and caught at the task component's boundary.
#pragma once

#include <stdexcept>
#include <string>

#include "medialib/failure_sentences.h"

namespace kestrel {

class FFmpegException : public std::runtime_error {
 public:
  explicit FFmpegException(const std::string& message) : std::runtime_error(message) {}
};

// An error whose cause is the source itself (it holds nothing the output takes, or
// nothing of it decodes): the message stays the engine's, the kind gives its user's
// sentence.
class FFmpegSourceException : public FFmpegException {
 public:
  FFmpegSourceException(const std::string& message, TSourceFailure kind)
      : FFmpegException(message), kind_(kind) {}
  TSourceFailure Kind() const { return kind_; }

 private:
  TSourceFailure kind_;
};

}  // namespace kestrel
