/*
 * Saves the job list as a text file, reads it back, and guards the folder the file lives in. The
 * file has a header line with the format version, Profile and Selected lines, then one "[job]"
 * block of key=value lines per row. VisitRowFields names the fields once, so writing and reading
 * stay in step, and the ToText and FromText overloads pick the conversion by field type.
 * TQueueStore must Claim the folder before Find, Save or Clear touch the file. written_ holds the
 * text known to be on disk, where an empty string means no file.
 */
#include "jobs/queue_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "jobs/line_escape.h"
#include "settings/file_text.h"

namespace kestrel::jobs {
namespace {

constexpr const char* kHeader = "KestrelJobList";
constexpr const char* kJobLine = "[job]";
// Far above any real list (a thousand jobs take well under a megabyte).
constexpr long kMaxStateBytes = 64L << 20;

// Every kept field of a row, by the name it has in the file. The visitor gets a reference
// to each, so one table serves writing and reading.
template <class Visit>
void VisitRowFields(TJobRow& row, Visit&& visit) {
  // This is the order in which fields are written within a block; reading looks each field up by
  // name, so order in the file does not matter.
  TlvFilesRecord& r = row.Record;
  visit("Checked", row.Checked);
  visit("LengthText", row.LengthText);
  visit("TrimmedLengthText", row.TrimmedLengthText);
  visit("DestFileText", row.DestFileText);
  visit("SelectionIndex", r.SelectionIndex);
  visit("SourceFile", r.SourceFile);
  visit("DestFile", r.DestFile);
  visit("LengthSec", r.LengthSec);
  visit("TrimStart", r.TrimStart);
  visit("TrimLength", r.TrimLength);
  visit("Zoom", r.Zoom);
  visit("CropTop", r.CropTop);
  visit("CropLeft", r.CropLeft);
  visit("CropBottom", r.CropBottom);
  visit("CropRight", r.CropRight);
  visit("SpinUp", r.SpinUp);
  visit("SpinLeft", r.SpinLeft);
  visit("SpinDown", r.SpinDown);
  visit("SpinRight", r.SpinRight);
  visit("WaterText", r.WaterText);
  visit("FontName", r.WaterFont.Name);
  visit("FontSize", r.WaterFont.Size);
  visit("FontColor", r.WaterFont.Color);
  visit("FontStyle", r.WaterFont.Style);
  visit("TextX", r.TextX);
  visit("TextY", r.TextY);
  visit("TextHoriz", r.TextHoriz);
  visit("TextVert", r.TextVert);
  visit("WaterImage", r.WaterImage);
  visit("ImageX", r.ImageX);
  visit("ImageY", r.ImageY);
  visit("ImageHoriz", r.ImageHoriz);
  visit("ImageVert", r.ImageVert);
  visit("ImageAlpha", r.ImageAlpha);
  visit("TransparentStyle", r.TransparentStyle);
  visit("Brightness", r.Brightness);
  visit("Contrast", r.Contrast);
  visit("Saturation", r.Saturation);
  visit("Exposure", r.Exposure);
  visit("ProcessText", r.ProcessText);
  visit("ProcessImage", r.ProcessImage);
}

// Values stand on one line: backslash, line feed and carriage return are escaped.
std::string Escape(const std::string& value) {
  // A line feed becomes "\n" and a carriage return "\r", so a watermark text with line breaks
  // still fits on one line.
  return EscapeLine(value, {{'\n', 'n'}, {'\r', 'r'}});
}

std::optional<std::string> Unescape(std::string_view text) {
  return UnescapeLine(text, {{'\n', 'n'}, {'\r', 'r'}});
}

std::string ToText(const std::string& value) {
  return Escape(value);
}
std::string ToText(bool value) {
  // Booleans are written as "1" or "0", the only texts FromText accepts for them.
  return value ? "1" : "0";
}
template <class Int>
std::string ToText(Int value) {
  return std::to_string(value);
}

bool FromText(std::string_view text, std::string& value) {
  std::optional<std::string> plain = Unescape(text);
  if (!plain) return false;
  value = std::move(*plain);
  return true;
}
bool FromText(std::string_view text, bool& value) {
  // Only exactly "0" or "1" is accepted; "true" or an empty text fails.
  if (text != "0" && text != "1") return false;
  value = text == "1";
  return true;
}
template <class Int>
bool FromText(std::string_view text, Int& value) {
  Int parsed{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be consumed, so "12a" and "" fail, as does a number out of the field's
  // range. The field is left untouched on failure.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

std::string LineError(int line, const std::string& reason) {
  return "line " + std::to_string(line) + ": " + reason;
}

// Reads one row's "key=value" lines; the error names the first bad one.
std::string ReadRow(const std::vector<std::pair<int, std::string>>& lines, TJobRow& row) {
  std::map<std::string, std::pair<int, std::string>, std::less<>> values;
  for (const auto& [number, line] : lines) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return LineError(number, "\"=\" expected");
    // The split is at the first '=', so a value may itself contain '='. When a key repeats, its
    // last line wins.
    values[line.substr(0, equals)] = {number, line.substr(equals + 1)};
  }
  std::string error;
  // Keys not in the table are ignored, and fields without a line keep their defaults. Once error
  // is set, later fields are skipped, so only the first bad value is reported.
  VisitRowFields(row, [&](const char* name, auto& field) {
    const auto found = values.find(std::string_view(name));
    if (!error.empty() || found == values.end()) return;
    if (!FromText(found->second.second, field))
      error = LineError(found->second.first, std::string("bad value for ") + name);
  });
  if (!error.empty()) return error;
  if (row.Record.SourceFile.empty())
    return LineError(lines.empty() ? 0 : lines.front().first - 1, "a job without SourceFile");
  // Caption is not stored in the file; it is derived from SourceFile.
  row.Caption = row.Record.SourceFile;
  return {};
}

}  // namespace

std::string QueueStateText(const TJobList& list, int format_code) {
  std::ostringstream out;
  out << kHeader << ' ' << kQueueStateVersion << '\n';
  out << "Profile=" << format_code << '\n';
  out << "Selected=" << list.Selected() << '\n';
  for (int i = 0; i < list.Count(); ++i) {
    // The row is copied locally because VisitRowFields needs a non-const reference.
    TJobRow row = list.Row(i);
    out << kJobLine << '\n';
    VisitRowFields(
        row, [&](const char* name, auto& field) { out << name << '=' << ToText(field) << '\n'; });
  }
  return out.str();
}

TQueueParse ParseQueueState(const std::string& text) {
  std::vector<std::pair<int, std::string>> lines;
  {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      // A trailing carriage return is stripped, so files with CRLF line ends parse the same way.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.emplace_back(number, line);
    }
  }
  const std::string header = std::string(kHeader) + ' ';
  // rfind with position 0 is a prefix test on the first line.
  if (lines.empty() || lines.front().second.rfind(header, 0) != 0)
    return {std::nullopt, "it is not a saved job list"};
  int version = 0;
  if (!FromText(std::string_view(lines.front().second).substr(header.size()), version))
    return {std::nullopt, LineError(1, "bad version")};
  // Only an exact version match is read; an older or newer file is refused with both numbers in
  // the message.
  if (version != kQueueStateVersion)
    return {std::nullopt, "it was written in version " + std::to_string(version) +
                              " of the format, this program reads version " +
                              std::to_string(kQueueStateVersion)};

