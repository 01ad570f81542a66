/*
 * Builds a run's plan from the job list's checked rows, in list order. The profile is checked
 * once, up front. Each row's source is probed; rows whose source fails or whose image mark has a
 * problem are skipped, and the rest get input options, a destination and output options, plus
 * stream copies when the settings ask for them. The `reserved` set, shared across the loop, keeps
 * destinations apart, and TMarkCheck caches each mark file's problem for the run. A destination or
 * option-build failure abandons the whole plan, clearing its jobs. Each processed record's Zoom is
 * written back into the list.
 */
#include "jobs/run_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "effects/image_mark.h"
#include "engine/output_codecs.h"
#include "jobs/profile_check.h"
#include "jobs/profile_values.h"
#include "jobs/source_facts.h"
#include "medialib/file_names.h"
#include "settings/catalogue_keys.h"
#include "settings/profile_keys.h"
#include "settings/settings_keys.h"

namespace kestrel::jobs {
namespace {

// Empty texts and repeats are dropped, so each warning appears once however many jobs raise it.
void AddWarningOnce(std::vector<std::string>& warnings, const std::string& text) {
  if (text.empty() || std::find(warnings.begin(), warnings.end(), text) != warnings.end()) return;
  warnings.push_back(text);
}

TInputOptions InputOptionsFor(const std::string& file_name, const TSourceProbe& source,
                              const TlvFilesRecord& record) {
  TInputOptions input;
  input.FileName = LocalFilePath(file_name);
  input.FileFormat = source.format_name;
  // A negative trim start leaves StartTime at its default; a trim start of 0 is passed on.
  if (record.TrimStart >= 0) input.StartTime = record.TrimStart;
  return input;
}

// Copies the streams of the job that fit the profile, as far as the engine can.
void ChooseCopies(const TSourceProbe& source, const TlvFilesRecord& record,
                  const TKeyframeFinder& find_keyframe, TPreparedJob& job) {
  const TOutputCodecs planned = PlannedOutputCodecs(job.output, job.output.FileName);
  // Nothing is copied when the planned codecs are not known.
  if (!planned.known) return;
  TCopyTarget target;
  target.container = planned.container;
  target.video_codec = planned.video;
  target.audio_codec = planned.audio;
  target.takes_video = ContainerTakesCodec(planned.container, source.streams.video.codec);
  target.takes_audio = ContainerTakesCodec(planned.container, source.streams.audio.codec);
  job.copy = ChooseStreamCopy(source.streams, target, record, job.output);
  std::int64_t keyframe_us = -1;
  // A trimmed video copy must begin on a keyframe; the injected finder, when set, replaces
  // KeyframeAtOrBefore.
  if (job.copy.video && record.TrimStart > 0) {
    const TKeyframeAt keyframe = find_keyframe
                                     ? find_keyframe(job.input.FileName, record.TrimStart)
                                     : KeyframeAtOrBefore(job.input.FileName, record.TrimStart);
    if (keyframe.ok) {
      keyframe_us = keyframe.time_us;
      StartAtKeyframe(keyframe_us, record.TrimStart, record.TrimLength, job.input, job.output);
    } else {
      // With no keyframe, the video is re-encoded instead; the audio choice stands, and the reason
      // feeds the copy note.
      job.copy.video = false;
      job.copy.video_filter.clear();
      job.copy.why_not_video =
          "no keyframe was found at or before the cut (" + keyframe.error + ")";
    }
  }
  // Applied only after the keyframe decision, so a withdrawn video copy never reaches the output
  // options. keyframe_us stays -1 when no keyframe was sought or found.
  ApplyStreamCopy(job.copy, job.output);
  job.copy_note = CopyNote(job.copy, record.TrimStart, keyframe_us);
}

}  // namespace

TSourceProbe LoadSourceWithAVProbe(const std::string& file_name) {
  const TSourceFacts facts = ProbeSourceFacts(file_name);
  TSourceProbe source;
  source.ok = facts.ok;
  source.error = facts.error;
  source.file_name = facts.file_name;
  source.format_name = facts.format_name;
  source.sure_length_us = facts.sure_length_us;
  source.video = facts.video;
  source.streams = facts.streams;
  return source;
}

// Example: a sure length of 60 s with TrimStart 10 s and TrimLength 20 s gives 20 s; with
// TrimLength 0 it gives 50 s. The result is -1 when the length is unknown or the trim start lies
// at or past the end.
std::int64_t SureReadLength(std::int64_t sure_length_us, const TlvFilesRecord& record) {
  if (sure_length_us <= 0) return -1;
  const std::int64_t rest = sure_length_us - std::max<std::int64_t>(record.TrimStart, 0);
  if (rest <= 0) return -1;
  return record.TrimLength > 0 ? std::min(rest, record.TrimLength) : rest;
}

// One row per job in plan order, so index k belongs to task k.
std::vector<int> TRunPlan::TaskRows() const {
  std::vector<int> rows;
  for (const TPreparedJob& job : jobs) rows.push_back(job.row);
  return rows;
}

// Why the job's image mark cannot be drawn, each mark file decoded once per run.
class TMarkCheck {
 public:
  // An empty WaterImage means there is no mark to draw. Results, including empty ones, are cached
  // by file name.
  std::string Problem(const TlvFilesRecord& record) {
    if (record.WaterImage.empty()) return {};
    auto known = problems_.find(record.WaterImage);
    if (known == problems_.end())
      known = problems_.emplace(record.WaterImage, MarkImageProblem(record.WaterImage)).first;
    return known->second;
  }

