// Times and percentages typed into the editing dialogs: what is taken, and the sentence a
// refused value gets.
#include "jobs/typed_values.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::jobs {
namespace {

// Every malformed time gets this one sentence. Only a time past the file's end gets its own
// sentence, which names the end as HH:MM:SS.mmm.
constexpr char kTimeHelp[] = "Type a time as H:MM:SS.mmm or in seconds, e.g. 0:01:02.500 or 62.5.";
// Sentinel in the expected column for a refused value.
constexpr std::int64_t kNone = -1;

TEST(TypedValues, TimesAreTakenAsTypedOrRefusedWithASentence) {
  // One hour in microseconds. So 1:02:03.456 is 3600 + 120 + 3.456 = 3723.456 s, which is
  // 3723456000 µs.
  const std::int64_t hour = 3600000000;
  // Two fields read as minutes and seconds (2:30 is 150 s). A duration of 0 sets no upper bound,
  // while a duration of 10 s accepts exactly 10.000 and refuses 10.001.
  const struct {
    const char* text;
    std::int64_t duration_us;
    std::int64_t expected_us;  // kNone: refused
    const char* error;
  } cases[] = {
      {"1:02:03.456", 2 * hour, 3723456000, ""},
      {"00:00:05", 0, 5000000, ""},
      {"2:30", 0, 150000000, ""},
      {"62.5", 0, 62500000, ""},
      {" 7 ", 0, 7000000, ""},
      {".25", 0, 250000, ""},
      {"0", 10000000, 0, ""},
      {"0:00:10.000", 10000000, 10000000, ""},  // the end itself
      {"0:00:10.001", 10000000, kNone, "The time is past the end of the file (00:00:10.000)."},
      {"", 0, kNone, kTimeHelp},
      {"abc", 0, kNone, kTimeHelp},
      {"1:60", 0, kNone, kTimeHelp},
      {"1:75:00", 0, kNone, kTimeHelp},
      {"-3", 0, kNone, kTimeHelp},
      {"1:2:3:4", 0, kNone, kTimeHelp},
      {"1.2.3", 0, kNone, kTimeHelp},
      {"5s", 0, kNone, kTimeHelp},
  };
  for (const auto& c : cases) {
    // The error starts non-empty, so each case shows that ParseTypedTime clears it on success and
    // overwrites it on refusal.
    std::string error = "stale";
    const std::optional<std::int64_t> time = ParseTypedTime(c.text, c.duration_us, error);
    EXPECT_EQ(time.value_or(kNone), c.expected_us) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(TypedValues, PercentagesAreWholeNumbersFromZeroToAHundred) {
  const char* const help = "Type a whole number from 0 to 100 (percent).";
  // Spaces around the number and one trailing % are taken. A fraction, a sign, a value over 100 or
  // a bare % is refused.
  const struct {
    const char* text;
    int expected;  // -1: refused
  } cases[] = {{"0", 0},   {"50", 50},   {" 75 % ", 75}, {"100%", 100}, {"101", -1},
               {"-5", -1}, {"12.5", -1}, {"", -1},       {"x", -1},     {"%", -1}};
  for (const auto& c : cases) {
    std::string error = "stale";
    EXPECT_EQ(ParseTypedPercent(c.text, error).value_or(-1), c.expected) << c.text;
    // The help sentence comes only with a refusal; a taken value leaves the error empty.
    EXPECT_EQ(error, c.expected < 0 ? help : "") << c.text;
  }
}

}  // namespace
}  // namespace kestrel::jobs
