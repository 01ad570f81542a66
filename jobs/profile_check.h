// Whether a profile can make what its name promises: every profile writes sound, and a
// video profile pictures too. A damaged catalogue (a misspelt encoder, empty lists,
// missing keys, a frame size of 0x0) or a settings file that lost a value would
// otherwise convert to something else without a word: audio without the video, a
// picture of 2x2.
#pragma once

#include <string>

#include "settings/ini_file.h"

namespace kestrel::jobs {

// "profile 2604 (AVI Video (*.avi))", or "profile 9999" for a code no category lists.
std::string ProfileLabel(int code);

// True for a profile whose name promises pictures: every listed profile outside the
// general audio category; an unlisted one when the catalogue lists video encoders for it.
bool PromisesVideo(const settings::IniFile& catalogue, int code);

// The reason the profile cannot be converted, naming the profile, the file and the key;
// empty when it can.
std::string ProfileProblem(const settings::IniFile& settings, const settings::IniFile& catalogue,
                           int code);

// Whether the catalogue describes the profile (it has the profile's section).
bool ProfileInCatalogue(const settings::IniFile& catalogue, int code);

// Why the profile stored as the current one (FormatCode of the settings file) cannot be
// converted: a code the catalogue does not describe (a hand-edited or damaged settings
// file, which would otherwise convert with other readers' defaults, sound only), else
// ProfileProblem; empty when it can.
std::string CurrentProfileProblem(const settings::IniFile& settings,
                                  const settings::IniFile& catalogue, int code);

}  // namespace kestrel::jobs
