// The bytes of a local file's name from the text the windows got for it (a command-line
// argument, a dropped address, a chosen file): made absolute, and found again when the
// name's bytes that are not UTF-8 were lost in the text (jobs/shown_names.h).
#pragma once

#include <QString>
#include <string>

namespace kestrel::ui {

std::string LocalFileName(const QString& path);

}  // namespace kestrel::ui
