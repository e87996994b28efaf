#include "base/lockfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/UdpSocket_linux.h"

namespace {

constexpr int kAttemptGapMs = 10;
constexpr int kMaxStatFailures = 7;

void SleepGap() {
  timespec ts{0, kAttemptGapMs * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

// The temporary twin of a lock. The thread id keeps two threads of one
// process from sharing it within the same 16-second slot.
bool TempNameFor(const char* lockfile, std::string& name) {
  char host[257];
  if (!NetHostName(host, sizeof(host))) return false;
  if (char* dot = strchr(host, '.')) *dot = '\0';
  long seconds = static_cast<long>(QvWallSeconds());
  char tail[320];
  snprintf(tail, sizeof(tail), ".lk%05d%x%s.%lx", static_cast<int>(getpid()), static_cast<unsigned>(seconds % 16), host,
           static_cast<long>(syscall(SYS_gettid)));
  name = FolderOf(lockfile) + tail;
  return true;
}

// Makes the lock folder when it is missing: mode 0770 whatever the umask,
// and made by root, owned by root with the settings folder's group.
void EnsureLockFolder(const std::string& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) == 0 || errno != ENOENT) return;
  if (mkdir(folder.c_str(), 0700) != 0) return;  // a racing process made it
  if (geteuid() == 0) {
    struct stat settings;
    const gid_t group = stat(QvRootPath(PATH_SETTINGS_DIR).c_str(), &settings) == 0 ? settings.st_gid : 0;
    if (chown(folder.c_str(), 0, group) != 0) return;
  }
  chmod(folder.c_str(), 0770);
}

// Whether an account that may make locks owns the lock file.
bool TrustedOwner(const struct stat& lock, const std::string& folder) {
  if (lock.st_uid == 0 || lock.st_uid == geteuid()) return true;
  struct stat dir;
  if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  return lock.st_uid == dir.st_uid || lock.st_gid == dir.st_gid;
}

// Creates the temporary file holding the owner; 0 or a lockfile_create code.
int MakeTempFile(const std::string& tmp, int flags) {
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return LOCKFILE_ERR_TMPCREATE;
  // The mode is set here rather than through umask, which is process-wide.
  fchmod(fd, 0644);
  char owner[32];
  size_t len;
  if (flags & LOCKFILE_FLAG_PID) {
    len = static_cast<size_t>(snprintf(owner, sizeof(owner), "%d\n", static_cast<int>(getpid())));
  } else if (flags & LOCKFILE_FLAG_PPID) {
    len = static_cast<size_t>(snprintf(owner, sizeof(owner), "%d\n", static_cast<int>(getppid())));
  } else {
    owner[0] = '0';
    owner[1] = '\0';
    len = 2;
  }
  ssize_t written = write(fd, owner, len);
  int writeErr = written < 0 ? errno : EAGAIN;
  int closed = close(fd);
  if (written != static_cast<ssize_t>(len) || closed != 0) {
    if (written == static_cast<ssize_t>(len)) writeErr = errno;
    unlink(tmp.c_str());
    errno = writeErr;
    return LOCKFILE_ERR_TMPWRITE;
  }
  return LOCKFILE_OK;
}

// Removes a lock judged stale. Breakers are serialised on the folder and the
// lock is judged again under that serialisation: a stale lock's owner is gone,
// so its name changes only when a breaker removes it. A live owner removes
// its lock without that serialisation, and a new owner may take the name at
// once: so only the very file judged stale is removed (held open, its inode
// cannot be reused), never a name found missing, which would be another's
// lock by the time it is unlinked.
void BreakStaleLock(const char* lockfile, int flags) {
  std::string folder = FolderOf(lockfile);
  int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    while (flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  const int fd = open(lockfile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat held;
  if (fd >= 0 && fstat(fd, &held) == 0) {
    struct stat now;
    if (lockfile_check(lockfile, flags) != 0 && lstat(lockfile, &now) == 0 && now.st_ino == held.st_ino &&
        now.st_dev == held.st_dev) {
      unlink(lockfile);
    }
  } else if (fd < 0 && errno != ENOENT && lockfile_check(lockfile, flags) != 0) {
    unlink(lockfile);  // present but unreadable to us: judged by name and age alone
  }
  if (fd >= 0) close(fd);
  if (dirFd >= 0) close(dirFd);  // also drops the flock
}

}  // namespace

int lockfile_create(const char* lockfile, int retries, int flags) {
  if (lockfile == nullptr || strlen(lockfile) + 32 > static_cast<size_t>(LOCKFILE_MAX_PATH)) {
    errno = ENAMETOOLONG;
    return LOCKFILE_ERR_OTHER;
  }
  const std::string lockFolder = QvRootPath(PATH_LOCK_DIR);
  if (FolderOf(lockfile) == lockFolder + "/") EnsureLockFolder(lockFolder);
  std::string tmp;
  if (!TempNameFor(lockfile, tmp)) return LOCKFILE_ERR_OTHER;
  int made = MakeTempFile(tmp, flags);
  if (made != LOCKFILE_OK) return made;

  int attempts = retries < 0 ? 1 : retries + 1;
  bool wait = false;
  int statFailures = 0;
  for (int i = 0; i < attempts; i++) {
    if (wait) SleepGap();
    wait = true;
    // The inode comparison below decides, not the link's result: network
    // file systems may report failure for a link that was made.
    (void)link(tmp.c_str(), lockfile);
    struct stat tmpSt, lockSt;
    if (stat(tmp.c_str(), &tmpSt) != 0) {
      int err = errno;
      unlink(tmp.c_str());
      errno = err;
      return LOCKFILE_ERR_OTHER;
    }
    if (stat(lockfile, &lockSt) != 0) {
      if (++statFailures >= kMaxStatFailures) {
        int err = errno;
        unlink(tmp.c_str());
        errno = err;
        return LOCKFILE_ERR_BUSY;
      }
      continue;
    }
    if (tmpSt.st_ino == lockSt.st_ino && tmpSt.st_dev == lockSt.st_dev) {
      unlink(tmp.c_str());
      return LOCKFILE_OK;
    }
    statFailures = 0;
    if (lockfile_check(lockfile, flags) != 0) {
      BreakStaleLock(lockfile, flags);
      wait = false;
      if (attempts == 1) attempts = 2;
    }
  }
  unlink(tmp.c_str());
  errno = EAGAIN;
  return LOCKFILE_ERR_BUSY;
}

int lockfile_check(const char* lockfile, int flags) {
  struct stat st;
  if (lockfile == nullptr || lstat(lockfile, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode) || !TrustedOwner(st, FolderOf(lockfile))) return -1;
  long owner = 0;
  int fd = open(lockfile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    char text[17];
    ssize_t n = read(fd, text, 16);
    close(fd);
    if (n > 0 && (flags & (LOCKFILE_FLAG_PID | LOCKFILE_FLAG_PPID))) {
      text[n] = '\0';
      owner = strtol(text, nullptr, 10);
    }
  }
  if (owner > 0 && owner <= 0x7FFFFFFFL) {
    if (kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM) return 0;
    if (errno == ESRCH) return -1;
  }
  // Without a readable owner only age tells a forgotten lock from a live one.
  long now = static_cast<long>(QvWallSeconds());
  return now < static_cast<long>(st.st_mtime) + LOCKFILE_OWNERLESS_MAX_AGE_S ? 0 : -1;
}

int lockfile_remove(const char* lockfile) {
  if (lockfile == nullptr) return -1;
  if (unlink(lockfile) == 0 || errno == ENOENT) return 0;
  return -1;
}

int lockfile_touch(const char* lockfile) {
  if (lockfile == nullptr) return -1;
  return utimensat(AT_FDCWD, lockfile, nullptr, 0) == 0 ? 0 : -1;
}

std::string LockFileNameFor(const std::string& baseName) {
  const std::string folder = QvRootPath(PATH_LOCK_DIR);
  EnsureLockFolder(folder);
  return folder + "/" + baseName + ".lck";
}
