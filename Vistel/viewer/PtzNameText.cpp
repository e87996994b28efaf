/*
 * Converts preset names between the ANSI code page and QString by way of UTF-8; a failed
 * conversion falls back to Latin-1 when reading and to UTF-8 bytes when writing.
 */
#include "Vistel/viewer/PtzNameText.h"

#include "clientkit/platform/CodePage.h"

namespace vistel {

QString PresetNameToQt(const std::string& ansi) {
  std::string utf8;
  if (!clientkit::CodePageToUtf8(clientkit::AnsiCodePage(), ansi, utf8)) return QString::fromLatin1(ansi.c_str());
  return QString::fromStdString(utf8);
}

std::string PresetNameFromQt(const QString& text) {
  std::string ansi;
  if (!clientkit::Utf8ToCodePage(clientkit::AnsiCodePage(), text.toStdString(), ansi)) return text.toStdString();
  return ansi;
}

}  // namespace vistel
