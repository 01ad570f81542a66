// Sentences with a count in them, spelled for the count: "1 file", "2 files". The main
// window's status line, its questions and the Apply Edits dialog take them from here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::jobs {

// The count and the noun, plural unless the count is 1: "1 file", "0 files", "3 jobs".
std::string CountText(size_t count, std::string_view noun);

// The Length columns: a row's whole seconds ("83") as H:MM:SS ("0:01:23"); a text that
// is no count of seconds is shown as it is.
std::string LengthColumnText(const std::string& whole_seconds);

// "Adding 1 file…", "Converting 3 files…".
std::string AddingLine(size_t files);
std::string ConvertingLine(size_t files);
// "1 file was not converted: see the details." / "2 files were not converted: …".
std::string NotConvertedSummary(size_t files);
// "Every file was converted, but the source of 1 file ended early: see the details."
std::string EndedEarlySummary(size_t files);
// "1 job restored." / "3 jobs restored; 1 of their files is missing."
std::string RestoredLine(size_t jobs, size_t missing);
// The restore question: "… Restore its job list of 1 file?" and, with missing files,
// "1 of them is missing now and is shown as missing."
std::string RestoreQuestion(size_t files, size_t missing);
// "Edits copied to 1 of 2 files."
std::string EditsCopiedLine(size_t changed, size_t targets);
// "Copy these edits of clip.avi to the other checked file:" / "… to the 3 other checked
// files:".
std::string ApplyEditsIntro(std::string_view source, size_t targets);

}  // namespace kestrel::jobs
