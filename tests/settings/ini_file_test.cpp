/*
 * Checks IniFile reads, writes and failure handling against real files in temporary folders, along
 * with the lower-level IniDocument, FindInText and SameName. The read table gives each typed
 * reader a fixed default, so a lookup that misses or a text that does not convert shows up as that
 * default. Write tests compare the whole file text afterwards, which shows that only the touched
 * lines change and that no extra file is left in the folder. Permission cases run inside
 * test::RunUnprivileged, report the failing step as a return code, and restore the modes
 * afterwards. A seeded random test checks that parsing round-trips and that one Set changes
 * exactly one entry.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "tests/settings/temp_files.h"

namespace kestrel::settings {
namespace {

using test::FreshDir;
using test::ReadText;
using test::WriteText;

// One row of the read table. The expected text, integer and bool are what the three readers return
// with the defaults noted beside them, so "dflt", -7 and true mean the entry was not found or
// could not be converted.
struct ReadCase {
  const char* name;
  const char* file;  // nullptr: no file at all
  const char* section;
  const char* key;
  const char* text;  // ReadString with default "dflt"
  int integer;       // ReadInteger with default -7
  bool boolean;      // ReadBool with default true
};
// gtest uses this to print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FollowsWindowsRules) {
  const ReadCase& c = GetParam();
  const std::string path = FreshDir("read") + "/a.ini";
  // With a null file nothing is written, so the MissingFile row reads a path that does not exist.
  if (c.file) WriteText(path, c.file);
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.text);
  EXPECT_EQ(ini.ReadInteger(c.section, c.key, -7), c.integer);
  EXPECT_EQ(ini.ReadBool(c.section, c.key, true), c.boolean);
}

// Worked rows: in NonNumericInteger, "12ab" still reads as a string, but ReadInteger gives -7. In
// IntegerTooLarge, 99999999999 is beyond int, so it also gives -7. NegativeAndZero reads z=0,
// which makes ReadBool false. In FirstSectionAndKeyWin, k=1 in the first [s] wins over the later
// k=2 and over k=3 under [S]. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"MissingFile", nullptr, "settings", "volume", "dflt", -7, true},
        ReadCase{"MissingSection", "[other]\nvolume=5\n", "settings", "volume", "dflt", -7, true},
        ReadCase{"MissingKey", "[settings]\nmute=1\n", "settings", "volume", "dflt", -7, true},
        ReadCase{"NamesIgnoreCase", "[Settings]\nsnapOutPutDir=12\n", "SETTINGS", "SnapOutPutDir",
                 "12", 12, true},
        ReadCase{"NonNumericInteger", "[s]\nk=12ab\n", "s", "k", "12ab", -7, true},
        ReadCase{"NegativeAndZero", "[s]\nk=-3\nz=0\n", "s", "z", "0", 0, false},
        ReadCase{"IntegerTooLarge", "[s]\nk=99999999999\n", "s", "k", "99999999999", -7, true},
        ReadCase{"EmptyValue", "[s]\nk=\n", "s", "k", "", -7, true},
        ReadCase{"BlanksAroundNamesAndValue", "  [ s ]  \n  k  =  4 2  \n", "s", "k", "4 2", -7,
                 true},
        ReadCase{"QuotesAreDropped", "[s]\nk=\"7\"\n", "s", "k", "7", 7, true},
        ReadCase{"SingleQuotesToo", "[s]\nk='a,b'\n", "s", "k", "a,b", -7, true},
        ReadCase{"UnmatchedQuoteStays", "[s]\nk=\"7\n", "s", "k", "\"7", -7, true},
        ReadCase{"FirstSectionAndKeyWin", "[s]\nk=1\nk=2\n[S]\nk=3\n", "s", "k", "1", 1, true},
        ReadCase{"ValueKeepsLaterEquals", "[s]\nk=a=b\n", "s", "k", "a=b", -7, true},
        ReadCase{"KeyBeforeAnySectionIsNotFound", "k=1\n[s]\n", "s", "k", "dflt", -7, true},
        ReadCase{"CommentIsNoKey", "[s]\n;k=1\n", "s", ";k", "dflt", -7, true},
        ReadCase{"CrLfAndBom", "\xEF\xBB\xBF[s]\r\nk=5\r\n", "s", "k", "5", 5, true},
        ReadCase{"Utf8Value", "[s]\nname=Vidéo ✓\n", "s", "name", "Vidéo ✓", -7, true},
        ReadCase{"NoFinalLineBreak", "[s]\nk=9", "s", "k", "9", 9, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The fourth write reaches the existing snapOutPutDir line through differently cased names and
// keeps the line's first spelling, while a new section is appended after a blank line.
TEST(IniWrite, CreatesFileSectionAndKeyAndReadsBackIgnoringCase) {
  const std::string dir = FreshDir("create");
  IniFile ini(dir + "/new.ini");
  ASSERT_TRUE(ini.WriteString("settings", "snapOutPutDir", "/media/shots")) << ini.LastErrMsg();
  ASSERT_TRUE(ini.WriteInteger("Settings", "volume", 64));
  ASSERT_TRUE(ini.WriteBool("lstformat", "8", false));
  ASSERT_TRUE(ini.WriteString("SETTINGS", "SnapOutPutDir", "/media/snaps"));
  EXPECT_EQ(ReadText(dir + "/new.ini"),
            "[settings]\nsnapOutPutDir=/media/snaps\nvolume=64\n\n[lstformat]\n8=0\n");
  EXPECT_EQ(ini.ReadString("settings", "SnapOutPutDir", ""), "/media/snaps");
  EXPECT_FALSE(ini.ReadBool("LSTFORMAT", "8", true));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"settings", "lstformat"}));
  EXPECT_EQ(ini.ReadSection("settings"), (std::vector<std::string>{"snapOutPutDir", "volume"}));
  // Only new.ini may remain in the folder, so each write must leave no other file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "temporary left";
}

// Hand-written content must survive: a leading comment, stray text, a "#" line and CRLF endings;
// only the rewritten volume line loses its blanks around "=".
TEST(IniWrite, ChangesOnlyItsLineAndKeepsEverythingElse) {
  const std::string path = FreshDir("keep") + "/k.ini";
  const std::string before =
      "; written by hand\r\nstray text\r\n[settings]\r\n  volume = 10\r\n# other\r\n"
      "\r\n[formatInfo100]\r\nparaVideoSize=320x240\r\n";
  WriteText(path, before);
  IniFile ini(path);
  ASSERT_TRUE(ini.WriteInteger("settings", "VOLUME", 20));
  // As the expected text shows, a new key goes after the section's last non-blank line ("# other")
  // and before the blank line, with the file's CRLF ending.
  ASSERT_TRUE(ini.WriteString("settings", "mute", "1"));
  ASSERT_TRUE(ini.WriteString("formatInfo100", "paraZoom", "lbox"));
  EXPECT_EQ(ReadText(path),
            "; written by hand\r\nstray text\r\n[settings]\r\nvolume=20\r\n# other\r\nmute=1\r\n"
            "\r\n[formatInfo100]\r\nparaVideoSize=320x240\r\nparaZoom=lbox\r\n");
  // DeleteKey matches "Mute" regardless of case, and EraseSection removes the header and its
  // entries but keeps the blank line in front of it.
  ASSERT_TRUE(ini.DeleteKey("settings", "Mute"));
  ASSERT_TRUE(ini.EraseSection("FORMATINFO100"));
  EXPECT_EQ(ReadText(path),
            "; written by hand\r\nstray text\r\n[settings]\r\nvolume=20\r\n# other\r\n\r\n");
}

// WriteEntries stores the three entries together; the mixed-case read below finds the value in the
// created section.
TEST(IniWrite, SeveralEntriesGoInOneReplacement) {
  const std::string path = FreshDir("batch") + "/b.ini";
  IniFile ini(path);
  ASSERT_TRUE(ini.WriteEntries({{"formatInfo403", "iVideoSize", "2"},
                                {"formatInfo403", "paraVideoSize", "480x272"},
                                {"settings", "FormatCode", "403"}}));
  EXPECT_EQ(ini.ReadString("formatinfo403", "paravideosize", ""), "480x272");
  // One bad entry refuses the whole batch.
  EXPECT_FALSE(ini.WriteEntries({{"settings", "FormatCode", "5"}, {"settings", "a=b", "1"}}));
  // The refused batch left FormatCode at 403, so its valid first entry was not applied either.
  EXPECT_EQ(ini.ReadInteger("settings", "FormatCode", 0), 403);
}

// Each case would either split a line or read back as something else: CR or LF in a value, "=" in
// a key, empty names, "]" in a section, a key shaped like a header, or a key starting with ";",
// which reads as a comment.
TEST(IniWrite, RefusesEntriesThatWouldNotReadBack) {
  const std::string path = FreshDir("refuse") + "/r.ini";
  WriteText(path, "[s]\nk=1\n");
  IniFile ini(path);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {{"s", "k", "two\nlines"}, {"s", "k", "cr\r"}, {"s", "a=b", "1"}, {"s", "", "1"},
               {"s]", "k", "1"},         {"", "k", "1"},     {"s", "[x]", "1"}, {"s", ";c", "1"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << " " << c.key;
    EXPECT_FALSE(ini.LastErrMsg().empty());
  }
  // After all the refusals the file still holds its original bytes.
  EXPECT_EQ(ReadText(path), "[s]\nk=1\n");
}

// The reader trims blanks and drops matching quotes, so values like these must be stored in a form
// that ReadString turns back into exactly what was written.
TEST(IniWrite, ValuesWithOuterBlanksOrQuotesReadBackAsWritten) {
  const std::string path = FreshDir("quoted") + "/q.ini";
  IniFile ini(path);
  // The list ends with "", so the file text checked after the loop shows that last value.
  for (const std::string value : {" lead", "trail ", "\tboth\t", "\"quoted\"", "'single'", "'",
                                  "\"a\" and \"b\"", "\"\"", "plain", ""}) {
    ASSERT_TRUE(ini.WriteString("s", "k", value)) << ini.LastErrMsg();
    EXPECT_EQ(ini.ReadString("s", "k", "-"), value);
  }
  EXPECT_EQ(ReadText(path), "[s]\nk=\n");  // plain values are written as they are
  ASSERT_TRUE(ini.WriteString("s", "k", "plain"));
  EXPECT_EQ(ReadText(path), "[s]\nk=plain\n");
}

// The two cases are a folder that cannot take new files and a file without write permission.
TEST(IniWrite, FailureIsReportedAndKeepsTheOldFile) {
  const struct {
    const char* name;
    mode_t folder_mode, file_mode;
  } cases[] = {{"UnwritableFolder", 0555, 0666}, {"ReadOnlyFile", 0777, 0444}};
  for (const auto& c : cases) {
    const std::string dir = FreshDir(c.name);
    const std::string path = dir + "/settings.ini";
    WriteText(path, "[settings]\nOutPutDir=/old\n");
    ::chmod(path.c_str(), c.file_mode);
    ::chmod(dir.c_str(), c.folder_mode);
    // Return codes show the failed step: 1 when the write succeeded, 2 when the message lacks the
    // path, and 3 when the old value no longer reads back.
    const int result = test::RunUnprivileged([&] {
      IniFile ini(path);
      if (ini.WriteString("settings", "OutPutDir", "/new")) return 1;
      if (ini.LastErrMsg().find(path) == std::string::npos) return 2;
      if (ini.ReadString("settings", "OutPutDir", "") != "/old") return 3;
      return 0;
    });
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(ReadText(path), "[settings]\nOutPutDir=/old\n") << c.name;
    // Exactly one directory entry, the settings file itself, shows that no partial file was left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << c.name;
  }
}

// Mode 0200 makes the file unreadable. It therefore reads as empty, and ReadInteger returns the
// default 0.
TEST(IniWrite, AnUnreadableFileReadsAsEmptyAndIsNotOverwritten) {
  const std::string path = FreshDir("unreadable") + "/u.ini";
  WriteText(path, "[settings]\nskinIndex=3\n");
  ::chmod(path.c_str(), 0200);
  // Return codes: 1 when the old value was visible, 2 when the write went through, 3 when no error
  // message was set.
  const int result = test::RunUnprivileged([&] {
    IniFile ini(path);
    if (ini.ReadInteger("settings", "skinIndex", 0) != 0) return 1;
    if (ini.WriteString("settings", "mute", "1")) return 2;  // would lose skinIndex
    return ini.LastErrMsg().empty() ? 3 : 0;
  });
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadText(path), "[settings]\nskinIndex=3\n");
}

// What is no regular file of a sane size is never read: a link to /dev/zero would never
// end, a FIFO would wait for a writer; nor is a text with NUL bytes (UTF-16, whose names
// never match and which a change would spoil). It reads as empty, says why, and is not
// replaced.
TEST(IniRead, OnlyRegularFilesOfASaneSizeAreRead) {
  // Each name is paired with the reason expected verbatim after "Cannot read <path>: ".
  const std::string dir = FreshDir("special");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"zero.ini", "it is not a regular file"},
               {"fifo.ini", "it is not a regular file"},
               {"folder.ini", "it is a folder"},
               {"huge.ini", "it is larger than 8 MB"},
               {"utf16.ini", "it is UTF-16 text; only UTF-8 is read"},
               {"nul.ini", "it is not a text file (it holds NUL bytes)"}};
  std::filesystem::create_symlink("/dev/zero", dir + "/zero.ini");
  ASSERT_EQ(::mkfifo((dir + "/fifo.ini").c_str(), 0600), 0);
  std::filesystem::create_directories(dir + "/folder.ini");
  WriteText(dir + "/huge.ini", "[settings]\nskinIndex=3\n");
  // The resize makes the file one byte over the limit and pads it with zero bytes; the expected
  // reason is the size, so the size check comes before the NUL check.
  std::filesystem::resize_file(dir + "/huge.ini", kMaxIniFileBytes + 1);
  const char utf16[] =
      "\xFF\xFE[\0s\0e\0t\0t\0i\0n\0g\0s\0]\0\n\0s\0k\0i\0n\0I\0n\0d\0e\0x\0=\0003\0";
  // sizeof minus 1 drops the literal's terminating NUL, and the length argument keeps the inner
  // NULs that a plain char pointer would stop at.
  WriteText(dir + "/utf16.ini", std::string(utf16, sizeof utf16 - 1));
  // The length of 24 counts 11 bytes for "[settings]\n", 11 for "skinIndex=3", then the NUL and
  // the final LF.
  WriteText(dir + "/nul.ini", std::string("[settings]\nskinIndex=3\0\n", 24));
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("settings", "skinIndex", -1), -1) << c.name;
    EXPECT_EQ(ini.ReadProblem(), "Cannot read " + path + ": " + c.reason);
    std::string text = "left over";
    // ReadIniText gives the same message and empties its output even when it held text before.
    EXPECT_EQ(ReadIniText(path, text), "Cannot read " + path + ": " + c.reason);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ini.WriteString("settings", "mute", "1")) << c.name;
  }
  for (const char* name : {"utf16.ini", "nul.ini"})  // left as they were
    EXPECT_EQ(ReadText(dir + "/" + name).find("mute"), std::string::npos) << name;
  // A missing file is not a read problem; it simply has no entries.
  EXPECT_EQ(IniFile(dir + "/absent.ini").ReadProblem(), "");
}

// Without the parent folder the write fails, and the message names the file's path.
TEST(IniWrite, MissingFolderIsReported) {
  IniFile ini(FreshDir("nofolder") + "/absent/x.ini");
  EXPECT_FALSE(ini.WriteString("s", "k", "v"));
  EXPECT_NE(ini.LastErrMsg().find("absent/x.ini"), std::string::npos);
}

// Writing through a symbolic link changes the target's text, leaves the link in place and keeps
// the target's 0600 mode.
TEST(IniWrite, ReplacementKeepsPermissionsAndFollowsALink) {
  const std::string dir = FreshDir("link");
  WriteText(dir + "/real.ini", "[s]\nk=1\n");
  ::chmod((dir + "/real.ini").c_str(), 0600);
  std::filesystem::create_symlink("real.ini", dir + "/link.ini");
  IniFile ini(dir + "/link.ini");
  ASSERT_TRUE(ini.WriteString("s", "k", "2")) << ini.LastErrMsg();
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.ini"));
  EXPECT_EQ(ReadText(dir + "/real.ini"), "[s]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/real.ini").c_str(), &st), 0);
  // Only the permission bits are compared, not the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Random texts made of the characters that matter to the format: any text survives a
// parse unchanged, the direct lookup agrees with the parsed one, and a write changes
// exactly the entry written.
TEST(IniDocumentFuzz, AnyTextRoundTripsAndReadsAlikeAndAWriteChangesOnlyItsEntry) {
  // A fixed seed makes every run produce the same 3000 texts, so a failure can be reproduced.
  std::mt19937 rng(20261211);
  // Brackets, "=", ";", blanks, a tab, CR, LF, both quote kinds and non-ASCII bytes are the
  // characters the parser treats specially.
  const std::string alphabet = "[]=;ab AB\t\r\n\"'\xC3\xA9";
  // "B" and "b" are the same name regardless of case, and "A b" holds an inner blank.
  const std::vector<std::string> names = {"a", "B", "ab", "A b", "b"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 60);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    IniDocument doc = IniDocument::Parse(text);
    // Parsing keeps every byte, including malformed lines, so serializing returns the exact input.
    ASSERT_EQ(doc.Serialize(), text);

    const std::string section = names[rng() % names.size()];
    const std::string key = names[rng() % names.size()];
    // The value contains "=" and the round number, so each round writes a value no text could
    // already hold.
    const std::string value = "v" + std::to_string(round) + "=x";
    std::vector<std::optional<std::string>> before;
    for (const auto& s : names) {
      for (const auto& k : names) {
        before.push_back(doc.Find(s, k));
        // The lookup on raw text must agree with the parsed document for all 25 section and key
        // pairs.
        ASSERT_EQ(FindInText(text, s, k), before.back()) << testing::PrintToString(text);
      }
    }
    doc.Set(section, key, value);
    const IniDocument reread = IniDocument::Parse(doc.Serialize());
    size_t i = 0;
    for (const auto& s : names) {
      for (const auto& k : names) {
        // The expectation uses SameName rather than equality, because writing "b" also changes
        // what "B" reads.
        const bool written = SameName(s, section) && SameName(k, key);
        EXPECT_EQ(reread.Find(s, k), written ? std::optional<std::string>(value) : before[i])
            << "text: " << testing::PrintToString(text) << " [" << s << "] " << k;
        ++i;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::settings
