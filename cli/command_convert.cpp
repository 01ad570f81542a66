// kestrel-cli convert: the windows' conversion run without windows. The files become a
// job list, every job gets the edits of the command line, and the run control converts
// them with the chosen profile while a progress line follows.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_convert_options.h"
#include "cli/command_convert_print.h"
#include "cli/command_convert_progress.h"
#include "cli/command_convert_setup.h"
#include "cli/command_registry.h"
#include "cli/stop_signals.h"
#include "effects/image_mark.h"
#include "effects/item_effects.h"
#include "effects/offscreen_gui.h"
#include "engine/ext_options.h"
#include "engine/option_check.h"
#include "engine/task_option_plan.h"
#include "jobs/profile_values.h"
#include "jobs/run_control.h"
#include "medialib/file_names.h"
#include "medialib/library_loader.h"
#include "medialib/main_thread.h"
#include "medialib/media_logger.h"
#include "settings/locations.h"
#include "settings/profile_keys.h"
#include "settings/settings_keys.h"

namespace kestrel::cli {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Error(const std::string& text) {
  std::fprintf(stderr, "kestrel-cli convert: %s\n", text.c_str());
}

// The command line's edits on a job record (its paths, length and zoom stay).
void ApplyEdits(const jobs::TlvFilesRecord& e, jobs::TlvFilesRecord& r) {
  r.TrimStart = e.TrimStart;
  r.TrimLength = e.TrimLength;
  r.CropTop = e.CropTop;
  r.CropLeft = e.CropLeft;
  r.CropBottom = e.CropBottom;
  r.CropRight = e.CropRight;
  r.SpinUp = e.SpinUp;
  r.SpinLeft = e.SpinLeft;
  r.SpinDown = e.SpinDown;
  r.SpinRight = e.SpinRight;
  r.WaterText = e.WaterText;
  r.WaterFont = e.WaterFont;
  r.TextX = e.TextX;
  r.TextY = e.TextY;
  r.WaterImage = e.WaterImage;
  r.ImageX = e.ImageX;
  r.ImageY = e.ImageY;
  r.ImageAlpha = e.ImageAlpha;
  r.TransparentStyle = e.TransparentStyle;
  r.Brightness = e.Brightness;
  r.Contrast = e.Contrast;
  r.Saturation = e.Saturation;
  r.Exposure = e.Exposure;
  r.ProcessText = e.ProcessText;
  r.ProcessImage = e.ProcessImage;
}

struct Failure {
  std::string file;
  std::string reason;
};

// One conversion run of the command, from the prepared settings to the exit status.
class ConvertRun {
 public:
  ConvertRun(const ConvertOptions& options, settings::IniFile& settings,
             const settings::IniFile& catalogue)
      : options_(options), settings_(settings), catalogue_(catalogue) {}

  int Run() {
    SetMainThreadDispatcher(&main_thread_);
    ShowMediaLog();
    HoldMediaLog();
    AddFiles();
    ReleaseMediaLog();
    if (list_.Empty()) return Summary();
    jobs::TRunControl control(list_, settings_, catalogue_);
    control_ = &control;
    Configure(control);
    if (options_.print_options) return PrintOptions(control);
    return Convert(control);
  }

 private:
  // Lines reach standard error on this thread, between progress lines. The logger lets
  // the converter's verbose lines through at every level but quiet; here a line shows
  // only at its own level or a chattier one. The converter's quiet-level lines are the
  // failure texts listed at the end anyway; they show from the verbose level on. Without
  // --log-level no line shows: each failed job is told in one sentence instead.
  void ShowMediaLog() {
    TMediaLogger& logger = MediaLogger();
    if (options_.log_level.empty()) {
      logger.SetLogLevel(llError);
      return;
    }
    logger.SetLogLevelText(options_.log_level);
    const TLogLevel level = logger.LogLevel();
    if (level == llQuiet) return;
    logger.SetOnLog([this, level](const TLogInfo& info) {
      if (info.level == llQuiet ? level < llVerbose : info.level > level) return;
      if (holding_) {
        held_.push_back(info.message);
      } else {
        reporter_.Line(stderr, "kestrel-cli convert: " + info.message);
      }
    });
  }

  // While files are probed (adding them, preparing the run) their lines are held back:
  // the reason a file is left out is printed once, in the list at the end.
  void HoldMediaLog() { holding_ = true; }
  void ReleaseMediaLog() {
    holding_ = false;
    for (const std::string& line : held_) {
      const bool listed = std::any_of(failures_.begin(), failures_.end(),
                                      [&](const Failure& f) { return f.reason == line; });
      if (!listed) reporter_.Line(stderr, "kestrel-cli convert: " + line);
    }
    held_.clear();
  }

