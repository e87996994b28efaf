#include "base/NoFollowDir_linux.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"

namespace {

// True when only the system's own account can change the folder: the
// system part of a path, whose links are the system's layout (as "/var/run"
// leading to "/run").
bool SystemFolder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

// The parts of a path, empty ones and "." left out.
std::deque<std::string> PathParts(const std::string& path) {
  std::deque<std::string> parts;
  for (size_t pos = 0; pos <= path.size();) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    pos = end + 1;
  }
  return parts;
}

// A descriptor of path's folder, each part after the root prefix opened
// without following a link; -1 when a part is missing or no folder. A link
// on the way is followed, as the system resolves it, only where the system
// made it: the system's own link in a folder of the system, reached through
// folders of the system alone (below a folder another account may change,
// that account could have moved the system's folders and links in). The
// folder itself is never a link, unless it is a parent in which the
// recorder makes its own (parentOnly).
int OpenWalk(const std::string& path, bool parentOnly) {
  constexpr int kMaxLinks = 40;  // as the system's own resolution
  const std::string prefix = QvRootPrefix();
  std::string rest = path;
  int fd;
  if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0 &&
      (path.size() == prefix.size() || path[prefix.size()] == '/')) {
    fd = open(prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    rest = path.substr(prefix.size());
  } else {
    fd = open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  std::deque<std::string> parts = PathParts(rest);
  int links = 0;
  bool shared = false;  // a folder on the way was not the system's
  while (fd >= 0 && !parts.empty()) {
    if (!shared && !SystemFolder(fd)) shared = true;
    const std::string part = parts.front();
    parts.pop_front();
    // Opened as it is, a link as a link: what it is decides, not a name
    // looked at twice.
    int next = openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool known = next >= 0 && fstat(next, &st) == 0;
    if (next >= 0 && (!known || !S_ISDIR(st.st_mode))) {
      const bool followed = known && S_ISLNK(st.st_mode) && st.st_uid == 0 && (parentOnly || !parts.empty()) &&
                            links < kMaxLinks && !shared;
      char target[4096];
      const ssize_t n = followed ? readlinkat(next, "", target, sizeof(target) - 1) : -1;
      close(next);
      next = -1;
      if (n > 0) {
        ++links;
        target[n] = '\0';
        const std::deque<std::string> more = PathParts(target);
        parts.insert(parts.begin(), more.begin(), more.end());
        if (target[0] != '/') continue;
        next = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      }
    }
    close(fd);
    fd = next;
  }
  if (fd < 0) return -1;
  // The walk's descriptor only names the folder; listing needs it readable.
  const int readable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(fd);
  return readable;
}

}  // namespace

CQvNoFollowDir::~CQvNoFollowDir() { Close(); }

void CQvNoFollowDir::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

bool CQvNoFollowDir::Open(const std::string& path) {
  Close();
  m_fd = OpenWalk(path, false);
  return m_fd >= 0;
}

bool CQvNoFollowDir::OpenLast(const std::string& path) {
  Close();
  std::string parentPath, name;
  if (!QvSplitFolderPath(path, parentPath, name)) return false;
  const int parent = open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  m_fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  close(parent);
  return m_fd >= 0;
}

bool CQvNoFollowDir::OpenOwn(const std::string& path, unsigned int mode) {
  Close();
  std::string parentPath, name;
  CQvNoFollowDir parent;
  if (!QvSplitFolderPath(path, parentPath, name)) return false;
  parent.m_fd = OpenWalk(parentPath, true);
  if (!parent.IsOpen()) return false;
  if (mkdirat(parent.m_fd, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  const int fd = openat(parent.m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    QV_ASSERT_FAILF("folder %s is not this account's own", path.c_str());
    if (fd >= 0) close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

bool CQvNoFollowDir::List(std::vector<std::string>& names) const {
  names.clear();
  if (m_fd < 0) return false;
  const int fd = dup(m_fd);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return false;
  }
  // The copy shares the offset: every listing starts from the top.
  rewinddir(d);
  while (dirent* entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

bool CQvNoFollowDir::IsRegularFile(const char* name) const {
  struct stat st;
  return m_fd >= 0 && name != nullptr && fstatat(m_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool CQvNoFollowDir::ReadSmallFile(const char* name, size_t maxBytes, std::string& out) const {
  out.clear();
  return m_fd >= 0 && QvReadSmallFileAt(m_fd, name, maxBytes, out);
}

FILE* CQvNoFollowDir::OpenRead(const char* name) const { return m_fd >= 0 ? QvOpenReadAt(m_fd, name) : nullptr; }

FILE* CQvNoFollowDir::CreatePrivate(const char* name) const {
  return m_fd >= 0 ? QvCreatePrivateAt(m_fd, name) : nullptr;
}

bool CQvNoFollowDir::RemoveFile(const char* name) const { return IsRegularFile(name) && unlinkat(m_fd, name, 0) == 0; }

bool QvSplitFolderPath(const std::string& path, std::string& folder, std::string& name) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t cut = trimmed.rfind('/');
  if (cut == std::string::npos) {
    folder = ".";
    name = trimmed;
  } else {
    folder = cut == 0 ? "/" : trimmed.substr(0, cut);
    name = trimmed.substr(cut + 1);
  }
  return !name.empty() && name != "." && name != ".." && name != "/";
}