 private:
  std::map<std::string, std::string> problems_;
};

TRunPlan PrepareRun(TJobList& list, const TRunInputs& inputs) {
  TRunPlan plan;
  const int code = settings::ReadFormatCode(inputs.settings);
  if (std::string problem = CurrentProfileProblem(inputs.settings, inputs.catalogue, code);
      !problem.empty()) {
    plan.error = problem;
    return plan;
  }
  TMarkCheck marks;
  const TProfileValues values(inputs.settings, inputs.catalogue, code);
  const std::string suffix = "." + settings::ReadFileExt(inputs.catalogue, code);
  const std::string zoom = settings::ReadPara(
      inputs.settings, code, settings::ProfileSetting::kZoom, settings::ParaReader::kJobList);
  const bool copy_when_fits = settings::ReadCopyWhenFits(inputs.settings);
  std::set<std::string> reserved;
  for (int row : list.CheckedRows()) {
    const std::string& file_name = list.Row(row).Caption;
    const TSourceProbe source =
        inputs.load_source ? inputs.load_source(file_name) : LoadSourceWithAVProbe(file_name);
    if (!source.ok) {
      plan.skipped.push_back({row, source.error});
      continue;
    }
    TlvFilesRecord& record = list.Record(row);
    // Skipped before any destination is reserved, so the name stays free for later rows.
    if (std::string problem = marks.Problem(record); !problem.empty()) {
      plan.skipped.push_back({row, problem});
      continue;
    }
    TPreparedJob job;
    job.row = row;
    job.input = InputOptionsFor(file_name, source, record);

    const TDestName dest =
        MakeDestName(inputs.settings, source.file_name, suffix, reserved, inputs.folder_use);
    AddWarningOnce(plan.warnings, dest.warning);
    // Jobs prepared so far are discarded, while the warnings and skipped rows gathered so far are
    // kept.
    if (!dest.ok()) {
      plan.error = dest.error;
      plan.jobs.clear();
      return plan;
    }
    job.destination = dest.path;
    job.dest_pattern = dest.pattern;
    reserved.insert(dest.path);

    // Set before BuildOutputOptions, so the options are built with the profile's zoom.
    record.Zoom = zoom;
    job.output.FileName = dest.path;
    try {
      BuildOutputOptions({record, code, inputs.settings, inputs.catalogue, source.video,
                          inputs.ask_frame_size, &values},
                         job.output, job.input);
    } catch (const TOptionBuildError& e) {
      plan.error = e.what();
      plan.jobs.clear();
      return plan;
    }
    // Set after the build, so a trim length overrides whatever recording time the profile gave.
    if (record.TrimLength > 0) job.output.RecordingTime = record.TrimLength;
    job.sure_read_us = SureReadLength(source.sure_length_us, record);
    job.output.CustomHook = true;
    if (copy_when_fits) ChooseCopies(source, record, inputs.find_keyframe, job);
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

}  // namespace kestrel::jobs
