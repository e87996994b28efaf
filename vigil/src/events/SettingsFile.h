// Small helpers the engine's settings readers share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/IniFile.h"

// The named file under the settings folder, opened read-only; null when it
// cannot be located or opened.
std::unique_ptr<CIniFile> OpenSettingsFile(const char* iniFilename);

// A key or section name made with one number ("Camera%02d") or a text and a
// number ("%sEvent%02d").
std::string KeyName(const char* format, int n);
std::string KeyName(const char* format, const char* text, int n);

// The numbers below count, ascending, of the address book's entries
// ("Name%d" or "Email%d" of [Contactors]) that the file holds.
std::vector<int> ContactIndices(CIniFile& ini, int count);
