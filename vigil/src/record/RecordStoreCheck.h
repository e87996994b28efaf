// The store checker: tests the invariants of README.md on record files and
// on a whole store, one finding (a line of text naming the path) per fault.
// Used by the "recordcheck" tool and by the tests.
//
// No state: any thread may call these; they only read.
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"

// The store's invariants by their numbers in README.md; each finding
// begins with its invariant's ("<path>: invariant 5: ...").
enum class StoreInvariant : int {
  kNone = 0,                       // not a store at all
  kIndexNamesCompleteFile = 1,     // a line names its day's complete file, once
  kOrphanEndsWhole = 2,            // (no finding)
  kWrittenOnce = 3,                // (no finding)
  kLinesWhole = 4,                 // no torn or glued line
  kOperationsAlternate = 5,        // record.log: 24 bytes, starts and stops
  kFirstPacketIFrame = 6,          // a file begins at an I-frame
  kOnRecordingDisk = 7,            // (no finding)
  kIndexEndAfterStart = 8,         // an index span fits its video, its last picture inside
  kNoneUnindexed = 9,              // no orphan
  kBlockedKept = 10,               // (no finding)
  kFirstPacketStartsPicture = 11,  // a file begins at a picture's first slice
};

struct RecordCheckOptions {
  // Record files that no day index line names are always reported, except
  // those written in the last two minutes (a recorder running beside the
  // check holds them open); with this set, those too.
  bool orphans = false;
};

// Checks one closed record file: the walk ends exactly at the tail's
// marker, the tail loads both ways and alike, the index starts at {64, 0},
// names every I-frame packet with its summed video time, and the digest
// checks. Appends findings; TRUE when there were none.
// videoMs (may be null) receives the file's video time.
BOOL CheckRecordFile(const char* path, std::vector<std::string>& findings, DWORD* videoMs = nullptr);

// Checks a store root: every day index line (whole, not glued to a torn
// piece, names an existing file of that start which passes CheckRecordFile,
// ends after it starts, not before its last picture (start + video time)
// and not far beyond it), every record.log
// (24-byte lines, starts and stops alternating per channel, no start before
// the midnight stop it follows) and orphans (see RecordCheckOptions).
BOOL CheckRecordStore(const char* root, const RecordCheckOptions& options, std::vector<std::string>& findings);
