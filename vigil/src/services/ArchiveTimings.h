// How long the archive process and its worker wait. Production uses the
// defaults; test builds take other values from the environment (see
// ArchiveMain.cpp) so that a run of minutes plays out in seconds.
//
// Process-wide; set once at start, before the first run.
#pragma once

struct ArchiveTimings {
  int turnMs = 2000;  // one turn of the process's loop
  int tickMs = 500;   // one tick of the worker; a reconnect every 256 ticks
};

ArchiveTimings GetArchiveTimings();
void SetArchiveTimings(const ArchiveTimings& timings);
