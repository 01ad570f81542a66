#include "engine/failure_notes.h"

#include <cctype>
#include <cerrno>
#include <string_view>

#include "medialib/av.h"
#include "medialib/text_utils.h"

namespace kestrel {
namespace {

constexpr size_t kMaxNotes = 64;  // distinct messages kept; repeats are only counted

std::string Shape(const std::string& text) {
  std::string shape;
  for (char c : text) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit)
      shape += c;
    else if (shape.empty() || shape.back() != '#')
      shape += '#';
  }
  return shape;
}

// The error texts of the engine that name a part (by a part of the text), and what the
// sentence says of it.
struct TStage {
  std::string_view marker;
  TLibraryPart part;
  const char* what;
};

constexpr TStage kStages[] = {
    {"Decoder (codec id", TLibraryPart::kDecoder, "No decoder for the source"},
    {"Error while opening decoder", TLibraryPart::kDecoder, "The decoder could not be opened"},
    {"Encoder (codec id", TLibraryPart::kEncoder, "No encoder for the output"},
    {"Error while opening encoder", TLibraryPart::kEncoder, "The encoder refused its settings"},
    {"Video encoding failed", TLibraryPart::kEncoder, "The video encoder failed"},
    {"Audio encoding failed", TLibraryPart::kEncoder, "The audio encoder failed"},
    {"Subtitle encoding failed", TLibraryPart::kEncoder, "The subtitle encoder failed"},
    {"Could not write header", TLibraryPart::kMuxer, "The muxer refused the streams"},
    {"av_interleaved_write_frame()", TLibraryPart::kMuxer, "The muxer refused a packet"},
    {"av_write_trailer()", TLibraryPart::kMuxer, "The muxer could not finish the file"},
    {"Error opening filters", TLibraryPart::kFilter, "The picture filters could not be set up"},
};

// The write failed for a reason of the disk or the file, not of the muxer.
bool IsWritingError(const std::string& reason) {
  for (int code : {EIO, ENOSPC, EFBIG, EDQUOT, EPIPE, EACCES, EROFS, EPERM})
    if (reason == ErrorText(AVERROR(code))) return true;
  return false;
}

}  // namespace

void TFailureNotes::Add(const TLibraryError& error) {
  const std::string shape = Shape(error.text);
  std::lock_guard<std::mutex> lock(mutex_);
  for (TNote& note : notes_) {
    if (note.error.part == error.part && note.error.item == error.item && note.shape == shape) {
      ++note.count;
      return;
    }
  }
  if (notes_.size() < kMaxNotes) notes_.push_back({error, shape, 1});
}

const TFailureNotes::TNote* TFailureNotes::FirstNote(TLibraryPart part) const {
  for (const TNote& note : notes_)
    if (note.error.part == part) return &note;
  return nullptr;
}

std::string TFailureNotes::Reason(TLibraryPart part, std::string* item) const {
  const TNote* note = FirstNote(part);
  if (!note) return "";
  if (item) *item = note->error.item;
  std::string reason = note->error.text;
  if (note->count > 1) reason += " (and " + std::to_string(note->count - 1) + " more like it)";
  return reason;
}

std::string TFailureNotes::Words(TSourceFailure source) const {
  const TNote* note = nullptr;
  if (source == TSourceFailure::kNothingDecodable) {
    note = FirstNote(TLibraryPart::kDecoder);
    // Without a word from a decoder the demuxer may have said why.
    if (!note) note = FirstNote(TLibraryPart::kDemuxer);
  } else if (source == TSourceFailure::kHeaderOnly) {
    note = FirstNote(TLibraryPart::kDemuxer);
  }
  if (!note) return "";
  // A decoder's name tells which stream; a demuxer's only repeats the container's.
  std::string words = note->error.part == TLibraryPart::kDecoder && !note->error.item.empty()
                          ? note->error.item + ": " + note->error.text
                          : note->error.text;
  if (note->count > 1) words += ", and " + std::to_string(note->count - 1) + " more like it";
  return words;
}

std::string TFailureNotes::LostData() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string muxer;
  const std::string reason = Reason(TLibraryPart::kMuxer, &muxer);
  if (reason.empty()) return "";
  return "The muxer" + (muxer.empty() ? "" : " (" + muxer + ")") + " refused data: " + reason;
}

std::string TFailureNotes::Summary(const std::string& error, TSourceFailure source) const {
  if (source != TSourceFailure::kNone) {
    std::lock_guard<std::mutex> lock(mutex_);
    return FailureSentence(source, Words(source));
  }
  for (const TStage& stage : kStages) {
    if (error.find(stage.marker) == std::string::npos) continue;
    // The engine's own reason follows its text ("av_interleaved_write_frame(): ...").
    const size_t colon = error.find("): ");
    const std::string own = colon == std::string::npos ? "" : error.substr(colon + 3);
    if (stage.part == TLibraryPart::kMuxer && IsWritingError(own))
      return "Writing the output failed: " + own;
    std::string item;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string reason = Reason(stage.part, &item);
    // Without a word from a decoder the engine's own text, naming the stream, says more.
    if (reason.empty() && stage.part == TLibraryPart::kDecoder && own.empty()) return error;
    if (reason.empty()) reason = own;
    const std::string what = stage.what + (item.empty() ? "" : " (" + item + ")");
    return reason.empty() ? what : what + ": " + reason;
  }
  return error;
}

}  // namespace kestrel
