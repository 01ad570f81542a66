// The partial files of the runs in one output folder, recorded in the folder's lock file
// (folder_lock.h) as each is made, published or removed, or left finished under its
// hidden name because it could not be given its own. A run alone in the folder settles
// what the runs before it left: their unfinished files go, their finished ones get their
// names. A file no record names is never touched, whatever it is called, and neither is
// one that is no longer the file recorded (another device or inode).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::jobs {

enum class TPartState {
  kWriting,   // made by a run, not finished
  kFinished,  // a whole conversion that could not be renamed to its destination
  kGone,      // published or removed
};

struct TPartRecord {
  TPartState state = TPartState::kWriting;
  long long pid = 0;  // the run's process
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;  // the file's name in the folder
  // kFinished: the names it may be published under (dest_name.h, TDestPattern).
  std::string base;
  std::string suffix;
};

// One line of the record (names escaped, so any file name fits).
std::string PartRecordLine(const TPartRecord& record);
// Every well-formed line of a record, in order; others are skipped (a torn last line of
// a run killed while writing it, a file that is not a record).
std::vector<TPartRecord> ParsePartRecords(const std::string& text);

// What settling a folder did.
struct TPartSettling {
  std::vector<TPartRecord> kept;   // still to be settled by a later run
  std::vector<std::string> notes;  // for the user: finished files that got their names
  int removed = 0;                 // unfinished files removed
};

enum class TFinishedFiles { kPublish, kKeep };

// Settles the records of `folder` (ending with "/") as a run alone there: an unfinished
// file goes, a finished one is published under the first free name of its pattern (with
// kPublish) or kept recorded.
TPartSettling SettleParts(const std::string& folder, const std::vector<TPartRecord>& records,
                          TFinishedFiles finished);

}  // namespace kestrel::jobs
