/*
 * Builds status-bar texts for skipped adds and for failed or shortened runs. Each path is shown
 * only by its file name, through NameOf.
 */
#include "jobs/status_lines.h"

#include <filesystem>

namespace kestrel::jobs {
namespace {

std::string NameOf(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A path with no file-name part, such as one ending in a slash, is shown whole instead of as an
  // empty name.
  return name.empty() ? path : name;
}

}  // namespace

std::string NotAddedLine(const std::vector<TAddSkip>& skipped, size_t max_names) {
  if (skipped.empty()) return {};
  const bool one = skipped.size() == 1;
  std::string line = std::to_string(skipped.size()) + (one ? " file" : " files") +
                     " could not be opened and " + (one ? "was" : "were") + " not added: ";
  for (size_t i = 0; i < skipped.size() && i < max_names; ++i) {
    if (i > 0) line += ", ";
    line += NameOf(skipped[i].file);
  }
  // Example: 8 skipped files with max_names 5 list five names and add " and 3 more".
  if (skipped.size() > max_names)
    line += " and " + std::to_string(skipped.size() - max_names) + " more";
  return line;
}

std::string NotAddedDetails(const std::vector<TAddSkip>& skipped) {
  std::string details;
  for (const TAddSkip& skip : skipped) {
    if (!details.empty()) details += '\n';
    // The probe's reasons name the file already ("NAME: is not a media file").
    const bool named = skip.reason.rfind(skip.file + ": ", 0) == 0;
    details += named ? skip.reason
                     : skip.file + ": " + (skip.reason.empty() ? "cannot be opened" : skip.reason);
  }
  return details;
}

std::string EndedEarlyLine(const std::string& source, const std::string& reason) {
  return "Converted from a source that ended early: " + NameOf(source) + " (" + reason + ")";
}

std::string NotConvertedLine(const std::string& source, const std::string& reason) {
  std::string line = "Not converted: " + NameOf(source);
  // An empty reason leaves out the parentheses.
  if (!reason.empty()) line += " (" + reason + ")";
  return line;
}

}  // namespace kestrel::jobs
