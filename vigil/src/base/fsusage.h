// Disk space of a file system, in blocks and in megabytes.
//
// Thread-safe: no state.
#pragma once

#include <cstdint>

// The file-system figures as read. Counts past 32 bits read as 0xFFFFFFFF
// rather than wrapping, so a huge disk never looks nearly empty or full.
struct fs_usage {
  uint32_t fsu_blocksize;       // bytes per block
  uint32_t fsu_blocks;          // total blocks
  uint32_t fsu_bfree;           // free blocks
  uint32_t fsu_bavail;          // blocks available to unprivileged users (0 when negative)
  bool fsu_bavail_top_bit_set;  // the available count read as negative
  uint32_t fsu_files;           // total file nodes
  uint32_t fsu_ffree;           // free file nodes
};

// Fills fsp for the file system holding file; 0, or -1 when the statistics
// cannot be read (fsp untouched).
int get_fs_usage(const char* file, fs_usage* fsp);

// Megabytes in n blocks of b bytes, rounded down, in 32-bit arithmetic that
// never overflows.
unsigned int BlocksToMegabytes(uint32_t n, uint32_t b);

// 0 with the available and total megabytes stored; 1 when an argument is
// null; 2 when the statistics cannot be read (outputs untouched).
unsigned int GetDiskSpaceStatus(const char* dir, unsigned int* free, unsigned int* total);

// Total, respectively available, megabytes; 0 on failure.
unsigned int GetFullDiskSpace(const char* dir);
unsigned int GetFreeDiskSpace(const char* dir);
