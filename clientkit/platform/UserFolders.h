// The per-user folders of the clients: settings under $XDG_CONFIG_HOME and
// data under $XDG_DATA_HOME (the XDG defaults under $HOME when unset), each
// in the company folder of the platform settings. Paths use "/".
#pragma once

#include <string>

namespace clientkit {

// $XDG_CONFIG_HOME, or $HOME/.config (no trailing slash).
std::string XdgConfigHome();
// $XDG_DATA_HOME, or $HOME/.local/share (no trailing slash).
std::string XdgDataHome();

// The user's home ($HOME) when it is a folder; "" without one.
std::string UserHomeFolder();
// Where a dialog saving pictures starts: the user's pictures folder
// ($XDG_PICTURES_DIR, else the one user-dirs.dirs names, else ~/Pictures),
// when it is a folder; else UserHomeFolder(). Never the folder the program
// was started from.
std::string UserPicturesFolder();

// XdgConfigHome()/<developer name>, made (owner-only) when missing; "" when
// it cannot be made.
std::string ProductConfigFolder();

// Fills path (at least 260 bytes) with XdgDataHome()/<developer name>/,
// made when missing, and returns 1. Returns 0 when the folder cannot be
// made or the path would not fit 259 characters (path is then undefined).
int GetAppDataFolder(char* path);

// Makes folder and its parents (new ones with mode); true when it exists.
bool MakeFolders(const std::string& folder, unsigned mode);

}  // namespace clientkit
