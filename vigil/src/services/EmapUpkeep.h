// Upkeep of the e-map folder that viewers fill through the live server: the
// files a new "EMap.ini" no longer names are removed, and a deleted camera's
// indicators leave "EMap.ini".
//
// Runs on the caller's thread; "EMap.ini" is guarded only by CIniFile's lock
// file, as everywhere else.
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

// Removes every entry of the e-map folder that is neither "EMap.ini", a
// built-in picture ("emap.jpg", "indicator1.tif" .. "indicator10.tif") nor
// the picture of a map entry of "EMap.ini" (section "Indicator%04d" with
// "bMap" 1: the part of "sMapImageFileName" after its last backslash or
// slash, or the whole value without either). Names compare case-sensitively;
// empty sub-folders go too, failures are ignored. FALSE, removing nothing, when
// there is no e-map folder or "EMap.ini" cannot be read.
BOOL DeleteUnusedEmapFiles();

// Removes from "EMap.ini" the camera entries (no flag set) of the channel
// (DeviceID 10000 + ch) and the I/O entries ("bIO" 1) of its 32 pins
// (60000 + 32 * ch + n); map and POS entries stay whatever their DeviceID.
// When one went, the rest are renumbered from "Indicator0000" and
// "EMapVersion" rises by 1; unknown sections and keys stay. TRUE also when
// nothing matched (the file is then not written); FALSE when there is no
// e-map folder or "EMap.ini" cannot be opened.
BOOL DeleteCameraFromEmap(int iChannelIndex);

// Appends the names in the e-map folder ("." and ".." aside, sub-folders
// included) to the list. -1 when there is no e-map folder, 0 when it cannot
// be listed, 1 otherwise.
int GetAllEMapFile(std::vector<QvString>& vExistedEMapName);
