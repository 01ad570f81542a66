// The frame size, aspect ratio, crop and filter options of a video profile: the target
// size from the profile's "paraVideoSize" and the job's zoom mode.
#pragma once

#include <optional>
#include <string>

#include "engine/task_records.h"
#include "jobs/output_options.h"
#include "jobs/picture_fit.h"

namespace kestrel::jobs {

struct TFrameSize {
  int width = 0;
  int height = 0;
};

// The target size for the profile's size text (asking when it cannot be read). The
// h263 encoder only takes its own sizes, so other widths are moved up to one of them.
TFrameSize TargetFrameSize(const std::string& video_size, const std::string& video_codec,
                           TFrameSize source, const TFrameSizeQuestion& ask);

// The zoom mode's picture fit for "full", "lbox", "pan" or "center"; nullopt for any other.
std::optional<TZoom> ZoomOf(const std::string& mode);

// Sets FrameSize, FrameAspectRatio, the crop fields and a pad in VideoFilters for the job's
// zoom mode and crop margins: `source` is the upright picture, `target` the frame written.
// Any other mode (or an unknown size) sets nothing.
void ApplyZoom(const TlvFilesRecord& job, const TPicture& source, const TFrameTarget& target,
               TOutputOptions& out);

}  // namespace kestrel::jobs
