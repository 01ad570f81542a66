/*
 * Spells status lines and questions around a count, choosing singular or plural through CountText
 * and Verb so each sentence agrees with its number. LengthColumnText hands a Length column's whole
 * seconds to FormatClock.
 */
#include "jobs/count_texts.h"

#include "medialib/text_utils.h"

namespace kestrel::jobs {
namespace {

std::string Verb(size_t count, std::string_view one, std::string_view many) {
  return std::string(count == 1 ? one : many);
}

}  // namespace

std::string CountText(size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// Only texts of 1 to 12 digits reach std::stoll, which stays far inside the long long range, so
// the call cannot throw. An empty, signed, fractional or longer text such as "-5" or "1.5" comes
// back as it was.
std::string LengthColumnText(const std::string& whole_seconds) {
  if (whole_seconds.empty() || whole_seconds.size() > 12 ||
      whole_seconds.find_first_not_of("0123456789") != std::string::npos)
    return whole_seconds;
  return FormatClock(std::stoll(whole_seconds));
}

std::string AddingLine(size_t files) {
  return "Adding " + CountText(files, "file") + "…";
}

std::string ConvertingLine(size_t files) {
  return "Converting " + CountText(files, "file") + "…";
}

std::string NotConvertedSummary(size_t files) {
  return CountText(files, "file") + " " + Verb(files, "was", "were") +
         " not converted: see the details.";
}

std::string EndedEarlySummary(size_t files) {
  return "Every file was converted, but the source of " + CountText(files, "file") +
         " ended early: see the details.";
}

std::string RestoredLine(size_t jobs, size_t missing) {
  std::string line = CountText(jobs, "job") + " restored";
  if (missing == 0) return line + ".";
  const std::string whose = jobs == 1 ? "its" : "their";
  // One job, or every job missing, is written without a number: jobs 1 and missing 1 gives "1 job
  // restored; its file is missing.", and jobs 3 and missing 3 gives "3 jobs restored; all their
  // files are missing."
  if (jobs == 1 || missing == jobs)
    return line + "; " + (jobs == 1 ? "its file is" : "all their files are") + " missing.";
  return line + "; " + std::to_string(missing) + " of " + whose + " files " +
         Verb(missing, "is", "are") + " missing.";
}

std::string RestoreQuestion(size_t files, size_t missing) {
  std::string question = "The program did not end properly last time. Restore its job list of " +
                         CountText(files, "file") + "?";
  if (missing == 0) return question;
  // A single file is written without a count, whatever missing holds.
  if (files == 1) return question + "\nThe file is missing now and is shown as missing.";
  return question + "\n" + std::to_string(missing) + " of them " + Verb(missing, "is", "are") +
         " missing now and " + Verb(missing, "is", "are") + " shown as missing.";
}

std::string EditsCopiedLine(size_t changed, size_t targets) {
  return "Edits copied to " + std::to_string(changed) + " of " + CountText(targets, "file") + ".";
}

std::string ApplyEditsIntro(std::string_view source, size_t targets) {
  const std::string start = "Copy these edits of " + std::string(source) + " to the ";
  if (targets == 1) return start + "other checked file:";
  return start + std::to_string(targets) + " other checked files:";
}

}  // namespace kestrel::jobs
