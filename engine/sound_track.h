// What muxers ask of an output's sound track beyond what its source gives.
#pragma once

#include "medialib/av.h"

namespace kestrel {

// Muxers that refuse a picture without a sound track beside it (the PSP mode of the MP4
// muxer wants exactly one of each): an output of such a container whose sources have no
// sound gets a silent track in its own audio format, as long as its picture.
bool NeedsSoundTrack(const AVOutputFormat* format);

// Muxers that put each picture's sound beside it (DV) store no audio timestamps: sound
// missing under a picture, at the start, in a gap or at the end, loses the picture.
bool NeedsSoundUnderEveryPicture(const AVOutputFormat* format);

}  // namespace kestrel
