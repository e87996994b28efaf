// Preset names of the families whose cameras address presets by number only:
// the recorder keeps the names in one ini file per family in the
// configuration folder, section "Camera%02d" (channel ID + 1), key
// "PresetNum%d" (0-based preset number), value the name as given.
//
// A family passes its file name and its ranges; the store itself is the
// same for all. Each call opens, uses and closes the file; CIniFile's lock
// file makes a save a read-modify-write of the whole file, so channels
// saving at the same moment both end up in it.
//
// Stateless; any thread.
#pragma once

#include <memory>
#include <string>

#include "base/IniFile.h"
#include "base/Types.h"

struct CamPresetFile {
  const char* fileName;  // "HitronPresetName.ini"
  int saveCount;         // preset numbers 0 .. saveCount-1 are stored
  int loadCount;         // preset numbers 0 .. loadCount-1 are read back
};

// Slots of 64 bytes, as the driver base keeps them.
typedef char CamPresetNames[][64];

// Stores name (null or empty: an empty value, the cleared preset) for preset
// number of channel id. The name is cut to 63 characters and loses its CR
// and LF bytes, so a value never breaks the file's lines. A number outside
// the save range stores nothing, but the file is still opened and written
// back: TRUE. FALSE when the file cannot be created, or not locked within
// about a second (another channel's save holds the lock meanwhile).
BOOL CamSavePresetName(const CamPresetFile& file, int id, int number, const char* name);

// Copies each non-empty stored name of the load range into its slot, cut to
// 63 characters; an empty or missing value leaves the slot as it was (an
// empty stored name never clears a slot). FALSE, slots untouched, when the
// file does not exist or cannot be locked. REQUIRES: names holds at least
// loadCount slots.
BOOL CamLoadPresetNames(const CamPresetFile& file, int id, CamPresetNames names);

// A family's settings file (under the configuration folder) opened for
// writing, created when missing; the lock is tried for about a second while
// another writer holds it. Null when it cannot be created or locked.
std::unique_ptr<CIniFile> CamOpenSettingsForWrite(const char* fileName);
// A preset name as the stores keep it: cut to 63 characters, CR and LF
// dropped (null: empty).
std::string CamPresetNameValue(const char* name);
