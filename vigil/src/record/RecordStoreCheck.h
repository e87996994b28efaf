// The store checker: tests the invariants of README.md on record files and
// on a whole store, one finding (a line of text naming the path) per fault.
// Used by the "recordcheck" tool and by the tests.
//
// No state: any thread may call these; they only read.
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"

struct RecordCheckOptions {
  // Report .dat files that no day index line names.
  bool orphans = false;
};

// Checks one closed record file: the walk ends exactly at the tail's
// marker, the tail loads both ways and alike, the index starts at {64, 0},
// names every I-frame packet with its summed video time, and the digest
// checks. Appends findings; TRUE when there were none.
BOOL CheckRecordFile(const char* path, std::vector<std::string>& findings);

// Checks a store root: every day index line (whole, names an existing file
// of that start, which passes CheckRecordFile), every record.log (24-byte
// lines, starts and stops alternating per channel) and, on request, orphans.
BOOL CheckRecordStore(const char* root, const RecordCheckOptions& options, std::vector<std::string>& findings);
