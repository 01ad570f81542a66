// When the main window's commands are enabled: the list menu and the Edit menu as they
// open, and the toolbar buttons and the "&File" menu whenever the list, its selection or
// the run change. A command is enabled when it can do something.
#pragma once

#include "jobs/job_list.h"

namespace kestrel::jobs {

enum class TJobCommand {
  kAdd,
  kRemove,
  kClear,
  kStart,
  kCrop,
  kTrim,
  kEffects,     // "&Video Effects && Watermark"
  kFileInfo,    // "File &Information"
  kApplyEdits,  // the selected job's edits copied to the other checked jobs
  kCheckAll,
  kUncheckAll,
  kReverseCheck,
  kCheck,
  kUncheck,
};

// Where a command is offered from; the rules are the same in every place.
enum class TCommandPlace {
  kListMenu,  // the list's menu (and the toolbar's "&Edit" button, which opens it)
  kEditMenu,  // the main menu "&Edit"
  kButtons,   // the toolbar and the "&File" menu
};

struct TCommandContext {
  const TJobList& list;
  bool running = false;              // a conversion run is going on
  bool dialog_present = false;       // the command's per-file dialog exists (crop, trim, ...)
  bool selected_converting = false;  // the selected row is one the run converts
  bool profile_usable = true;        // the current profile can be converted (profile_check.h)
};

// Add is always there. Remove needs a selected row, Clear rows, Start rows (with none
// checked it says what to do); none of the three during a run, whose rows keep their
// places. Start also needs a current profile that can be converted. The editing dialogs need a
// selected row that the run does not convert, and the file information a selected row; a per-file
// dialog that does not exist yet is never enabled. Copying the selected job's edits needs another
// checked job to copy them to, and no run (it would change the run's jobs). The check commands need
// rows (Check and Uncheck a selected row); they stay enabled during a run, which converts the rows
// it started with.
bool CommandEnabled(TJobCommand command, TCommandPlace place, const TCommandContext& context);

// Why Start converts nothing: an empty list, or no row checked; empty when rows are
// checked.
std::string NothingToStartAdvice(const TJobList& list);

// The status line when Remove or Clear is asked for during a run.
inline constexpr const char* kNoRemovingWhileConverting =
    "Files cannot be removed from the list while converting: wait for the end of the run "
    "or cancel it.";

}  // namespace kestrel::jobs
