/*
 * Maps each source failure kind to its fixed sentence by a linear search of a constant table,
 * adding the libraries' words in brackets when there are any.
 */
#include "medialib/failure_sentences.h"

#include <string_view>

namespace kestrel {
namespace {

struct TSentence {
  TSourceFailure kind;
  std::string_view text;
};

// kNone has no row, so it falls through to the empty result; a kind added to the enum without a
// row here would do the same.
constexpr TSentence kSentences[] = {
    {TSourceFailure::kEmpty, "is empty"},
    {TSourceFailure::kNotMedia, "is not a media file"},
    {TSourceFailure::kCutShort, "is cut short: its end is missing"},
    {TSourceFailure::kDamagedHeader, "is damaged: its header cannot be read"},
    {TSourceFailure::kHeaderOnly, "stops after its header: it holds no picture or sound"},
    {TSourceFailure::kNothingDecodable, "is damaged: nothing in it could be decoded"},
    {TSourceFailure::kNoSound, "has no sound to convert to an audio profile"},
    {TSourceFailure::kNoPicture, "has no picture to convert to a video profile"},
    {TSourceFailure::kNothingToConvert, "has no picture or sound to convert"},
    {TSourceFailure::kEndsBeforeStart, "ends before the chosen start"},
};

}  // namespace

std::string FailureSentence(TSourceFailure kind, const std::string& words) {
  for (const TSentence& sentence : kSentences) {
    if (sentence.kind != kind) continue;
    std::string text(sentence.text);
    // With words "x", kEmpty gives "is empty (x)".
    if (!words.empty()) text += " (" + words + ")";
    return text;
  }
  return "";
}

}  // namespace kestrel
