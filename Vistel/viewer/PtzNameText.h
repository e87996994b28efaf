// Preset names as the camera record keeps them (the ANSI code page) to
// the text a widget shows, and back. A name that is not text of the code
// page shows byte for byte, never as nothing.
#pragma once

#include <QString>

#include <string>

namespace vistel {

QString PresetNameToQt(const std::string& ansi);
std::string PresetNameFromQt(const QString& text);

}  // namespace vistel
