// What slice lines need to know about the devices their event items name:
// motion detection and input counts of each camera channel (camera.ini and
// the family registry) and the network I/O boxes with their inputs
// (iobox.ini). Read afresh on every call, nothing cached. Any thread; the
// settings files are serialised by CIniFile.
#pragma once

#include "base/Types.h"

// One I/O box as iobox.ini lists it.
struct IOBoxInfo {
  int devno = 0;  // the box's device identifier; 0 in an empty entry
  int dinum = 0;  // digital inputs
  int donum = 0;  // digital outputs
};

// Entries of the box table.
constexpr int kMaxIOBoxes = 16;
// Pins per box in the input array's pin table (plus identifier and count).
constexpr int kMaxIOBoxPins = 32;

// md[c] for every channel: whether its camera model detects motion. FALSE
// when camera.ini cannot be located.
// REQUIRES: md holds MAX_NUM_OF_IPCAM entries.
BOOL GetMDInfo(BOOL* md);
// The same for one channel; FALSE also for a channel out of range.
BOOL CheckMD(int camid);
// Input and output counts of every channel's camera model. FALSE when
// camera.ini cannot be located.
BOOL GetDIONum(int* diNums, int* doNums);
BOOL CheckDI(int camid, int& diNum, int& doNum);
// Fills the kMaxIOBoxes-entry table from iobox.ini; iobox_count is the
// number of boxes listed, at most kMaxIOBoxes. FALSE for a null table or
// an iobox.ini that cannot be located or opened.
BOOL GetIOBoxDIONum(int& iobox_count, IOBoxInfo* boxes);
// Position of the first of the box_count entries (at most kMaxIOBoxes)
// whose devno is deviceID; -1 when none or for a null table.
int get_iobox_index(int deviceID, const IOBoxInfo* iobox_info, int box_count);
// Adds a pin to the input array's pin table: {identifier, count, pins...}
// per box; the box's entry, else the first free one; a pin beyond max_pin
// pins or a box beyond iobox_count entries is dropped.
void _add_devic_info(int (*devinfo)[kMaxIOBoxPins + 2], int iobox_count, int max_pin, int devno, int diPin);
