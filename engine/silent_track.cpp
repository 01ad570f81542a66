// Output streams without a source: the silent track a container needs beside a picture.
#include "engine/transcode.h"

namespace kestrel {

bool TTranscoder::FedBy(const TOutputStream& ost, const TInputStream& ist) const {
  return ost.source != kNoSource && &inputs_[ost.source] == &ist;
}

// The silence keeps up with the pictures as they are written, so the muxer interleaves
// the two tracks as it would a real sound track; the end of the run tops it up to the
// last picture's end (Finish flushes up to SoundNeededUntil).
void TTranscoder::FillSilentTracks() {
  for (TOutputStream& ost : outputs_) {
    if (!ost.setup->silent || !ost.audio) continue;
    ost.audio->AddSilence(SoundNeededUntil(ost));
    ost.out_time_s = static_cast<double>(ost.audio->sync_position()) / ost.encoder->sample_rate;
  }
}

}  // namespace kestrel
