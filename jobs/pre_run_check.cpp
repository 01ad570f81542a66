/*
 * Checks every job of a run plan before the first one starts and collects one sentence per problem
 * for the user. CheckRun walks the plan's skipped rows, then its jobs in order, asking the probes
 * (or the real system, where a probe is empty) about encoders, output folders and file sizes. Each
 * folder is probed once, and the estimated output sizes of its jobs add up, so room is judged
 * against this job and all the jobs before it. FixActionOf and FixAdvice turn a problem's kind
 * into what Fix opens and the status line it shows.
 */
#include "jobs/pre_run_check.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/encoder_names.h"
#include "jobs/run_report.h"
#include "medialib/text_utils.h"

namespace kestrel::jobs {
namespace {

// Applied to length times rate only; the fixed container overhead is added after the
// multiplication.
constexpr double kMargin = 1.1;                         // bit rates are averages
constexpr std::uint64_t kContainerBytes = 1024 * 1024;  // headers, index, padding
// Used only by AudioRate as its last resort, when the profile names neither an audio bit rate nor
// a usable sample rate and channel count.
constexpr std::int64_t kCdAudioRate = 1411200;          // bit/s: an audio rate nobody names

std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string SizeText(std::uint64_t bytes) {
  return FormatFileSize(static_cast<std::int64_t>(bytes));
}

// A missing or unreadable file gives 0, so the video estimate drops to 0 bit/s unless the profile
// names a video rate.
std::uint64_t RealFileSize(const std::string& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Microseconds the source lasts at most; 0 when its length is unknown. LengthSec is cut
// to whole seconds: the second it lost counts.
std::int64_t SourceLength(const TlvFilesRecord& record) {
  if (record.LengthSec <= 0) return 0;
  // Example: LengthSec 10 gives 11,000,000 µs.
  return (static_cast<std::int64_t>(record.LengthSec) + 1) * 1000000;
}

// Microseconds the output will last.
std::int64_t OutputLength(const TPreparedJob& job, const TlvFilesRecord& record) {
  // Example: LengthSec 10 (11,000,000 µs), StartTime 4,000,000 and RecordingTime 3,000,000 give
  // min(3,000,000, 7,000,000) = 3,000,000; without a RecordingTime the output lasts the rest,
  // 7,000,000. With an unknown source length the rest is 0, so only a RecordingTime gives a
  // length.
  const std::int64_t source = SourceLength(record);
  const std::int64_t start = std::max<std::int64_t>(0, job.input.StartTime);
  const std::int64_t rest = std::max<std::int64_t>(0, source - start);
  if (job.output.RecordingTime > 0)
    return source > 0 ? std::min(job.output.RecordingTime, rest) : job.output.RecordingTime;
  return rest;
}

// Why the record's trim span cannot be cut from its source; empty when it can (or when
// the source's length is unknown).
std::string TrimProblem(const TlvFilesRecord& record) {
  const std::int64_t source = SourceLength(record);
  if (source <= 0) return {};
  const std::int64_t start = std::max<std::int64_t>(0, record.TrimStart);
  // Shows the stored whole seconds (LengthSec 10 shows 10 s), while the checks below measure
  // against the rounded-up 11,000,000.
  const std::string length = ClockText(source - 1000000);
  if (start >= source)
    return "The trim span starts at " + ClockText(start) + ", after the end of the file (" +
           length + ").";
  // A TrimLength of 0 or less runs to the end and so fits once the start is inside. Example:
  // source 11 s, start 8 s, length 4 s: 4 > 3 is reported.
  if (record.TrimLength > 0 && record.TrimLength > source - start)
    return "The trim span (" + ClockText(record.TrimLength) + " from " + ClockText(start) +
           ") goes past the end of the file (" + length + ").";
  return {};
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  // Example: UINT64_MAX - 5 plus 10 stays at UINT64_MAX instead of wrapping to 4, so an
  // overflowing folder total still exceeds any free room.
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::int64_t AudioRate(const TOutputOptions& output) {
  if (output.DisableAudio) return 0;
  if (output.AudioBitrate > 0) return output.AudioBitrate;
  // Assumes 16 bits per sample: 48,000 Hz and 2 channels give 1,536,000 bit/s.
  if (output.AudioSampleRate > 0 && output.AudioChannels > 0)
    return std::int64_t{output.AudioSampleRate} * output.AudioChannels * 16;
  return kCdAudioRate;
}

}  // namespace

TFolderState ReadFolderState(const std::string& folder) {
  TFolderState state;
  // Needs write and search permission on the folder; each failing step fills problem and returns
  // with free_bytes still 0.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    state.problem =
        "The output folder " + folder + " cannot be written to (" + std::strerror(errno) + ").";
    return state;
  }
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) {
    state.problem = "The free room of the output folder " + folder + " cannot be read (" +
                    std::strerror(errno) + ").";
    return state;
  }
  if (fs.f_flag & ST_RDONLY) {
    state.problem = "The output folder " + folder + " is on a read-only file system.";
    return state;
  }
  // f_bavail counts the blocks free to an unprivileged process and f_frsize is their size, so
  // blocks reserved for the superuser are not counted as room.
  state.free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return state;
}

std::uint64_t EstimatedOutputBytes(const TPreparedJob& job, const TlvFilesRecord& record,
                                   std::uint64_t source_bytes) {
  const std::int64_t length_us = OutputLength(job, record);
  std::int64_t video_rate = 0;
  if (!job.output.DisableVideo) {
    if (job.output.VideoBitrate > 0) {
      video_rate = job.output.VideoBitrate;
    } else if (record.LengthSec > 0) {
      // The source's average rate: 100,000,000 bytes over LengthSec 100 give 8,000,000 bit/s. With
      // an unknown length the video adds nothing.
      video_rate = static_cast<std::int64_t>(source_bytes * 8 /
                                             static_cast<std::uint64_t>(record.LengthSec));
    }
  }
  // Example: video 1,000,000 and audio 128,000 bit/s over 10 s give 141,000 × 10 × 1.1 = 1,551,000
  // bytes, plus 1,048,576 for the container = 2,599,576. Done in double so a large length times a
  // rate cannot overflow the integer types.
  const double bytes = static_cast<double>(video_rate + AudioRate(job.output)) / 8.0 *
                       static_cast<double>(length_us) / 1e6 * kMargin;
  // No real file comes near; a length the source does not tell stays within range.
  constexpr double kMaxBytes = 1e18;
  return static_cast<std::uint64_t>(std::min(bytes, kMaxBytes)) + kContainerBytes;
}

std::vector<TRunProblem> CheckRun(const TRunPlan& plan, const TJobList& list,
                                  const TPreRunProbes& probes) {
  // An empty probe falls back to the real system, so a caller can replace any one of the three
  // alone.
  const auto folder_state = probes.folder_state ? probes.folder_state : ReadFolderState;
  const auto has_encoder = probes.has_encoder ? probes.has_encoder : EncoderAvailable;
  const auto file_size = probes.file_size ? probes.file_size : RealFileSize;

  std::vector<TRunProblem> problems;
  // Skipped rows are pushed first; the stable sort at the end moves them into row order among the
  // jobs.
  for (const TSkippedJob& skipped : plan.skipped)
    problems.push_back({skipped.row, TRunProblemKind::kSource,
                        "The source cannot be read: " + OneLineReason(skipped.reason)});

  std::map<std::string, TFolderState> folders;
  std::map<std::string, std::uint64_t> needed;      // by folder, the jobs so far
  std::map<std::string, std::string> first_source;  // by base_(new) name
  for (const TPreparedJob& job : plan.jobs) {
    const std::string& source = list.Row(job.row).Caption;
    // Both codec names are asked for and each is reported on its own, so one job can give two
    // encoder problems.
    for (const std::string& encoder : {job.output.VideoCodec, job.output.AudioCodec}) {
      if (!has_encoder(encoder))
        problems.push_back({job.row, TRunProblemKind::kEncoder,
                            "The profile's encoder '" + encoder +
                                "' is missing from the loaded media libraries."});
    }

    if (std::string trim = TrimProblem(list.Record(job.row)); !trim.empty())
      problems.push_back({job.row, TRunProblemKind::kTrim, trim});

    const std::string natural = job.dest_pattern.Candidate(0);
    // The key is the pattern's first candidate. The first job to claim it keeps it, and each later
    // job with the same candidate is reported, naming the first job's source.
    if (const auto [it, first] = first_source.emplace(natural, source); !first) {
      problems.push_back({job.row, TRunProblemKind::kNameClash,
                          "Both this file and " + FileNameOf(it->second) + " would be named " +
                              FileNameOf(natural) + " in this run."});
    }

    const std::string folder = FolderOf(job.destination);
    auto state = folders.find(folder);
    // Each folder is probed once per check, however many jobs write to it.
    if (state == folders.end()) state = folders.emplace(folder, folder_state(folder)).first;
    if (!state->second.problem.empty()) {
      problems.push_back({job.row, TRunProblemKind::kFolder, state->second.problem});
      // A folder that cannot be written to gets no estimate, and this job adds nothing to that
      // folder's total.
      continue;
    }
    const std::uint64_t estimate =
        EstimatedOutputBytes(job, list.Record(job.row), file_size(job.input.FileName));
    std::uint64_t& total = needed[folder];
    // The total only grows, so once it passes the free room, each later job in the same folder is
    // reported too, each with the running total.
    total = SaturatingAdd(total, estimate);
    if (total > state->second.free_bytes) {
      problems.push_back({job.row, TRunProblemKind::kRoom,
                          "Not enough room in " + folder + ": about " + SizeText(estimate) +
                              " are needed for this file (" + SizeText(total) +
                              " with the files before it), " + SizeText(state->second.free_bytes) +
                              " are free."});
    }
  }
  // Stable, so one row's problems keep the order they were found in: encoders, trim, name clash,
  // then folder or room.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const TRunProblem& a, const TRunProblem& b) { return a.row < b.row; });
  return problems;
}

TFixAction FixActionOf(TRunProblemKind kind) {
  switch (kind) {
    case TRunProblemKind::kFolder:
    case TRunProblemKind::kRoom:
      return TFixAction::kChooseOutputFolder;
    case TRunProblemKind::kEncoder:
      return TFixAction::kChooseProfile;
    case TRunProblemKind::kSource:
    case TRunProblemKind::kNameClash:
    case TRunProblemKind::kTrim:
      break;
  }
  // kSource, kNameClash and kTrim reach here: for them Fix only selects the row.
  return TFixAction::kShowRow;
}

std::string FixAdvice(const TRunProblem& problem) {
  switch (problem.kind) {
    case TRunProblemKind::kFolder:
    case TRunProblemKind::kRoom:
      return problem.text + " Choose another output folder.";
    case TRunProblemKind::kEncoder:
      return problem.text + " Choose another profile.";
    case TRunProblemKind::kSource:
      return problem.text + " Remove the file from the list or uncheck it.";
    case TRunProblemKind::kNameClash:
      return problem.text + " Uncheck one of them or convert them in two runs.";
    case TRunProblemKind::kTrim:
      return problem.text + " Trim the file again, or uncheck it.";
  }
  // Reached only for a value outside the listed kinds, which gets the text without advice.
  return problem.text;
}

}  // namespace kestrel::jobs
