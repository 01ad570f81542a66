#include "jobs/part_records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "jobs/dest_name.h"
#include "jobs/line_escape.h"
#include "jobs/rename_no_replace.h"

namespace kestrel::jobs {
namespace {

constexpr char kSeparator = '/';  // never part of a file name
// Past this many taken names the folder is full of them.
constexpr long long kMaxNames = 100000;

char StateLetter(TPartState state) {
  switch (state) {
    case TPartState::kWriting:
      return 'W';
    case TPartState::kFinished:
      return 'F';
    case TPartState::kGone:
      break;
  }
  return 'G';
}

std::optional<TPartState> StateOf(std::string_view letter) {
  if (letter == "W") return TPartState::kWriting;
  if (letter == "F") return TPartState::kFinished;
  if (letter == "G") return TPartState::kGone;
  return std::nullopt;
}

// Backslash, line feed and the separator are escaped, so a field is one line without it.
std::string Escape(const std::string& text) {
  return EscapeLine(text, {{'\n', 'n'}, {kSeparator, 's'}});
}

std::optional<std::string> Unescape(std::string_view text) {
  return UnescapeLine(text, {{'\n', 'n'}, {kSeparator, 's'}});
}

template <class Int>
bool ReadNumber(std::string_view& rest, Int& value) {
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + space, value);
  if (ec != std::errc() || end != rest.data() + space) return false;
  rest.remove_prefix(space + 1);
  return true;
}

// The separated fields of a line's end, unescaped.
std::optional<std::vector<std::string>> Fields(std::string_view rest) {
  std::vector<std::string> fields;
  for (;;) {
    const size_t at = rest.find(kSeparator);
    std::optional<std::string> field = Unescape(rest.substr(0, at));
    if (!field) return std::nullopt;
    fields.push_back(std::move(*field));
    if (at == std::string_view::npos) return fields;
    rest.remove_prefix(at + 1);
  }
}

std::optional<TPartRecord> ParseLine(std::string_view line) {
  TPartRecord record;
  if (line.size() < 2 || line[1] != ' ') return std::nullopt;
  const std::optional<TPartState> state = StateOf(line.substr(0, 1));
  if (!state) return std::nullopt;
  record.state = *state;
  std::string_view rest = line.substr(2);
  if (!ReadNumber(rest, record.pid) || !ReadNumber(rest, record.device) ||
      !ReadNumber(rest, record.inode))
    return std::nullopt;
  const std::optional<std::vector<std::string>> fields = Fields(rest);
  const size_t wanted = record.state == TPartState::kFinished ? 3 : 1;
  if (!fields || fields->size() != wanted) return std::nullopt;
  record.name = (*fields)[0];
  if (wanted == 3) {
    record.base = (*fields)[1];
    record.suffix = (*fields)[2];
  }
  // A name is one entry of the folder itself; a record never reaches outside it.
  if (record.name.empty() || record.name == "." || record.name == "..") return std::nullopt;
  for (const std::string* field : {&record.name, &record.base, &record.suffix})
    if (field->find(kSeparator) != std::string::npos || field->find('\0') != std::string::npos)
      return std::nullopt;
  return record;
}

// The recorded file is still there, the very one the record names.
bool StillThere(const std::string& path, const TPartRecord& record) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == record.device &&
         st.st_ino == record.inode;
}

// The last word on each file (by name and identity), in the order of the first.
std::vector<TPartRecord> LastWords(const std::vector<TPartRecord>& records) {
  using Key = std::tuple<std::string, std::uint64_t, std::uint64_t>;
  std::map<Key, size_t> at;
  std::vector<TPartRecord> last;
  for (const TPartRecord& record : records) {
    const Key key{record.name, record.device, record.inode};
    if (auto found = at.find(key); found != at.end()) {
      last[found->second] = record;
      continue;
    }
    at[key] = last.size();
    last.push_back(record);
  }
  return last;
}

// Gives a finished file the first free name of its pattern; the name, or empty. Alone in
// the folder, no other run is writing: only the names themselves count.
std::string Publish(const std::string& folder, const TPartRecord& record) {
  const TDestPattern pattern{folder, record.base, record.suffix};
  for (long long n = 0; n < kMaxNames; ++n) {
    const std::string target = pattern.Candidate(n);
    switch (RenameNoReplace(folder + record.name, target)) {
      case TRename::kDone:
        return target;
      case TRename::kFailed:
        return {};
      case TRename::kTaken:
        break;
    }
  }
  return {};
}

}  // namespace

std::string PartRecordLine(const TPartRecord& record) {
  std::string line = std::string(1, StateLetter(record.state)) + ' ' + std::to_string(record.pid) +
                     ' ' + std::to_string(record.device) + ' ' + std::to_string(record.inode) +
                     ' ' + Escape(record.name);
  if (record.state == TPartState::kFinished)
    line += kSeparator + Escape(record.base) + kSeparator + Escape(record.suffix);
  return line + '\n';
}

std::vector<TPartRecord> ParsePartRecords(const std::string& text) {
  std::vector<TPartRecord> records;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // torn: its writer died in the middle
    if (auto record = ParseLine(std::string_view(text).substr(start, end - start)))
      records.push_back(std::move(*record));
    start = end + 1;
  }
  return records;
}

TPartSettling SettleParts(const std::string& folder, const std::vector<TPartRecord>& records,
                          TFinishedFiles finished) {
  TPartSettling settling;
  for (const TPartRecord& record : LastWords(records)) {
    const std::string path = folder + record.name;
    if (record.state == TPartState::kGone || !StillThere(path, record)) continue;
    if (record.state == TPartState::kWriting) {
      if (::unlink(path.c_str()) == 0) {
        ++settling.removed;
      } else {
        settling.kept.push_back(record);  // a read-only folder: a later run tries again
      }
      continue;
    }
    const std::string published =
        finished == TFinishedFiles::kPublish ? Publish(folder, record) : std::string();
    if (published.empty()) {
      settling.kept.push_back(record);
      continue;
    }
    settling.notes.push_back("The converted file left as " + path +
                             " by an earlier run, which could not rename it, is now " + published +
                             ".");
  }
  return settling;
}

}  // namespace kestrel::jobs
