// The button mapping files (".bfs"): 32-bit little-endian integers, the
// magic 0x03180109, the entry count n, then n pairs of function id and
// parameter.
#pragma once

#include <string>
#include <vector>

#include "Vistel/joystick/JoystickTypes.h"

namespace vistel {

constexpr unsigned kBfsMagic = 0x03180109u;

// The path with ".bfs" appended unless its last four characters are
// exactly that.
std::string BfsPath(const std::string& path);

// Writes the first n entries (n clamped to the table); false when the
// file cannot be made or written.
bool WriteBfsFile(const std::string& path, const std::vector<JoystickButtonMap>& table, int n);

enum class BfsRead { kOk, kCannotOpen, kBadMagic };
// Every entry of table becomes (0, -1); then min(n, buttonCount) entries
// are read (none for a negative n; a file shorter than it claims leaves
// the rest). A function that is not offered reads as (0, -1), a view
// above 63 as view 0.
BfsRead ReadBfsFile(const std::string& path, int buttonCount, std::vector<JoystickButtonMap>& table);

}  // namespace vistel
