#include "base/StoreFileIO_linux.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

class CPosixStoreFileIO : public IStoreFileIO {
 public:
  int Open(const char* path, StoreOpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case kStoreCreateExclusive: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
      case kStoreAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
      case kStoreReadWrite: flags |= O_RDWR; break;
    }
    int fd;
    do {
      fd = open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
  long Write(int fd, const void* data, size_t n) override {
    ssize_t w;
    do {
      w = write(fd, data, n);
    } while (w < 0 && errno == EINTR);
    return static_cast<long>(w);
  }
  long ReadAt(int fd, void* data, size_t n, off_t offset) override {
    ssize_t r;
    do {
      r = pread(fd, data, n, offset);
    } while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
  }
  int DataSync(int fd) override { return fdatasync(fd); }
  int Sync(int fd) override { return fsync(fd); }
  int Close(int fd) override { return close(fd); }
  int Truncate(int fd, off_t length) override { return ftruncate(fd, length); }
  int Rename(const char* from, const char* to) override { return rename(from, to); }
  int Unlink(const char* path) override { return unlink(path); }
  int RemoveDir(const char* path) override { return rmdir(path); }
  int MakeDir(const char* path, unsigned mode) override {
    if (mkdir(path, mode) == 0) return 0;
    struct stat st;
    if (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return -1;
  }
  int SyncDir(const char* path) override {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = fsync(fd);
    close(fd);
    return rc;
  }
};

CPosixStoreFileIO g_posix;
std::atomic<IStoreFileIO*> g_io{&g_posix};

}  // namespace

IStoreFileIO& StoreIO() { return *g_io.load(std::memory_order_acquire); }
IStoreFileIO& PosixStoreIO() { return g_posix; }
void SetStoreIO(IStoreFileIO* io) { g_io.store(io ? io : &g_posix, std::memory_order_release); }

bool StoreWriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    long w = StoreIO().Write(fd, p, n);
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool QvFileDevice(const char* path, unsigned long long* device) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return false;
  if (device) *device = static_cast<unsigned long long>(st.st_dev);
  return true;
}

long long QvFileSize(const char* path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool QvListDir(const char* path, std::vector<std::string>& names) {
  names.clear();
  if (path == nullptr) return false;
  DIR* dir = opendir(path);
  if (dir == nullptr) return false;
  while (dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  return true;
}

BOOL QvIsFile(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? TRUE : FALSE;
}
