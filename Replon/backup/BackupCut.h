// A finished backup cut to the range asked: the recorder sends each record
// file that overlaps the range whole, five minutes for the last second of
// a range. Each file of a camera's day index (".rcd") is rewritten from the
// first slice of the key picture at or before the range's start (with the
// parameter sets the recorder put in front of it) to the last slice of its
// last picture by the range's end, with its stream header, a new I-frame
// index and digest, its start time in its name and folder, and its index
// line following it.
// A file whose format or index does not allow it stays whole, and so does
// one whose digest does not check (an altered recording): it is left as it
// came, its digest failing still, never given a new one that checks.
//
// Threads: no state of its own; it reads and rewrites the files it is
// given, for seconds on a large backup, so the backup dialog runs it on its
// worker and the window's thread only shows its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientkit/res/DateTime.h"

namespace replon {

struct BackupCutResult {
  uint64_t bytes = 0;  // of the backup's files afterwards
  int cut = 0;         // files made shorter or dropped
  int keptWhole = 0;   // record files that could not be cut
  // The names of the record files kept whole, unchanged, because their
  // digest does not check.
  std::vector<std::string> digestFails;
  // The local paths afterwards: a file's name follows its new start.
  std::vector<std::string> paths;
};

BackupCutResult CutBackupToRange(const std::vector<std::string>& localPaths, const clientkit::CDateTime& start,
                                 const clientkit::CDateTime& end);

}  // namespace replon
