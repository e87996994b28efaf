#include "POS/PosRuleSet.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "base/AtomicFile.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"

namespace {

constexpr const char* kStaging = ".pos-rules.new";
constexpr const char* kMarker = ".pos-rules.switch";
// What the marker's replacement leaves when cut before its rename.
constexpr const char* kMarkerTemp = "..pos-rules.switch.";
constexpr const char* kDefaultIni = "Default.ini";
constexpr size_t kMaxName = 255;
// A set of a few thousand rule files, each name at most 255 bytes.
constexpr size_t kMaxMarker = 4u * 1024 * 1024;

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool Plain(const std::string& name) {
  return !name.empty() && name.size() <= kMaxName && name.find('/') == std::string::npos && name != "." &&
         name != ".." && name.find('\0') == std::string::npos;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SyncFolder(const std::string& path) { PosixStoreIO().SyncDir(path.c_str()); }

// A staged file: new, readable by the web server and the daemon alike, and
// on disk before the marker can name it.
bool Stage(const std::string& path, const std::string& content) {
  return QvWriteNewFileSynced(path.c_str(), content) == TRUE;
}

// The POS folder lies on a shared volume: a file of it is read only as the
// regular file it is, never through a link.
bool ReadRegular(const std::string& path, std::string& content) {
  return QvReadSmallFileNoFollow(path.c_str(), kMaxMarker, content) == TRUE;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // a link is removed, not followed
}

// Completes a decided switch: the staged files move in, every rule file and
// backup the next set does not name goes, then the transaction, the staging
// and the marker. Each step may run again after a kill.
void Apply(const std::string& pos, const std::string& transaction, const std::set<std::string>& next) {
  const std::string staging = pos + "/" + kStaging;
  for (const std::string& name : next) {
    const std::string from = staging + "/" + name;
    if (IsRegular(from)) rename(from.c_str(), (pos + "/" + name).c_str());
  }
  std::vector<std::string> names;
  if (QvListDir(pos.c_str(), names)) {
    for (const std::string& name : names) {
      if (!EndsWith(name, ".ini") && !EndsWith(name, ".bak")) continue;
      if (next.count(name) || IsFolder(pos + "/" + name)) continue;
      unlink((pos + "/" + name).c_str());
    }
  }
  SyncFolder(pos);
  if (Plain(transaction) && !PosRuleSetReservedName(transaction.c_str())) RemoveTree(pos + "/" + transaction);
  RemoveTree(staging);
  unlink((pos + "/" + kMarker).c_str());
  SyncFolder(pos);
}

}  // namespace

bool PosRuleSetReservedName(const char* name) {
  return name != nullptr && (strcmp(name, kStaging) == 0 || strcmp(name, kMarker) == 0 ||
                             strncmp(name, kMarkerTemp, strlen(kMarkerTemp)) == 0);
}

CPosRuleSetLock::CPosRuleSetLock(const std::string& posFolder) : m_pos(posFolder) {
  m_fd = QvOpenFolder(m_pos.c_str());
  if (m_fd < 0) return;
  int rc;
  while ((rc = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  // A volume whose file system keeps no locks still takes the set in one
  // step; only commands running at the same moment are not kept apart.
  if (rc != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
    close(m_fd);
    m_fd = -1;
    return;
  }
  Settle();
}

CPosRuleSetLock::~CPosRuleSetLock() {
  if (m_fd >= 0) close(m_fd);  // releases the lock
}

void CPosRuleSetLock::Settle() {
  std::string marker;
  if (ReadRegular(m_pos + "/" + kMarker, marker)) {
    // The transaction's name, then every name of the next set, each ended
    // by a zero byte.
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t end; (end = marker.find('\0', at)) != std::string::npos; at = end + 1) {
      fields.push_back(marker.substr(at, end - at));
    }
    if (!fields.empty()) {
      std::set<std::string> next;
      for (size_t i = 1; i < fields.size(); ++i) {
        if (Plain(fields[i])) next.insert(fields[i]);
      }
      Apply(m_pos, fields[0], next);
      return;
    }
  }
  // No decided switch: what a cut commit staged is not the set.
  std::vector<std::string> names;
  if (!QvListDir(m_pos.c_str(), names)) return;
  for (const std::string& name : names) {
    if (PosRuleSetReservedName(name.c_str())) RemoveTree(m_pos + "/" + name);
  }
}

bool CPosRuleSetLock::Commit(const std::string& transaction) {
  if (!Held() || !Plain(transaction) || PosRuleSetReservedName(transaction.c_str())) return false;
  const std::string folder = m_pos + "/" + transaction;
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  if (!IsFolder(folder)) return false;
  std::vector<std::string> uploaded, current;
  if (!QvListDir(folder.c_str(), uploaded) || !QvListDir(m_pos.c_str(), current)) return false;
  const std::string staging = m_pos + "/" + kStaging;
  RemoveTree(staging);
  if (mkdir(staging.c_str(), 0755) != 0) return false;
  std::set<std::string> next;
  bool staged = true;
  for (const std::string& name : uploaded) {
    if (!staged) break;
    if (!EndsWith(name, ".ini")) continue;
    std::string content;
    staged = ReadRegular(folder + "/" + name, content) && Stage(staging + "/" + name, content);
    next.insert(name);
  }
  for (const std::string& name : current) {
    if (!staged) break;
    if (!EndsWith(name, ".ini") || IsFolder(m_pos + "/" + name)) continue;
    if (name.find(kDefaultIni) != std::string::npos) {
      next.insert(name);  // keeps its name; an upload of it replaces it
      continue;
    }
    // A rule file that is a link names a file elsewhere: it gets no backup.
    std::string content;
    if (!ReadRegular(m_pos + "/" + name, content)) continue;
    staged = Stage(staging + "/" + name + ".bak", content);
    next.insert(name + ".bak");
  }
  if (!staged) {
    RemoveTree(staging);
    return false;
  }
  SyncFolder(staging);
  std::string marker = transaction + '\0';
  for (const std::string& name : next) marker += name + '\0';
  if (!QvWriteFileAtomic(m_pos + "/" + kMarker, marker)) {
    RemoveTree(staging);
    return false;
  }
  Apply(m_pos, transaction, next);
  return true;
}
