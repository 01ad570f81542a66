// Values typed into the editing dialogs' fields, read without widgets: times (the trim
// dialog's start and end) and percentages (the watermark positions). A value that cannot
// be taken comes back as none, with the sentence the dialog shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel::jobs {

// "H:MM:SS.mmm", "M:SS.mmm" or plain seconds ("62.5"), in microseconds; between 0 and
// `duration_us` when that is known (> 0).
std::optional<std::int64_t> ParseTypedTime(const std::string& text, std::int64_t duration_us,
                                           std::string& error);

// A whole number from 0 to 100, with or without "%".
std::optional<int> ParseTypedPercent(const std::string& text, std::string& error);

}  // namespace kestrel::jobs
