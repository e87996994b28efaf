// The file-I/O seam of the recording store: every open, write, sync, close,
// rename, unlink, mkdir and truncate of record files, day indexes, record
// logs and pre-alarm files goes through the IStoreFileIO in force, so tests
// can inject ENOSPC, short writes and EIO, and log every call to build crash
// images. Reads do not go through it (readers use stdio).
//
// Calls follow the POSIX conventions: -1 (or a negative count) with errno
// set on failure. Thread-safe: the POSIX implementation keeps no state;
// installing another implementation is for tests, while no store thread runs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/Types.h"

// How StoreOpen opens a file.
enum StoreOpenMode {
  kStoreCreateExclusive = 0,  // write only; the file must not exist yet
  kStoreAppend = 1,           // write only, appending, created when missing
  kStoreReadWrite = 2,        // an existing file, read and write
};

class IStoreFileIO {
 public:
  virtual ~IStoreFileIO() = default;
  // A descriptor, or -1. Files are created with mode 0666 less the umask.
  virtual int Open(const char* path, StoreOpenMode mode) = 0;
  // Bytes written (possibly fewer than n), or -1.
  virtual long Write(int fd, const void* data, size_t n) = 0;
  // Reads at offset (pread); bytes read, or -1. Only repair reads this way.
  virtual long ReadAt(int fd, void* data, size_t n, off_t offset) = 0;
  virtual int DataSync(int fd) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Truncate(int fd, off_t length) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int RemoveDir(const char* path) = 0;
  // 0 when made or already a folder; -1 otherwise.
  virtual int MakeDir(const char* path, unsigned mode) = 0;
  // Makes a folder's entries durable (open, fsync, close).
  virtual int SyncDir(const char* path) = 0;
};

// The implementation in force (the POSIX one unless a test installed another).
IStoreFileIO& StoreIO();
// The POSIX implementation, for wrappers that delegate to it.
IStoreFileIO& PosixStoreIO();
// Installs io (not owned); null restores the POSIX implementation.
void SetStoreIO(IStoreFileIO* io);

// Writes all n bytes, retrying a short write once more from where it
// stopped; false on an error or a write that makes no progress.
bool StoreWriteAll(int fd, const void* data, size_t n);

// ---- Queries on the file tree (not through the seam: they change nothing) --

// The device of the file system holding path (stat, links followed); false
// when it cannot be read.
bool QvFileDevice(const char* path, unsigned long long* device);
// Size of a regular file; -1 when it cannot be read.
long long QvFileSize(const char* path);
// Names in a folder, "." and ".." left out, in no fixed order; false when
// the folder cannot be listed.
bool QvListDir(const char* path, std::vector<std::string>& names);
// TRUE for an existing regular file (links followed).
BOOL QvIsFile(const char* path);
