/*
 * Builds the questions asked before work would be lost, returning an empty text when nothing would
 * be lost so the caller asks nothing. Rows are counted through CarriesEdits or the list's size,
 * and the count is spelled by FileCount.
 */
#include "jobs/confirmations.h"

namespace kestrel::jobs {

bool CarriesEdits(const TlvFilesRecord& record) {
  const bool cropped = record.CropTop != 0 || record.CropLeft != 0 || record.CropBottom != 0 ||
                       record.CropRight != 0;
  const bool trimmed = record.TrimStart != 0 || record.TrimLength != 0;
  return cropped || trimmed || !HasNoEffects(record);
}

std::string FileCount(int count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string ClearQuestion(const TJobList& list) {
  int edited = 0;
  for (int row = 0; row < list.Count(); ++row)
    if (CarriesEdits(list.Record(row))) ++edited;
  // With no edited row, clearing loses no edits, so there is no question.
  if (edited == 0) return {};
  return "Clear the list? The edits of " + FileCount(edited) +
         " (crop, trim, marks or effects) will be lost.";
}

std::string ExitQuestion(const TJobList& list, bool running) {
  if (running)
    return "Stop converting and exit? The file being written will be kept as a partial file.";
  if (list.Empty()) return {};
  return "Do you really want to exit? The list of " + FileCount(list.Count()) +
         " will not be kept.";
}

}  // namespace kestrel::jobs