  void AddFiles() {
    const jobs::TAddReport report =
        list_.Add(options_.files, settings_, catalogue_, {},
                  options_.print_options ? jobs::TFolderUse::kLookOnly : jobs::TFolderUse::kCreate);
    for (const std::string& warning : report.warnings) Error("warning: " + warning);
    for (const jobs::TAddSkip& skip : report.skipped) Fail(skip.file, skip.reason);
    for (int row = 0; row < list_.Count(); ++row) ApplyEdits(options_.edits, list_.Record(row));
  }

  // Each reason is printed once, in the list at the end.
  void Fail(const std::string& file, const std::string& reason) {
    failures_.push_back({file, reason});
  }

  // "FILE: reason", naming the file as it was given (the libraries got its absolute path).
  static std::string FailureLine(const Failure& failure) {
    for (const std::string& named : {failure.file, LocalFilePath(failure.file)}) {
      if (failure.reason.rfind(named + ":", 0) == 0)
        return failure.file + failure.reason.substr(named.size());
    }
    return failure.file + ": " + failure.reason;
  }

  void Configure(jobs::TRunControl& control) {
    if (options_.jobs > 0)
      control.SetThreadCount(options_.jobs);
    else
      control.SetAutomaticThreadCount();
    control.SetPostActions({options_.open_folder, false});
    control.SetFrameSizeQuestion([this](const std::string& question) {
      const bool yes = options_.frame_size_answer.value_or(false);
      reporter_.Line(stderr, "kestrel-cli convert: " + question + " " + (yes ? "Yes" : "No") +
                                 (options_.frame_size_answer ? "" : " (--frame-size-answer)"));
      return yes;
    });
    control.SetJobAdjuster([this](jobs::TPreparedJob& job) {
      AddExtraLines(job);
      if (options_.no_hook) job.output.CustomHook = false;
      TellEncodedStreams(job);
    });
    jobs::TRunEvents events;
    // An error that ends the preparation is LastErrMsg of Start, printed once from there.
    events.message = [this](const std::string& title, const std::string& text) {
      if (title == jobs::kWarningTitle)
        reporter_.Line(stderr, "kestrel-cli convert: warning: " + text);
    };
    events.left_out = [this](const jobs::TLeftOutJob& job) {
      Fail(list_.Row(job.row).Caption, job.reason);
    };
    events.progress = [this](int row, const TProgressInfo& info, const jobs::TProgressTexts& t) {
      reporter_.Progress(info.TaskIndex, list_.Row(row).Caption, info, t.percent);
    };
    events.job_ended = [this](int row, const TTerminateInfo& info) { JobEnded(row, info); };
    events.post_action = [this](const std::string& command, int status) {
      if (status != 0)
        reporter_.Line(stderr, "kestrel-cli convert: '" + command + "' ended with status " +
                                   std::to_string(status));
    };
    events.run_ended = [this] { run_ended_ = true; };
    control.SetEvents(events);
  }

  // With --copy-when-fits, why a stream is encoded after all.
  void TellEncodedStreams(const jobs::TPreparedJob& job) {
    const std::string& file = list_.Row(job.row).Caption;
    for (const auto& [kind, why] :
         {std::pair{"video", job.copy.why_not_video}, std::pair{"audio", job.copy.why_not_audio}}) {
      if (!why.empty())
        reporter_.Line(stderr,
                       "kestrel-cli convert: " + file + ": the " + kind + " is encoded: " + why);
    }
  }

  void AddExtraLines(jobs::TPreparedJob& job) {
    for (const std::string& line : options_.extra_lines)
      job.output.ExtOptions += (job.output.ExtOptions.empty() ? "" : "\n") + line;
    if (override_checked_) return;
    WarnOverriddenLines(job.output);
    if (!options_.extra_lines.empty()) WarnUnknownLines(job.output);
  }

  // A name nothing takes would pass without a word and have no effect.
  void WarnUnknownLines(const TOutputOptions& output) {
    if (!LibsLoaded(kEngineLibs) && !LoadLibs(kEngineLibs)) return;  // Start says why
    for (const std::string& name : UnknownOptionNames(output)) {
      const bool own = std::any_of(options_.extra_lines.begin(), options_.extra_lines.end(),
                                   [&](const std::string& line) {
                                     const std::vector<TOptionLine> lines = SplitOptionLines(line);
                                     return !lines.empty() && lines.front().name == name;
                                   });
      if (own)
        reporter_.Line(stderr, "kestrel-cli convert: warning: -x " + name +
                                   ": no option of that name; it has no effect");
    }
  }