  TQueueState state;
  size_t at = 1;
  // The lines before the first "[job]" belong to the whole list; blank lines there are skipped.
  for (; at < lines.size() && lines[at].second != kJobLine; ++at) {
    const auto& [number, line] = lines[at];
    if (line.empty()) continue;
    bool ok = true;
    if (line.rfind("Profile=", 0) == 0) {
      // 8 and 9 are the lengths of "Profile=" and "Selected=".
      ok = FromText(std::string_view(line).substr(8), state.format_code);
    } else if (line.rfind("Selected=", 0) == 0) {
      ok = FromText(std::string_view(line).substr(9), state.selected);
    }  // other keys: written by a later release of this version, ignored
    if (!ok) return {std::nullopt, LineError(number, "bad value")};
  }
  while (at < lines.size()) {
    std::vector<std::pair<int, std::string>> job;
    // The leading ++at steps past the "[job]" line. Blank lines inside a block are dropped, and
    // the block ends at the next "[job]" or at the end of the text.
    for (++at; at < lines.size() && lines[at].second != kJobLine; ++at)
      if (!lines[at].second.empty()) job.push_back(lines[at]);
    TJobRow row;
    // A single bad row rejects the whole file.
    if (std::string error = ReadRow(job, row); !error.empty()) return {std::nullopt, error};
    state.rows.push_back(std::move(row));
  }
  // A Selected value past the last row becomes -1. For example, Selected=3 with rows 0 to 2 gives
  // -1.
  if (state.selected >= static_cast<int>(state.rows.size())) state.selected = -1;
  return {std::move(state), {}};
}

int MarkMissingSources(std::vector<TJobRow>& rows) {
  int missing = 0;
  for (TJobRow& row : rows) {
    std::error_code ec;
    // The error_code overload does not throw, so an unreadable path, a directory or any
    // non-regular file counts as missing.
    row.Missing = !std::filesystem::is_regular_file(row.Record.SourceFile, ec);
    missing += row.Missing ? 1 : 0;
  }
  return missing;
}

TQueueStore::TQueueStore(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + kQueueStateFileName) {}

TQueueStore::~TQueueStore() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool TQueueStore::Claim() {
  // Claiming again after a success does nothing.
  if (lock_fd_ >= 0) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    last_error_ = "Cannot create " + folder_ + ": " + ec.message();
    return false;
  }
  const std::string lock_path = folder_ + kQueueStateFileName + ".lock";
  // O_CLOEXEC keeps the lock descriptor out of child processes, which would otherwise hold the
  // lock on.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    last_error_ = "Cannot write " + lock_path + ": " + std::strerror(errno);
    return false;
  }
  int ret;
  do {
    // The lock is exclusive and non-blocking, and is retried only when a signal interrupts the
    // call.
    ret = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (ret != 0 && errno == EINTR);
  // Only EWOULDBLOCK is taken to mean another holder; any other lock failure carries on.
  if (ret != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    last_error_ = "Another running copy of the program keeps its job list in " + folder_;
    return false;
  }
  // A lock file left from earlier opens even in a folder that became read-only, where no
  // list could be written.
  std::string probe = folder_ + ".write-test-XXXXXX";
  // mkstemp fills in the XXXXXX in place, which is why probe is a writable string.
  const int probe_fd = ::mkstemp(probe.data());
  if (probe_fd < 0) {
    last_error_ = "Cannot write in " + folder_ + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  ::close(probe_fd);
  ::unlink(probe.c_str());
  lock_fd_ = fd;  // a file system without locks is used without them
  return true;
}

TQueueFound TQueueStore::Find() {
  TQueueFound found;
  // Without a claim, Find reports nothing and leaves the file alone.
  if (!Claimed()) return found;
  std::string text;
  std::string error;
  const settings::ReadResult read = settings::ReadWholeFile(path_, kMaxStateBytes, &text, &error);
  if (read == settings::ReadResult::kMissing) {
    // Recording an empty written_ lets a later save of an empty list return without touching the
    // disk.
    written_ = "";
    return found;
  }
  TQueueParse parsed;
  if (read == settings::ReadResult::kRead) {
    parsed = ParseQueueState(text);
    if (parsed.state) {
      written_ = text;
      // A valid file with no rows is not offered for restoring, but its text is still recorded as
      // written.
      if (parsed.state->rows.empty()) return found;
      found.kind = TQueueFound::TKind::kRestorable;
      found.state = std::move(*parsed.state);
      return found;
    }
    // A file that was read but not parsed, or that failed to read, falls through to the damaged
    // case.
    error = parsed.error;
  }
  found.kind = TQueueFound::TKind::kDamaged;
  found.error = error;
  // The file is set aside under its own name plus ".damaged-" and the current time in seconds.
  const std::string aside =
      path_ + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  // If the rename fails, set_aside stays empty and written_ is unchanged, so the damaged file
  // stays where it is.
  if (::rename(path_.c_str(), aside.c_str()) == 0) {
    found.set_aside = aside;
    written_ = "";
  }
  return found;
}

bool TQueueStore::Save(const std::string& text) {
  // An unclaimed store reports success, so callers do not treat it as a failed save.
  if (!Claimed()) return true;  // another program keeps the list
  // An unchanged list is not written again. An empty text when no file exists matches the empty
  // written_ and returns here too.
  if (written_ && *written_ == text) return true;
  if (text.empty()) return Clear();
  std::string error;
  if (!settings::ReplaceFile(path_, text, &error)) {
    last_error_ = error;
    return false;
  }
  // written_ is updated only after the replacement has succeeded.
  written_ = text;
  return true;
}

bool TQueueStore::Save(const TJobList& list, int format_code) {
  // An empty list removes the file rather than writing a header-only list.
  return Save(list.Empty() ? std::string() : QueueStateText(list, format_code));
}

bool TQueueStore::Clear() {
  if (!Claimed()) return true;
  // ENOENT counts as success, because the file is already gone.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    last_error_ = "Cannot remove " + path_ + ": " + std::strerror(errno);
    return false;
  }
  written_ = "";
  return true;
}

}  // namespace kestrel::jobs
