#include "base/fsusage.h"

#include <sys/statvfs.h>

namespace {

uint32_t Saturate(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

}  // namespace

int get_fs_usage(const char* file, fs_usage* fsp) {
  struct statvfs st;
  if (file == nullptr || fsp == nullptr || statvfs(file, &st) != 0) return -1;
  // Block counts are in fragment units; f_bsize is only the preferred I/O size.
  fsp->fsu_blocksize = Saturate(st.f_frsize ? st.f_frsize : st.f_bsize);
  fsp->fsu_blocks = Saturate(st.f_blocks);
  fsp->fsu_bfree = Saturate(st.f_bfree);
  const uint64_t avail = st.f_bavail;
  fsp->fsu_bavail_top_bit_set = (avail >> 63) != 0;
  fsp->fsu_bavail = fsp->fsu_bavail_top_bit_set ? 0 : Saturate(avail);
  fsp->fsu_files = Saturate(st.f_files);
  fsp->fsu_ffree = Saturate(st.f_ffree);
  return 0;
}

unsigned int BlocksToMegabytes(uint32_t n, uint32_t b) {
  if (b >= 1024) {
    return n >= 1024 ? (n / 1024) * (b / 1024) : (n * (b / 1024)) / 1024;
  }
  return n < 1024 ? (n * b) / 1048576 : ((n / 1024) * b) / 1024;
}

unsigned int GetDiskSpaceStatus(const char* dir, unsigned int* free, unsigned int* total) {
  if (dir == nullptr || free == nullptr || total == nullptr) return 1;
  fs_usage fsu;
  if (get_fs_usage(dir, &fsu) != 0) return 2;
  *free = BlocksToMegabytes(fsu.fsu_bavail, fsu.fsu_blocksize);
  *total = BlocksToMegabytes(fsu.fsu_blocks, fsu.fsu_blocksize);
  return 0;
}

unsigned int GetFullDiskSpace(const char* dir) {
  fs_usage fsu;
  if (get_fs_usage(dir, &fsu) != 0) return 0;
  return BlocksToMegabytes(fsu.fsu_blocks, fsu.fsu_blocksize);
}

unsigned int GetFreeDiskSpace(const char* dir) {
  fs_usage fsu;
  if (get_fs_usage(dir, &fsu) != 0) return 0;
  return BlocksToMegabytes(fsu.fsu_bavail, fsu.fsu_blocksize);
}