  // The record's own fields are applied after the extra lines, so a line naming one of
  // them is replaced; say so once rather than let it pass as if it had been used.
  void WarnOverriddenLines(const TOutputOptions& output) {
    override_checked_ = true;
    const TOptionCalls calls = PlanOutputOptions(output, std::time(nullptr)).before_open;
    for (const TOptionLine& line : SplitOptionLines(JoinedExtraLines())) {
      const auto last = std::find_if(calls.rbegin(), calls.rend(), [&](const TOptionCall& call) {
        return call.kind == TOptionCall::TKind::kOption && call.name == line.name;
      });
      if (last != calls.rend() && last->value != line.value) {
        reporter_.Line(stderr, "kestrel-cli convert: warning: -x " + line.name + "=" + line.value +
                                   " is replaced by the profile's " + line.name + " " +
                                   (last->value.empty() ? "''" : last->value));
      }
    }
  }

  std::string JoinedExtraLines() const {
    std::string text;
    for (const std::string& line : options_.extra_lines) text += line + "\n";
    return text;
  }

  void JobEnded(int row, const TTerminateInfo& info) {
    const std::string& file = list_.Row(row).Caption;
    if (info.Finished) {
      ++converted_;
      const std::string note = control_->CopyNote(row);
      // A converted job's reason is a warning: its source ended early.
      const std::string& warning = list_.Row(row).ResultReason;
      if (!warning.empty()) ended_early_.push_back({file, warning});
      reporter_.Ended(info.TaskIndex, file,
                      "converted to " + control_->OutputFile(row) +
                          (note.empty() ? "" : "; " + note) +
                          (warning.empty() ? "" : "; warning: " + warning));
      return;
    }
    if (stopping_) {
      stopped_.push_back(row);
      const std::string& kept = list_.Row(row).ResultReason;  // how much a kept file holds
      reporter_.Ended(info.TaskIndex, file, kept.empty() ? "stopped" : "stopped: " + kept);
      return;
    }
    const std::string reason = !info.Summary.empty()        ? info.Summary
                               : !info.ExceptionMsg.empty() ? info.ExceptionMsg
                                                            : "the conversion did not finish";
    reporter_.Ended(info.TaskIndex, file, "failed");
    Fail(file, reason);
  }

  int PrintOptions(jobs::TRunControl& control) {
    HoldMediaLog();
    jobs::TRunPlan plan = control.Prepare();
    for (const std::string& warning : plan.warnings) Error("warning: " + warning);
    for (const jobs::TSkippedJob& skipped : plan.skipped)
      Fail(list_.Row(skipped.row).Caption, skipped.reason);
    ReleaseMediaLog();
    if (!plan.error.empty()) {
      Error(plan.error);
      return kExitFailed;
    }
    for (jobs::TPreparedJob& job : plan.jobs) {
      AddExtraLines(job);
      std::printf("%s\n%s\n", InputArguments(job.input).c_str(),
                  OutputArguments(job.output).c_str());
    }
    return failures_.empty() ? 0 : kExitFailed;
  }

  int Convert(jobs::TRunControl& control) {
    std::unique_ptr<TOffscreenGui> gui;
    if (!options_.edits.WaterText.empty()) {
      try {
        gui = std::make_unique<TOffscreenGui>();
      } catch (const TEffectsError& e) {
        Error(e.what());
        return kExitFailed;
      }
    }
    InstallStopHandlers();
    reporter_.Begin();
    HoldMediaLog();
    const bool started = control.Start();
    ReleaseMediaLog();
    if (!started) {
      if (failures_.empty()) Error(control.LastErrMsg());
      return Summary();
    }
    reporter_.SetJobCount(static_cast<int>(control.TaskRows().size()));
    while (!run_ended_) {
      main_thread_.RunUntil(
          [&] { return run_ended_ || (StopSignal() != 0 && !control.Cancelled()); });
      if (StopSignal() != 0 && !control.Cancelled()) {
        reporter_.Line(stderr, "kestrel-cli convert: stopping...");
        stopping_ = true;
        control.Cancel();
      }
    }
    return Summary();
  }

  int Summary() {
    const int total = static_cast<int>(options_.files.size());
    if (stopping_) {
      std::printf("Stopped: %d of %d files converted.", converted_, total);
      for (int row : stopped_) {
        const std::string dest = control_ ? control_->OutputFile(row) : std::string();
        if (dest.empty()) continue;  // a task stopped before it wrote anything leaves no file
        std::printf(" The output of %s ends where it was stopped: %s.",
                    list_.Row(row).Caption.c_str(), dest.c_str());
      }
      std::printf("\n");
    } else {
      std::printf("%d of %d files converted.\n", converted_, total);
    }
    std::fflush(stdout);
    if (!ended_early_.empty()) {
      std::fprintf(stderr, "Converted, but the source ended early:\n");
      for (const Failure& early : ended_early_)
        std::fprintf(stderr, "  %s\n", FailureLine(early).c_str());
    }
    if (!failures_.empty()) {
      std::fprintf(stderr, "Not converted:\n");
      for (const Failure& failure : failures_)
        std::fprintf(stderr, "  %s\n", FailureLine(failure).c_str());
    }
    if (stopping_) return kExitStopped;
    return failures_.empty() && converted_ == total ? 0 : kExitFailed;
  }

