/*
 * Compares the program's version with the update feed's, both parsed by ParseNumber. It returns
 * whether to offer the upgrade, or, when either value fails to parse, a sentence for the log and
 * no offer.
 */
#include "jobs/update_version.h"

#include "jobs/option_text.h"

namespace kestrel::jobs {

TUpdateDecision DecideUpdate(std::string_view own_version_text, std::string_view feed_value) {
  TUpdateDecision decision;
  const auto own = ParseNumber(Trim(own_version_text));
  if (!own) {
    decision.problem =
        "the program's version '" + std::string(own_version_text) + "' is not a number";
    return decision;
  }
  const std::string value = Trim(feed_value);
  const auto announced = ParseNumber(value);
  if (!announced) {
    // "error" marks a feed that could not be read, kept apart from a missing version and from one
    // that is not a number.
    decision.problem = value.empty() ? "the update feed names no version"
                       : value == "error"
                           ? "the update feed could not be read"
                           : "the update feed's version '" + value + "' is not a number";
    return decision;
  }
  // 3.21 against 3.2.1.0 (3.210) is the same version, not a newer one.
  decision.ask = *announced > *own;
  return decision;
}

std::string UpgradeQuestion(std::string_view app_title, std::string_view feed_value) {
  return "Do you want to upgrade to " + std::string(app_title) + " " + Trim(feed_value) + " now?";
}

}  // namespace kestrel::jobs
