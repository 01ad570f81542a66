// The update check's decision, also for users whose locale writes decimals with a comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "jobs/option_text.h"
#include "jobs/update_version.h"
#include "tests/support/fixtures.h"

namespace kestrel::jobs {
namespace {

// DecideUpdate compares numbers, not strings: " 3.210 " and "3.21" are equal, so it does not ask,
// and 10.0 is newer than 3.300. An empty, "error", comma-written or overflowing feed value is
// reported as a problem, and then ask is false.
TEST(UpdateVersion, OnlyANewerNumberAsksAndBadValuesAreProblems) {
  const struct {
    const char* own;
    const char* feed;
    bool ask;
    const char* problem;
  } cases[] = {
      {" 3.300 ", "3.4", true, ""},
      {" 3.300 ", "3.3", false, ""},   // equal is not newer
      {" 3.210 ", "3.21", false, ""},  // 3.21 is 3.210
      {" 3.300 ", " 10.0 ", true, ""},
      {" 3.300 ", "", false, "the update feed names no version"},
      {" 3.300 ", "error", false, "the update feed could not be read"},
      {" 3.300 ", "3,4", false, "the update feed's version '3,4' is not a number"},
      {" 3.300 ", "1e999999", false, "the update feed's version '1e999999' is not a number"},
  };
  for (const auto& c : cases) {
    const TUpdateDecision decision = DecideUpdate(c.own, c.feed);
    EXPECT_EQ(decision.ask, c.ask) << c.feed;
    EXPECT_EQ(decision.problem, c.problem) << c.feed;
  }
  // UpgradeQuestion drops the leading space of the version before putting it in the sentence.
  EXPECT_EQ(UpgradeQuestion("Kestrel Xbox Video Converter", " 3.4"),
            "Do you want to upgrade to Kestrel Xbox Video Converter 3.4 now?");
}

// A German locale compiled for this test: its decimal separator is a comma.
bool UseCommaLocale() {
  // The compiled locale goes into a temporary folder, and LOCPATH then points setlocale there, so
  // the system's own locales are not needed.
  const std::string folder = test::TempDir() + "/locales";
  std::filesystem::create_directories(folder);
  // The test -d check reuses a locale compiled by an earlier call. A non-zero exit from localedef
  // means no locale could be made.
  if (test::RunCommand("test -d " + folder + "/de_DE.UTF-8 || localedef -i de_DE -f UTF-8 " +
                       folder + "/de_DE.UTF-8 2>/dev/null") != 0)
    return false;
  setenv("LOCPATH", folder.c_str(), 1);
  // Only LC_NUMERIC changes, the category that sets the decimal separator.
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(UpdateVersion, NumbersReadWithAPointWhateverTheLocale) {
  if (!UseCommaLocale()) GTEST_SKIP() << "no German locale could be made (localedef)";
  // Confirms that the comma is in force before anything is parsed.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  const auto number = ParseNumber("29.97");
  // The C locale comes back before any assertion can return early, so a failure leaves no comma
  // locale for later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(number.has_value());
  EXPECT_DOUBLE_EQ(static_cast<double>(*number), 29.97);
  // Back to the comma locale, because DecideUpdate must read "3.4" with a point as well.
  ASSERT_TRUE(UseCommaLocale());
  const TUpdateDecision decision = DecideUpdate(" 3.300 ", "3.4");
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_TRUE(decision.ask) << decision.problem;
}

}  // namespace
}  // namespace kestrel::jobs
