/*
 * Decides which job list commands are enabled from the selected row, the checked rows, whether a
 * run is going on, and whether the profile and the dialogs can be used. It also gives the advice
 * shown when a run has nothing to start.
 */
#include "jobs/job_commands.h"

namespace kestrel::jobs {
namespace {

bool IsEditingDialog(TJobCommand command) {
  return command == TJobCommand::kCrop || command == TJobCommand::kTrim ||
         command == TJobCommand::kEffects;
}

// kApplyEdits needs at least one checked row besides the selected one.
bool AnotherRowChecked(const TJobList& list) {
  for (const int row : list.CheckedRows())
    if (row != list.Selected()) return true;
  return false;
}

}  // namespace

bool CommandEnabled(TJobCommand command, TCommandPlace, const TCommandContext& context) {
  const TJobList& list = context.list;
  // Selected may be -1 or past the end of the list, and either counts as no selection.
  const bool row_selected = list.Selected() >= 0 && list.Selected() < list.Count();
  switch (command) {
    case TJobCommand::kAdd:
      return true;
    case TJobCommand::kRemove:
      return row_selected && !context.running;
    case TJobCommand::kClear:
      return !list.Empty() && !context.running;
    case TJobCommand::kStart:
      return !list.Empty() && !context.running && context.profile_usable;
    case TJobCommand::kCrop:
    case TJobCommand::kTrim:
    case TJobCommand::kEffects:
    case TJobCommand::kFileInfo:
      if (!context.dialog_present || !row_selected) return false;
      // File info stays open to a converting row, but crop, trim and effects are refused for it.
      return !IsEditingDialog(command) || !context.selected_converting;
    case TJobCommand::kApplyEdits:
      return row_selected && !context.running && AnotherRowChecked(list);
    case TJobCommand::kCheckAll:
    case TJobCommand::kUncheckAll:
    case TJobCommand::kReverseCheck:
      return !list.Empty();
    case TJobCommand::kCheck:
    case TJobCommand::kUncheck:
      return row_selected;
  }
  // Only reached for a value outside the enum.
  return false;
}

std::string NothingToStartAdvice(const TJobList& list) {
  if (list.Empty()) return "There is nothing to convert: add files to the list first.";
  if (list.CheckedRows().empty())
    return "No file is checked: check the box in front of each file to convert.";
  // An empty text means the list has checked rows and there is no advice to give.
  return {};
}

}  // namespace kestrel::jobs
