// When the main window's commands are enabled: the list menu and the Edit menu as they
// open, the toolbar buttons during and between runs, and the per-file dialogs, which are
// offered once the window has them.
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

// Where a command is offered from.
enum class TCommandPlace {
  kListMenu,  // the list's menu (and the toolbar's "&Edit" button, which opens it)
  kEditMenu,  // the main menu "&Edit"
  kButtons,   // the toolbar and the "&File" menu
};

struct TCommandContext {
  const TJobList& list;
  bool running = false;         // a conversion run is going on
  bool ever_added = false;      // a file was added since the window opened
  bool dialog_present = false;  // the command's per-file dialog exists (crop, trim, ...)
};

// List menu: the per-file dialogs, Remove, Clear and Start need rows and a selected row,
// Add is always there. Edit menu: everything needs rows and a selected row. Buttons: Add
// always, Remove, Clear and Start once a file was added; none of them during a run. A
// per-file dialog that does not exist yet is never enabled. Copying the selected job's
// edits needs another checked job to copy them to.
bool CommandEnabled(TJobCommand command, TCommandPlace place, const TCommandContext& context);

}  // namespace kestrel::jobs
