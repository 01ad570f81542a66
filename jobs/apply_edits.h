// "Apply edits to checked files": one job's crop, trim, marks and colour changes, each
// group chosen on its own, copied to every other checked job. A copy is fitted to each
// file rather than taken blindly: crop margins and mark positions keep their share of
// the picture on a source of another size (margins even, as the crop dialog keeps them,
// and never more than the picture), and a trim never reaches past a shorter source's end.
// What could not be copied as it stands is said in a note per file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "jobs/job_list.h"
#include "jobs/source_facts.h"

namespace kestrel::jobs {

enum TEditGroup : unsigned {
  kEditCrop = 1,    // crop margins and zoom
  kEditTrim = 2,    // trim span
  kEditMarks = 4,   // text and image marks
  kEditColour = 8,  // brightness, contrast, saturation, exposure and their order
};

// Reads what a file's copy is fitted to (its duration and picture size).
using TSourceReader = std::function<TSourceFacts(const std::string& file_name)>;

struct TApplyReport {
  std::vector<int> changed;        // rows whose record was written
  std::vector<std::string> notes;  // per file: what was fitted, skipped or left as it was
};

// Copies the `groups` of row `from`'s edits to each checked row but `from` itself. The
// reader is asked only when a group depends on the files (crop, trim, marks); an empty
// reader reads with ProbeSourceFacts. A source that cannot be read leaves every job as it
// was (one note); a target that cannot be read gets only the groups that do not depend on
// it.
TApplyReport ApplyEdits(TJobList& list, int from, unsigned groups,
                        const TSourceReader& reader = {});

}  // namespace kestrel::jobs
