// Processor load and memory figures from "/proc/stat" and "/proc/meminfo"
// (under VIGIL_ROOT).
//
// Threads: GetCpuMemUsage keeps process-wide state (the open files, the
// counters of the previous sample, the first-call flag) without a lock; only
// the camera monitor's housekeeping thread calls it.
#pragma once

#include <cstdint>

struct CpuMemUsage {
  float cpu_usage;          // percent busy since the previous sample, 0..100
  unsigned long mem_total;  // kilobytes
  unsigned long mem_free;   // kilobytes
};

// The counters of the first line of "/proc/stat", in their order there, and
// their copies from the previous sample.
struct CPU_t {
  uint64_t u, n, s, i, w, x, y, z;
  uint64_t u_sav, s_sav, n_sav, i_sav, w_sav, x_sav, y_sav, z_sav;
  unsigned id;
};

// Takes a sample. The first call in a process reports 0 %; every later call
// the busy share (I/O wait counts as busy) of the time since the previous
// one. A file that cannot be opened or read is reported on standard output;
// the figures it should give read 0 and the counters keep their last good
// values.
void GetCpuMemUsage(CpuMemUsage* u);

// The two steps of a sample: read "/proc/stat" into cpus (null when it
// could not be read), then compute u with "/proc/meminfo" and save the
// counters.
CPU_t* cpus_refresh(CPU_t* cpus);
void summaryhlp(CPU_t* cpu, CpuMemUsage* u);

// Forgets the open files and counters, as at process start (tests only).
void CpuUsageReset();
