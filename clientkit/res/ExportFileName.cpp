/*
 * Works out a save dialog's file name and default extension from the type text; the extension is
 * extracted first, and the name changes only when that succeeds.
 */
#include "clientkit/res/ExportFileName.h"

namespace clientkit {

std::string ExtensionOfFileType(const std::string& typeText) {
  const size_t dot = typeText.find('.');
  if (dot == std::string::npos) return std::string();
  const size_t close = typeText.find(')', dot);
  if (close == std::string::npos) return std::string();
  return typeText.substr(dot, close - dot);
}

bool FileNameForType(const std::string& typeText, std::string& name, std::string& defaultExt) {
  const std::string ext = ExtensionOfFileType(typeText);
  // A bare "." has size 1 and is refused as well: "All (*.)" leaves name and defaultExt as they
  // were.
  if (ext.size() < 2) return false;
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.find('.', start);
  if (name.size() == start) name += "*" + ext;
  else if (dot != std::string::npos) name = name.substr(0, dot) + ext;
  else name += ext;
  defaultExt = ext.substr(1);
  return true;
}

}  // namespace clientkit
