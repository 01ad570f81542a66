// Settings and catalogue files for the jobs tests, in a folder of each test's own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "settings/ini_file.h"

namespace kestrel::test {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// An empty folder named after the running test.
std::string FreshTestFolder();

// Writes `values` into section `section` of a new ini file `name` in `folder`.
settings::IniFile WriteIni(const std::string& folder, const std::string& name,
                           const std::string& section, const KeyValues& values);

// The files of profile 7, a small AVI (MPEG-4 64x48 at 200 kb/s, MP2 stereo), chosen and
// writing into `folder`/out: a run of short clips converts in moments.
struct SmallAviProfile {
  settings::IniFile settings;
  settings::IniFile catalogue;
};
SmallAviProfile WriteSmallAviProfile(const std::string& folder);

// Creates an empty file.
void Touch(const std::string& path);

}  // namespace kestrel::test
