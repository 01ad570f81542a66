// The job list kept on disk while the program runs, so that a session that ends without
// a clean exit (a crash, a kill, a power cut) can be taken up again: every row with its
// check box, texts and whole job record, the selected row and the chosen profile. The
// file is the program's own small versioned text; it is replaced atomically whenever the
// list changed, removed when the list is empty and at a clean exit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jobs/job_list.h"

namespace kestrel::jobs {

inline constexpr int kQueueStateVersion = 1;
inline constexpr const char* kQueueStateFileName = "queue.state";

struct TQueueState {
  int format_code = 0;  // the profile chosen when the list was saved
  int selected = -1;
  std::vector<TJobRow> rows;
};

// The file's text for the list as it stands (progress texts are not kept).
std::string QueueStateText(const TJobList& list, int format_code);

// The state a text holds, or why it cannot be used (not such a file, another version, a
// damaged line), as "line N: reason" where a line is at fault.
struct TQueueParse {
  std::optional<TQueueState> state;
  std::string error;
};
TQueueParse ParseQueueState(const std::string& text);

// Marks each row whose source is no longer a file as missing; the number marked.
int MarkMissingSources(std::vector<TJobRow>& rows);

// What the last session left in the state folder.
struct TQueueFound {
  enum class TKind { kNothing, kRestorable, kDamaged };
  TKind kind = TKind::kNothing;
  TQueueState state;      // kRestorable
  std::string error;      // kDamaged: why it cannot be read
  std::string set_aside;  // kDamaged: where the file was moved (empty: it could not be)
};

// The state file in one folder. Only one running program keeps its list there: the first
// to Claim the folder; a second one finds nothing and saves nothing.
class TQueueStore {
 public:
  explicit TQueueStore(std::string folder);  // ends with "/"
  ~TQueueStore();
  TQueueStore(const TQueueStore&) = delete;
  TQueueStore& operator=(const TQueueStore&) = delete;

  const std::string& FilePath() const { return path_; }
  const std::string& LastErrMsg() const { return last_error_; }

  // Creates the folder and takes its lock for the life of this object (a lock dies with
  // its process, so a killed program leaves none). False, with the reason, when the
  // folder cannot be made or written in, or another running program holds it.
  bool Claim();
  bool Claimed() const { return lock_fd_ >= 0; }

  // The list a session that did not end cleanly left behind. An empty list counts as
  // nothing; a file that cannot be read as a list is moved aside (never deleted) so that
  // it neither blocks the next start nor gets overwritten.
  TQueueFound Find();

  // Writes the text when it differs from what is on disk; an empty text or list removes
  // the file.
  // False with the reason when it cannot be stored (the file on disk is left as it was).
  bool Save(const std::string& text);
  bool Save(const TJobList& list, int format_code);
  // The clean end (or a declined restore): the file goes.
  bool Clear();

 private:
  std::string folder_;
  std::string path_;
  std::optional<std::string> written_;  // the text on disk ("" none); unknown at first
  std::string last_error_;
  int lock_fd_ = -1;
};

}  // namespace kestrel::jobs
