// The About box's list of the libraries the program uses, one line each with its licence.
#pragma once

#include <string>
#include <vector>

#include "engine/library_credits.h"

namespace kestrel::jobs {

// "Qt 6.4.2: LGPL 3", then one "NAME: LICENCE" line per credit; a last line says that the
// media libraries are not loaded yet when no credit names them.
std::string LibraryCreditsText(const std::string& qt_version,
                               const std::vector<TLibraryCredit>& credits);

}  // namespace kestrel::jobs
