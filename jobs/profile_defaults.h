// A profile the user never tuned has no values in the settings file, and the option
// builder's own defaults do not describe it. These write the catalogue's default items
// into the profile's settings section, with the names and texts the format panel's
// Default button writes (mapped encoder names, volume in 256ths, channel counts).
#pragma once

#include <vector>

#include "settings/ini_file.h"

namespace kestrel::jobs {

// The entries the Default button would write for the profile, in its order (see below).
std::vector<settings::IniFile::Entry> ProfileDefaultEntries(const settings::IniFile& catalogue,
                                                            int code);

// True when the settings file holds a "para" value of any of the profile's nine choice
// settings.
bool ProfileIsTuned(const settings::IniFile& settings, int code);

// Writes the profile's defaults as the format panel's Default button does (TFormatPanel::
// Default), without showing its messages: one change of the settings file. A setting
// whose list does not apply or whose default item cannot be used is left out. False when
// the file cannot be written (LastErrMsg of the file).
bool WriteProfileDefaults(const settings::IniFile& catalogue, settings::IniFile& settings,
                          int code);

}  // namespace kestrel::jobs
