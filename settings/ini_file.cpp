/*
 * Reads and changes an initialisation file on disk, fresh on every call. Every read goes through
 * ReadIni; single values are looked up straight in the text with FindInText, and section and key
 * lists parse an IniDocument. Every change runs through Modify, which follows a link, refuses an
 * unreadable or read-only file, edits a parsed document and replaces the file only when the
 * serialized text differs.
 */
#include "settings/ini_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "settings/file_text.h"

namespace kestrel::settings {

namespace {

// A link is followed, so that the file it names is the one replaced.
std::string ResolveLink(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  // When the link cannot be resolved, the path is used as given.
  return ec ? path : resolved.string();
}

// The file read whole, as ReadWholeFile does; a text with NUL bytes (UTF-16, as some
// editors save "Unicode", or no text at all) fails too: its names would never match, and
// a change would be written into it as 8-bit text, spoiling it for good.
ReadResult ReadIni(const std::string& path, std::string* text, std::string* error) {
  const ReadResult read = ReadWholeFile(path, kMaxIniFileBytes, text, error);
  // Only a text that was read and holds a NUL goes on; a missing or failed read, or a text without
  // NUL bytes, returns as ReadWholeFile left it.
  if (read != ReadResult::kRead || text->find('\0') == std::string::npos) return read;
  const std::string_view start = std::string_view(*text).substr(0, 2);
  const bool utf16 = start == "\xFF\xFE" || start == "\xFE\xFF";
  // Cleared so that the caller sees the empty text the header promises for an unreadable file.
  text->clear();
  *error = "Cannot read " + path + ": " +
           (utf16 ? "it is UTF-16 text; only UTF-8 is read"
                  : "it is not a text file (it holds NUL bytes)");
  return ReadResult::kFailed;
}

}  // namespace

std::string IniFile::LoadText() const {
  std::string text;
  std::string error;
  // A missing file and a failed read both give an empty text, so every reader falls back to its
  // default.
  if (ReadIni(path_, &text, &error) != ReadResult::kRead) return {};
  return text;
}

std::string IniFile::ReadProblem() const {
  std::string text;
  std::string error;
  return ReadIni(path_, &text, &error) == ReadResult::kFailed ? error : std::string();
}

std::string ReadIniText(const std::string& path, std::string& text) {
  std::string error;
  if (ReadIni(path, &text, &error) == ReadResult::kFailed) return error;
  return {};
}

IniDocument IniFile::Load() const {
  return IniDocument::Parse(LoadText());
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  return FindInText(LoadText(), section, key);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  auto value = Find(section, key);
  return value ? std::move(*value) : std::string(default_value);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int default_value) const {
  const auto value = Find(section, key);
  if (!value) return default_value;
  // A text such as "12abc" or "" fails ParseInteger and also gives the default.
  return ParseInteger(*value).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  // The default goes in as 1 or 0, so a stored "2" reads true, "0" reads false, and "yes" (not an
  // integer) gives the default back.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key).has_value();
}

bool IniFile::SectionExists(std::string_view section) const {
  return Load().HasSection(section);
}

std::vector<std::string> IniFile::ReadSections() const {
  return Load().Sections();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  return Load().Keys(section);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return WriteEntries({{std::string(section), std::string(key), std::string(value)}});
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteEntries(const std::vector<Entry>& entries) {
  // Every entry is checked before the file is even read, so one bad entry stops the whole batch
  // and nothing is written.
  for (const Entry& entry : entries) {
    const std::string problem = CheckEntry(entry.section, entry.key, entry.value);
    if (!problem.empty()) {
      last_error_ =
          "Cannot write [" + entry.section + "] " + entry.key + " to " + path_ + ": " + problem;
      return false;
    }
  }
  return Modify([&](IniDocument& doc) {
    for (const Entry& entry : entries) doc.Set(entry.section, entry.key, entry.value);
  });
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  // A key that is not there leaves the text unchanged, and Modify then returns true without
  // writing.
  return Modify([&](IniDocument& doc) { doc.Remove(section, key); });
}

bool IniFile::EraseSection(std::string_view section) {
  return Modify([&](IniDocument& doc) { doc.RemoveSection(section); });
}

bool IniFile::Modify(const std::function<void(IniDocument&)>& edit) {
  // Resolved first so that the replacement lands on the file the link names, not on the link.
  const std::string target = ResolveLink(path_);
  std::string old_text;
  std::string error;
  // A file that exists but cannot be read is not replaced: that would lose its contents.
  const ReadResult read = ReadIni(target, &old_text, &error);
  if (read == ReadResult::kFailed) {
    last_error_ = error;
    return false;
  }
  // Replacing works in any writable folder; a file its owner made read-only stays so.
  if (read == ReadResult::kRead && ::access(target.c_str(), W_OK) != 0) {
    last_error_ = "Cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  IniDocument doc = IniDocument::Parse(old_text);
  edit(doc);
  const std::string new_text = doc.Serialize();
  // Setting a value the key already has, or removing what is not there, leaves the file untouched.
  if (read == ReadResult::kRead && new_text == old_text) return true;
  // A missing file is not created by an edit that leaves the document empty.
  if (read == ReadResult::kMissing && new_text.empty()) return true;
  if (!ReplaceFile(target, new_text, &error)) {
    last_error_ = error;
    return false;
  }
  return true;
}

}  // namespace kestrel::settings