  const ConvertOptions& options_;
  settings::IniFile& settings_;
  const settings::IniFile& catalogue_;
  TQueuedMainThread main_thread_;
  jobs::TJobList list_;
  ProgressReporter reporter_{stdout, isatty(STDOUT_FILENO) == 1,
                             static_cast<int>(options_.files.size())};
  jobs::TRunControl* control_ = nullptr;  // while Run lasts
  std::vector<Failure> failures_;
  std::vector<Failure> ended_early_;  // converted, with the warning of a source that shrank
  std::vector<int> stopped_;          // rows
  int converted_ = 0;
  bool run_ended_ = false;
  bool stopping_ = false;          // a stop signal cancelled the run
  bool override_checked_ = false;  // extra lines checked against the first job's plan
  bool holding_ = false;           // media log lines are held back (see HoldMediaLog)
  std::vector<std::string> held_;
};

// The working copy of the settings gets the command's profile and folder, and the zoom:
// the command's, else the profile's own, else the one the format panel's Default button
// stores. Every other value the profile lacks is the catalogue's default item, read key
// by key when the options are built. Printing the options creates no folder.
std::string ApplyChoices(const ConvertOptions& options, int code,
                         const settings::IniFile& catalogue, settings::IniFile& settings) {
  std::vector<settings::IniFile::Entry> entries = {{std::string(settings::kSettingsSection),
                                                    std::string(settings::key::kFormatCode),
                                                    std::to_string(code)}};
  if (!options.output_dir.empty()) {
    if (std::string reason = options.print_options ? "" : PrepareOutputFolder(options.output_dir);
        !reason.empty())
      return "cannot use the output folder " + options.output_dir + ": " + reason;
    entries.push_back({std::string(settings::kSettingsSection),
                       std::string(settings::key::kOutPutDir), options.output_dir});
  }
  // The windows' preference does not reach the command line: only the option copies.
  entries.push_back({std::string(settings::kSettingsSection),
                     std::string(settings::key::kCopyWhenFits),
                     options.copy_when_fits ? "1" : "0"});
  const jobs::TProfileValues values(settings, catalogue, code);
  const settings::ProfileSetting zoom = settings::ProfileSetting::kZoom;
  const std::string chosen = !options.zoom.empty()       ? options.zoom
                             : values.FromSettings(zoom) ? ""
                                                         : values.Chosen(zoom).value_or("");
  if (!chosen.empty())
    entries.push_back(
        {settings::ProfileSection(code), std::string(settings::KeysOf(zoom).para_key), chosen});
  if (!settings.WriteEntries(entries)) return settings.LastErrMsg();
  return "";
}

int RunConvert(const std::vector<std::string>& args) {
  ConvertOptions options;
  if (std::string error = ParseConvertOptions(args, options); !error.empty()) {
    Error(error);
    std::fprintf(stderr, "Run 'kestrel-cli convert --help' for the options.\n");
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kConvertHelp, stdout);
    return 0;
  }
  // The libraries map while the settings are read and the sources probed.
  const TLibraryPreload preload(kEngineLibs);
  // A mark that cannot be read would leave every picture unmarked, one log line each.
  if (const std::string& image = options.edits.WaterImage; !image.empty()) {
    if (std::string problem = MarkImageProblem(image); !problem.empty()) {
      Error(problem);
      return kExitUsage;
    }
  }
  const std::string settings_path = settings::SettingsFilePath();
  const settings::IniFile catalogue(settings::CatalogueFilePath());
  if (std::string problem =
          settings::CatalogueProblem(catalogue.FileName(), settings::ExecutableDir());
      !problem.empty()) {
    Error(problem);
    return kExitFailed;
  }
  std::string error;
  const int code =
      ResolveProfile(options.profile, settings::IniFile(settings_path), catalogue, error);
  if (code < 0) {
    Error(error);
    return kExitUsage;
  }
  SettingsCopy settings(settings_path);
  if (!settings.warning().empty()) Error("warning: " + settings.warning());
  if (!settings.ok()) {
    Error(settings.error());
    return kExitFailed;
  }
  if (std::string problem = ApplyChoices(options, code, catalogue, settings.File());
      !problem.empty()) {
    Error(problem);
    return kExitFailed;
  }
  ConvertRun run(options, settings.File(), catalogue);
  return run.Run();
}

const CommandRegistrar kConvertCommand("convert", "convert media files with an output profile",
                                       RunConvert);

}  // namespace
}  // namespace kestrel::cli
