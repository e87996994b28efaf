// The start-up of both control modules: the module's own folder, the
// resource packages shipped beside it unpacked into the per-user resource
// folder when the installed ones are older or missing, and a skin strip
// cut into the small pictures of an image list.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace clientkit {

// The folder of the file (shared library or program) that holds address;
// the program's folder when it cannot be told.
std::string ModuleFolderOf(const void* address);

// Makes both folders when missing; extracts "VORNres.dll" (images) and
// "VORNlangs.dll" (languages) when the installed "VORNres.ini" is missing
// or names an older version of a section, and copies the shipped ini
// beside them. Returns 1.
int UnpackResourcePackages(const std::string& moduleFolder, const std::string& resourceFolder);

// The strip cut into width x height pictures, left to right; pure green
// (0, 255, 0) becomes clear. None for a null strip or one lower than height.
std::vector<QImage> SplitImageStrip(const QImage& strip, int width, int height);

}  // namespace clientkit
