// The output files of one run, from the claim of their names to their publication.
//
// Each destination is claimed when the run starts by creating its partial file
// (dest_name.h: PartialName) exclusively: two runs never pick the same name, and nothing
// is held open until a task starts writing. The engine writes the partial file; the
// file of a job that finished is then renamed to its destination, and the file of a job
// that was stopped with something in it (the engine ends a stopped file cleanly) to a
// name that says it is partial (dest_name.h: KeptPartialName), never replacing anything.
// Whatever else a job wrote is removed.
//
// A run also holds a shared lock on each output folder (folder_lock.h), whose file records
// every partial file the run makes. The first run to find no other run there settles what
// the runs before it left: the unfinished files they recorded go, and a finished file left
// under its partial name (its rename failed) gets its name; names are claimed after that,
// so a name such a file held is free again. Files not recorded are never touched.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jobs/dest_name.h"
#include "jobs/part_records.h"

namespace kestrel::jobs {

struct TClaim {
  TDestPattern pattern;
  std::string destination;
  std::string partial;
  // The partial file made by the claim: a file of that name made later by another run
  // (after ours was removed) is never touched.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

class TFolderLock;

// What a published file holds: the whole conversion, or the part written before a stop.
enum class TPublishAs { kComplete, kPartial };

// Main thread only.
class TOutputClaims {
 public:
  TOutputClaims();
  // Removes every partial file not yet published and releases the folders.
  ~TOutputClaims();
  TOutputClaims(const TOutputClaims&) = delete;
  TOutputClaims& operator=(const TOutputClaims&) = delete;

  // Claims `wanted` (a name of `pattern`), or the next free name of the pattern when it
  // was taken since it was chosen. An empty text, or why no name can be claimed.
  std::string Claim(const TDestPattern& pattern, const std::string& wanted, TClaim& claim);
  // Renames the partial file to the destination (or, for a stopped job's file, to the
  // destination's partial name), or to the next free name when a file of that name
  // appeared meanwhile. An empty text with `published` set, or why not. A complete file
  // that cannot be renamed is kept under its partial name, recorded as finished for the
  // next run in the folder to publish, and the text says so.
  std::string Publish(const TClaim& claim, std::string& published,
                      TPublishAs as = TPublishAs::kComplete);
  // Removes the partial file.
  void Discard(const TClaim& claim);
  // The size of the claim's partial file, -1 when it is gone (or is another run's now).
  static long long WrittenBytes(const TClaim& claim);
  // What the clean-up of the folders claimed in so far told (finished files of earlier
  // runs that got their names); taken once.
  std::vector<std::string> TakeNotes();

 private:
  std::string LockFolder(const std::string& folder);
  std::string TryClaim(const std::string& destination, TClaim& claim);
  void Record(const TClaim& claim, TPartState state) const;
  std::string Rename(const TClaim& claim, std::string& published, TPublishAs as);
  void RemoveIfOurs(const TClaim& claim) const;

  std::map<std::string, TClaim> open_;  // by partial name: neither published nor discarded
  std::map<std::string, std::unique_ptr<TFolderLock>> locks_;  // by folder
  std::set<std::string> cleaned_;  // folders whose clean-up removed files: names are chosen anew
  std::vector<std::string> notes_;
};

}  // namespace kestrel::jobs
