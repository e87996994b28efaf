// Settings locations, small files and folders.
//
// Free functions used by every process of the recorder. None keeps state
// between calls except chkUPnPFile's reference time (set and read within one
// ClearUPnPTMPFiles call); all may run on any thread. Settings files are
// locked by CIniFile, not here.
//
// Every fixed path is taken through QvRootPath. Every location function
// returns a new string from malloc that the caller releases with free, or
// null.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

#include <string>

// Makes a relative path absolute against the current folder, in place.
// Leading "./" and "../" segments are resolved, later ones are kept as they
// are. Returns path, or null (path unchanged) when the current folder cannot
// be read, "../" climbs above the root or the result does not fit in bufLen.
char* ResolvePath(char* path, int bufLen);
