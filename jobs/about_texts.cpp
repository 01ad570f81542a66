/*
 * Builds the About box's library list: a Qt line, then one line per credit. If the credit list is
 * empty, a last line says the media libraries are not loaded yet.
 */
#include "jobs/about_texts.h"

namespace kestrel::jobs {

std::string LibraryCreditsText(const std::string& qt_version,
                               const std::vector<TLibraryCredit>& credits) {
  std::string text = "Qt " + qt_version + ": LGPL 3";
  for (const TLibraryCredit& credit : credits) text += "\n" + credit.name + ": " + credit.licence;
  if (credits.empty()) text += "\nFFmpeg and SDL2: not loaded yet";
  return text;
}

}  // namespace kestrel::jobs
