#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "base/SafeFile_linux.h"

bool CQvFileReplacement::Prepare(const std::string& path, const std::string& content, bool followLink) {
  Discard();
  if (path.empty()) return false;
  // The temporary file lives next to the real file (a link's target) so that
  // the rename stays within one file system.
  std::string target = path;
  char real[PATH_MAX];
  if (followLink && realpath(path.c_str(), real) != nullptr) target = real;
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string tmp = folder + "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".XXXXXX";

  int fd = mkostemp(&tmp[0], O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  struct stat st;
  const bool known =
      followLink ? stat(target.c_str(), &st) == 0 : lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (known) {
    fchmod(fd, st.st_mode & 07777);
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only root may hand a file to another owner; it then stays ours.
    }
  }
  bool ok = QvWriteAll(fd, content.data(), content.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  m_target = target;
  m_tmp = tmp;
  return true;
}

bool CQvFileReplacement::Commit() {
  if (m_tmp.empty()) return false;
  if (rename(m_tmp.c_str(), m_target.c_str()) != 0) {
    Discard();
    return false;
  }
  m_tmp.clear();
  size_t slash = m_target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : m_target.substr(0, slash + 1);
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);  // makes the rename itself survive a power cut
    close(dirFd);
  }
  return true;
}

void CQvFileReplacement::Discard() {
  if (!m_tmp.empty()) unlink(m_tmp.c_str());
  m_tmp.clear();
}

bool QvWriteFileAtomic(const std::string& path, const std::string& content) {
  CQvFileReplacement replacement;
  return replacement.Prepare(path, content) && replacement.Commit();
}
