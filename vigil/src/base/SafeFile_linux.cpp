#include "base/SafeFile_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BOOL QvReadSmallFileNoFollow(const char* path, size_t maxBytes, std::string& out, BOOL* tooLong) {
  out.clear();
  if (tooLong) *tooLong = FALSE;
  if (path == nullptr) return FALSE;
  // O_NONBLOCK keeps a FIFO planted under the name from stalling the caller.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FALSE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FALSE;
  }
  std::string data;
  char buf[512];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return FALSE;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > maxBytes) {
      close(fd);
      if (tooLong) *tooLong = TRUE;
      return FALSE;
    }
  }
  close(fd);
  out.swap(data);
  return TRUE;
}

BOOL QvMakeDir(const char* path, unsigned int mode) {
  if (path == nullptr || *path == '\0') return FALSE;
  if (mkdir(path, static_cast<mode_t>(mode)) == 0) return TRUE;
  if (errno != EEXIST) return FALSE;
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL QvIsSymlink(const char* path) {
  struct stat st;
  return path != nullptr && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

BOOL QvRemoveFile(const char* path) {
  if (path == nullptr) return FALSE;
  return unlink(path) == 0 || errno == ENOENT;
}
