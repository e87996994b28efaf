// The file name of a save dialog kept in step with the chosen file type:
// the type's description carries its extension in parentheses, as in
// "BMP (*.bmp)".
//
// Pure function; any thread.
#pragma once

#include <string>

namespace clientkit {

// The extension of a file-type description: from its first "." up to the
// next ")" (".bmp"); empty when it has none.
std::string ExtensionOfFileType(const std::string& typeText);

// The name for a newly chosen type: an empty name becomes "*" + extension;
// in a name with a "." everything from its first "." is replaced by the
// extension; else the extension is appended. Only the part after the last
// '/' is the name, so folders with dots stay as they are. false (name
// unchanged) when the description carries no extension; else defaultExt
// is the extension without its ".".
bool FileNameForType(const std::string& typeText, std::string& name, std::string& defaultExt);

}  // namespace clientkit
