/*
 * Works on files by opening first and judging afterwards. The opens that read, append or rewrite
 * refuse a link as the last component and then fstat the descriptor, so the object that was
 * checked is the object that is used. Creation relies on O_EXCL instead, after an unlink where an
 * old file may be replaced. Path-only readers hand AT_FDCWD to their folder-relative forms, and
 * the writers of a whole string end in QvWriteAll. A failure comes back as FALSE, null or -1 with
 * no descriptor left open.
 */
#include "base/SafeFile_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

bool QvWriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    // A signal that came before any byte was taken changes nothing, so the same range is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A short write moves the window: of 1000 bytes with 600 taken, the next call starts at byte
    // 600 and asks for 400.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

BOOL QvReadSmallFileNoFollow(const char* path, size_t maxBytes, std::string& out, BOOL* tooLong) {
  return QvReadSmallFileAt(AT_FDCWD, path, maxBytes, out, tooLong);
}

BOOL QvReadSmallFileAt(int dirFd, const char* path, size_t maxBytes, std::string& out, BOOL* tooLong) {
  out.clear();
  if (tooLong) *tooLong = FALSE;
  if (path == nullptr) return FALSE;
  // O_NONBLOCK keeps a FIFO planted under the name from stalling the caller.
  int fd = openat(dirFd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FALSE;
  struct stat st;
  // The question goes to the descriptor, not the name, so a path swapped after the open cannot
  // change the answer.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FALSE;
  }
  // An early refusal that reads nothing. An exact fit passes: with maxBytes 100 a file of 100
  // bytes is read and one of 101 is too long.
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    close(fd);
    if (tooLong) *tooLong = TRUE;
    return FALSE;
  }
  // Gathered apart from out and swapped in at the end, so a read that fails halfway leaves out
  // empty, not partial.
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
    // The file may have grown since fstat, or report size 0 as files under /proc do, so the bytes
    // really read are counted too. The string passes the limit by at most one 512-byte buffer.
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
  // EEXIST only says that the name is taken. stat follows links, so a link to a folder counts as a
  // folder; the mode of an existing folder is left alone.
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
  // errno is looked at only after unlink failed. A folder at path fails with another error and
  // gives FALSE.
  return unlink(path) == 0 || errno == ENOENT;
}

namespace {

// Takes over fd and closes it on every path, so a caller may pass the result of open straight in,
// -1 included.
BOOL WriteOpened(int fd, const std::string& content) {
  if (fd < 0) return FALSE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FALSE;
  }
  bool ok = QvWriteAll(fd, content.data(), content.size());
  // close stands first so that it runs after a failed write too; behind ok, the && would skip it
  // and leak the descriptor.
  return close(fd) == 0 && ok;
}

}  // namespace

BOOL QvWriteFileNoFollow(const char* path, const std::string& content, BOOL bExclusive) {
  if (path == nullptr) return FALSE;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  if (bExclusive) {
    if (!QvRemoveFile(path)) return FALSE;
    flags |= O_EXCL;
  } else {
    // A FIFO without a reader makes this open fail at once; one with a reader opens, and
    // WriteOpened then refuses it as no regular file.
    flags |= O_TRUNC | O_NONBLOCK;  // never hang on a planted FIFO
  }
  return WriteOpened(open(path, flags, 0644), content);
}

BOOL QvAppendFileNoFollow(const char* path, const std::string& content) {
  if (path == nullptr) return FALSE;
  // O_APPEND puts every write at the end the file has at that moment, so appends from several
  // processes do not overwrite each other.
  return WriteOpened(open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644), content);
}

BOOL QvAppendPrivateFileNoFollow(const char* path, const std::string& content) {
  if (path == nullptr) return FALSE;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
  if (fd < 0) return FALSE;
  struct stat st;
  // Done before the first byte is written, so content never lands in a file others can still open:
  // 0644 becomes 0640, while 0640 needs no fchmod. If the mode cannot be changed, nothing is
  // appended.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ((st.st_mode & 07) != 0 && fchmod(fd, st.st_mode & 0770) != 0)) {
    close(fd);
    return FALSE;
  }
  return WriteOpened(fd, content);
}

