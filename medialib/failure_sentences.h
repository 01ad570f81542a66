// What is wrong with a source for the output it was meant to become, told in one plain
// sentence. Every surface that reports a failed file (the command line, a job's row, the
// run report, the windows' "not added" line) takes its text from here; the libraries'
// own words follow in brackets when they say something the sentence does not.
#pragma once

#include <string>

namespace kestrel {

enum class TSourceFailure {
  kNone,              // no failure of the source itself: the engine's or probe's text stays
  kEmpty,             // a file of 0 bytes
  kNotMedia,          // no container recognises it
  kCutShort,          // a recognised container that ends before its header is whole
  kDamagedHeader,     // a recognised container whose header cannot be read
  kHeaderOnly,        // it opens, but holds nothing after its header
  kNothingDecodable,  // its packets were read and none of them decoded
  kNoSound,           // an output that takes only sound, from a source without sound
  kNoPicture,         // an output that takes only pictures, from a source without them
  kNothingToConvert,  // neither picture nor sound (a file of subtitles only)
  kEndsBeforeStart,   // the chosen start lies past the end of the source
};

// The sentence, without the file's name: "is not a media file", "stops after its header",
// ... With `words` (the libraries' message, as "decoder: text" or "text") it ends in
// " (words)". Empty for kNone.
std::string FailureSentence(TSourceFailure kind, const std::string& words = "");

}  // namespace kestrel
