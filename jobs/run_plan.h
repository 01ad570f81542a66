// Preparing a run: for each checked row, in list order, the engine's input and output
// records of its task. The run control hands them to the task component (AddTask,
// SetOutputFile) and keeps TaskRows: task k converts row TaskRows()[k].
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/task_records.h"
#include "jobs/dest_name.h"
#include "jobs/job_list.h"
#include "jobs/output_options.h"
#include "jobs/stream_copy.h"
#include "probe/keyframe_search.h"
#include "settings/ini_file.h"

namespace kestrel::jobs {

// What a run needs to know of a source, read when the run is prepared.
struct TSourceProbe {
  bool ok = false;
  std::string error;        // why the source cannot be read (when !ok)
  std::string file_name;    // as the probe reports it
  std::string format_name;  // the detected container, forced on the input
  TSourceVideo video;
  TCopySource streams;
  std::int64_t sure_length_us = -1;  // source_facts.h
};
using TSourceLoader = std::function<TSourceProbe(const std::string& file_name)>;
// The time (microseconds from the start) of the video keyframe at or before a point.
using TKeyframeFinder =
    std::function<TKeyframeAt(const std::string& file_name, std::int64_t time_us)>;

// Reads the source with the media probe (loading the probe's libraries on first use); a
// file probed before (when it was added) and unchanged since is not opened again.
TSourceProbe LoadSourceWithAVProbe(const std::string& file_name);

struct TPreparedJob {
  int row = -1;
  std::string destination;
  TDestPattern dest_pattern;  // the names the destination may take
  TInputOptions input;
  TOutputOptions output;
  TCopyChoice copy;       // the streams copied as they are (when the settings ask for it)
  std::string copy_note;  // what the row says of them; empty when nothing is copied
  // How much of the source the job reads for sure (the trim span, or the rest of the
  // source after the trim start), from the probe made when the run was prepared; -1
  // when that cannot be known.
  std::int64_t sure_read_us = -1;
};

// sure_read_us of a job: from the source's sure length and the record's trim span.
std::int64_t SureReadLength(std::int64_t sure_length_us, const TlvFilesRecord& record);

struct TSkippedJob {
  int row = -1;
  std::string reason;
};

struct TRunPlan {
  std::vector<TPreparedJob> jobs;     // in task order
  std::vector<TSkippedJob> skipped;   // checked rows whose source no longer opens
  std::vector<std::string> warnings;  // output folder warnings, each once
  // Preparing stopped at a job that cannot be converted (a profile value that cannot be
  // read, no output folder at all): `jobs` is empty and nothing should start.
  std::string error;

  std::vector<int> TaskRows() const;
};

struct TRunInputs {
  settings::IniFile& settings;  // the current profile; the output folder may be written back
  const settings::IniFile& catalogue;
  TSourceLoader load_source;  // empty: LoadSourceWithAVProbe
  TFrameSizeQuestion ask_frame_size;
  TFolderUse folder_use = TFolderUse::kCreate;
  TKeyframeFinder find_keyframe = nullptr;  // empty: KeyframeAtOrBefore
};

// Each checked row's record takes the current profile's zoom mode (what the crop dialog
// chose is replaced), then its options are built: the detected container and the trim
// start on the input; the profile's options, the destination, the trim length as
// recording time and the conversion hook on the output. Destinations differ from each
// other as well as from existing files. Paths handed on are absolute. A profile that
// cannot make what it promises (profile_check.h) stops the preparation; a job whose
// image mark cannot be read is skipped. With "CopyWhenFits" set, a stream that already
// fits the profile is copied (stream_copy.h); a trimmed copy of the video starts at the
// keyframe at or before the cut.
TRunPlan PrepareRun(TJobList& list, const TRunInputs& inputs);

}  // namespace kestrel::jobs
