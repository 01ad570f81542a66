#include "jobs/job_commands.h"

namespace kestrel::jobs {
namespace {

bool IsRowDialog(TJobCommand command) {
  return command == TJobCommand::kCrop || command == TJobCommand::kTrim ||
         command == TJobCommand::kEffects || command == TJobCommand::kFileInfo;
}

}  // namespace

bool CommandEnabled(TJobCommand command, TCommandPlace place, const TCommandContext& context) {
  if (context.running) return false;
  if (IsRowDialog(command) && !context.dialog_present) return false;
  const bool row_selected = !context.list.Empty() && context.list.Selected() >= 0;
  if (command == TJobCommand::kApplyEdits) {
    if (!row_selected) return false;
    for (const int row : context.list.CheckedRows())
      if (row != context.list.Selected()) return true;
    return false;
  }
  switch (place) {
    case TCommandPlace::kListMenu:
      return command == TJobCommand::kAdd || row_selected;
    case TCommandPlace::kEditMenu:
      return row_selected;
    case TCommandPlace::kButtons:
      return command == TJobCommand::kAdd || context.ever_added;
  }
  return false;
}

}  // namespace kestrel::jobs
