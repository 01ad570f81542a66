// The update check's decision: the version the feed announces against the program's own,
// both read as decimal numbers with "." as the separator whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::jobs {

inline constexpr std::string_view kUpdateFeedRoot = "XMLPackage";
inline constexpr std::string_view kUpdateFeedPath = "XMLPackage.videoversion";
inline constexpr std::string_view kUpdateFeedAttribute = "number";
inline constexpr std::string_view kUpgradeTitle = "Warning - New Version Available for Download.";

struct TUpdateDecision {
  bool ask = false;     // the feed's version is newer: offer the upgrade
  std::string problem;  // for the log when the feed's value is no number
};

// own_version_text: the caption's version text (" 3.300 "); feed_value: the feed's number
// ("3.4"), empty when the feed lacks it, "error" when the feed could not be read.
TUpdateDecision DecideUpdate(std::string_view own_version_text, std::string_view feed_value);

// "Do you want to upgrade to " + title + " " + version + " now?"
std::string UpgradeQuestion(std::string_view app_title, std::string_view feed_value);

}  // namespace kestrel::jobs