BOOL QvReplaceFileNoFollow(const char* path, const std::string& content) {
  if (path == nullptr) return FALSE;
  // The temporary file stands in the same folder because rename cannot cross file systems.
  const std::string temp = std::string(path) + "__";
  if (!QvWriteFileNoFollow(temp.c_str(), content, TRUE)) return FALSE;
  return rename(temp.c_str(), path) == 0;
}

BOOL QvTakeFlagFile(const char* path) {
  struct stat st;
  // stat follows links, so a link whose target is missing counts as no flag and stays where it is.
  if (path == nullptr || stat(path, &st) != 0) return FALSE;
  QvRemoveFile(path);
  return TRUE;
}

BOOL QvMakeNewDir(const char* path, unsigned int mode) {
  if (path == nullptr || *path == '\0') return FALSE;
  return mkdir(path, mode) == 0;
}

BOOL QvCreateNewFile(const char* path) {
  if (path == nullptr) return FALSE;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return FALSE;
  return close(fd) == 0;
}

FILE* QvOpenReadNoFollow(const char* path) { return QvOpenReadAt(AT_FDCWD, path); }

FILE* QvOpenReadAt(int dirFd, const char* path) {
  if (path == nullptr) return nullptr;
  int fd = openat(dirFd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // A regular file never blocks; the flag only guarded the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  // Until fdopen succeeds the descriptor is still this function's to close; afterwards fclose on
  // the stream does it.
  if (f == nullptr) close(fd);
  return f;
}

FILE* QvCreateWriteNoFollow(const char* path) {
  if (path == nullptr || !QvRemoveFile(path)) return nullptr;
  // With O_EXCL the open makes a new regular file or fails, so neither a type check nor O_NONBLOCK
  // is needed.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

FILE* QvCreatePrivateNoFollow(const char* path) { return QvCreatePrivateAt(AT_FDCWD, path); }

FILE* QvCreatePrivateAt(int dirFd, const char* path) {
  if (path == nullptr) return nullptr;
  int fd = openat(dirFd, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

BOOL QvCopyFileNoFollow(const char* from, const char* to) {
  if (from == nullptr) return FALSE;
  FILE* in = nullptr;
  struct stat st;
  // lstat tells a missing source, which leaves in null and yields an empty copy, from one that
  // exists but is refused.
  if (lstat(from, &st) == 0) {
    in = QvOpenReadNoFollow(from);
    if (in == nullptr) return FALSE;
  } else if (errno != ENOENT) {
    return FALSE;
  }
  FILE* out = QvCreateWriteNoFollow(to);
  if (out == nullptr) {
    if (in) fclose(in);
    return FALSE;
  }
  bool ok = true;
  char buf[64 * 1024];
  while (in != nullptr && ok) {
    const size_t n = fread(buf, 1, sizeof(buf), in);
    if (n > 0 && fwrite(buf, 1, n, out) != n) ok = false;
    // fread returns less than asked only at the end or on an error, and ferror tells which. A file
    // of 150000 bytes comes as 65536, 65536 and 18928.
    if (n < sizeof(buf)) {
      ok = ok && !ferror(in);
      break;
    }
  }
  if (in) fclose(in);
  // Both calls run even after a failure. Buffered bytes reach the system only here, so a full disk
  // may show up this late.
  ok = fflush(out) == 0 && ok;
  return fclose(out) == 0 && ok ? TRUE : FALSE;
}

BOOL QvWriteNewPrivateFile(const char* path, const std::string& content) {
  if (path == nullptr) return FALSE;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FALSE;
  const bool ok = QvWriteAll(fd, content.data(), content.size());
  if (close(fd) != 0 || !ok) {
    // This call created the name, so the cleanup does not take away a file that stood there
    // before.
    unlink(path);
    return FALSE;
  }
  return TRUE;
}

BOOL QvWriteNewFileSynced(const char* path, const std::string& content) {
  if (path == nullptr) return FALSE;
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return FALSE;
  // A failed write skips the fsync, but the close below runs either way.
  bool ok = QvWriteAll(fd, content.data(), content.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok ? TRUE : FALSE;
}

int QvOpenPrivateNoFollow(const char* path) {
  if (path == nullptr) return -1;
  // Without O_EXCL and O_TRUNC an existing file keeps its content, and its mode too, as 0600
  // applies only to a new one.
  return open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int QvOpenFolder(const char* path) {
  if (path == nullptr) return -1;
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
