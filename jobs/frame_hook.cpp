#include "jobs/frame_hook.h"

#include <stdexcept>
#include <string>

#include "effects/item_effects.h"
#include "jobs/job_list.h"

namespace kestrel::jobs {

TJobRecordLookup TaskRowsLookup(const TJobList& list, std::vector<int> task_rows) {
  // The records are found now, on the calling thread: the worker threads never read the
  // list itself, which may grow while the run goes on.
  std::vector<const TlvFilesRecord*> records;
  for (const int row : task_rows)
    records.push_back(row >= 0 && row < list.Count() ? &list.Record(row) : nullptr);
  return [records = std::move(records)](int task_index) -> const TlvFilesRecord* {
    if (task_index < 0 || task_index >= static_cast<int>(records.size())) return nullptr;
    return records[static_cast<size_t>(task_index)];
  };
}

void TConversionHook::operator()(THookInfo& info) const {
  const TlvFilesRecord* record = lookup_ ? lookup_(info.TaskIndex) : nullptr;
  if (record == nullptr) {
    throw std::out_of_range("No job for task " + std::to_string(info.TaskIndex));
  }
  if (HasNoEffects(*record)) {
    info.Update = false;
    info.StopHook = true;
    return;
  }
  const TFramePicture& picture = info.Bitmap;
  const TBgrFrame frame{picture.data, picture.width, picture.height, picture.stride};
  TRenderOptions options;
  options.MarkCache = marks_.get();
  RenderItemEffects(frame, ItemEffectsOf(*record), TRenderForm::Conversion, options);
}

}  // namespace kestrel::jobs
