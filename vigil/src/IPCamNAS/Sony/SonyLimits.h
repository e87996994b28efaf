// The Sony family's model groups and the group-5 option data: resolution
// lists and the JPEG frame-rate limit tables (the highest frame rate a
// camera delivers at a size and a JPEG quality), shared by the settings
// reader and writer.
//
// Constant data and stateless functions: any thread.
#pragma once

#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

struct SonyModelInfo {
  int index;          // row of the model table, -1 unknown
  int group;          // 0 video server, 1 MJPEG only (and unknown), 2-4, 5
  bool mjpegOnly;     // the row's codecs lack MPEG-4
  bool hasAudio;      // the row's audio is not "N/A"
  int qualityLevels;  // JPEG quality steps: 5 or 10
};

// The model as the settings see it (whole-name lookup).
SonyModelInfo SonyModelOf(const char* modelName);

// A limit table: the resolution list it belongs to and one row of ten
// limits (qualities 1-10) per size of the list; sizes past its rows allow 30.
typedef unsigned char SonyLimitRow[10];
struct SonyLimitTable {
  const char* list;  // resolution names, ';'-separated
  const SonyLimitRow* rows;
  int count;
};

// The group-5 resolution lists.
extern const char kVN[];
extern const char kVP[];
extern const char kRHN[];
extern const char kRHP[];
extern const char kR5[];
extern const char kR9[];
extern const char kR10[];
extern const char kR11[];
extern const char kR12[];
extern const char kR12b[];
extern const char kR13a[];
extern const char kR13b[];
extern const char kR13c[];
extern const char kR13d[];
extern const char kR14[];
extern const char kR16[];
extern const char kR17[];
extern const char kR20[];
extern const char kR22a[];
extern const char kR22b[];

// Limit table n (1-15); null outside.
const SonyLimitTable* SonyLimitTableAt(int n);
// The limit at a list position and a quality; 0 (no limit) for a position
// or quality outside the table.
int SonyFrameRateLimit(const SonyLimitTable& table, int position, int quality);
// The list's value text: every 'x' as ','.
QvString SonyResolutionValues(const char* names);
