// The server's settings, read once from the environment when it starts serving.
//
//   MFGSVR_IMAGE_MARKER  the six-character text every test image must hold
//                        besides "mfg_VRB_640"; the factory's images carry it.
//                        There is no built-in value: unset (or not six
//                        printable characters), every image is refused.
//   MFGSVR_TIME_DIVISOR  a whole number 1..1000 that divides the 90-second
//                        limit, the boot wait and every pause, so tests run
//                        in seconds; unset on the board (1).
// Single-threaded program: call LoadMfgSettings first, then read.
#pragma once

#include <string>

struct MfgSettings {
  std::string imageMarker;  // empty: none set
  int timeDivisor = 1;
};

// Reads the environment into the settings and prints a line for a value it
// cannot use.
void LoadMfgSettings();
const MfgSettings& GetMfgSettings();

// A wait of the board's ms milliseconds in this run (at least 1 ms).
long MfgScaledMs(long ms);
// Sleeps for the scaled time of ms.
void MfgPause(long ms);
