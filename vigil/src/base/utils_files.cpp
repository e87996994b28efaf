// Settings locations, the backup flag and small-file operations.
#include "base/utils_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SafeFile_linux.h"

namespace {

// Slots of the lens settings: one per camera channel.
constexpr int kCameraSlots = 9;
constexpr size_t kTempNameLimit = 1024;

// Opens and closes name as the mode asks; a created file gets mode 0600.
// With noFollow a link at name fails the probe (nothing is created through
// it) and so does anything but a regular file.
bool Probe(const std::string& name, INI_PERM mode, bool noFollow) {
  const int links = noFollow ? O_NOFOLLOW | O_NONBLOCK : 0;
  int fd = mode == INI_PERM_RW ? open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | links, 0600)
                               : open(name.c_str(), O_RDONLY | O_CLOEXEC | links);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = !noFollow || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
  close(fd);
  return ok;
}

char* ProbedCopy(const std::string& name, INI_PERM mode, bool noFollow = false) {
  return Probe(name, mode, noFollow) ? strdup(name.c_str()) : nullptr;
}

// The disk folder rule: folder when it lies on another device than the root,
// creating it when missing and the current folder is on another device.
char* DiskFolder(const char* folder) {
  struct stat root, st;
  if (stat(QvSystemFsPath().c_str(), &root) != 0) return nullptr;
  if (stat(folder, &st) != 0) {
    struct stat here;
    if (stat("./", &here) != 0 || here.st_dev == root.st_dev) return nullptr;
    if (mkdir(folder, 0777) != 0 && errno != EEXIST) return nullptr;
    if (stat(folder, &st) != 0) return nullptr;
  }
  if (st.st_dev == root.st_dev) return nullptr;
  return strdup(folder);
}

}  // namespace

bool IsPlainFileName(const char* s) {
  if (s == nullptr || *s == '\0' || strchr(s, '/') != nullptr || strstr(s, "..") != nullptr) return false;
  for (const char* p = s; *p; p++) {
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  }
  return true;
}

char* GetIniLocation(const char* iniName, INI_PERM mode) {
  return ProbedCopy(QvRootPath(PATH_SETTINGS_DIR) + "/" + iniName, mode);
}

char* GetTempLocation(const char* iniName, INI_PERM mode) {
  if (iniName == nullptr) return nullptr;
  std::string name = QvRootPath(PATH_TMP_DIR) + "/" + iniName;
  if (name.size() + 1 > kTempNameLimit) return nullptr;
  return ProbedCopy(name, mode);
}

char* GetEmapLocationInHardDisk() { return DiskFolder(EMAP_DISK_DIR); }

char* GetEmapIniLocationFromHardDisk(const char* iniName, INI_PERM mode) {
  if (!IsPlainFileName(iniName)) return nullptr;
  char* folder = GetEmapLocationInHardDisk();
  if (folder == nullptr) return nullptr;
  std::string name = std::string(folder) + "/" + iniName;
  free(folder);
  // Others may place links on the recording volume.
  return ProbedCopy(name, mode, true);
}

char* GetPosLocationInHardDisk() { return DiskFolder(POS_DISK_DIR); }

char* GetPosIniLocationFromHardDisk(const char* iniName, INI_PERM mode) {
  if (!IsPlainFileName(iniName)) return nullptr;
  if (strcmp(iniName, "Default.ini") == 0) return GetIniLocation(iniName, mode);
  char* folder = GetPosLocationInHardDisk();
  if (folder == nullptr) return nullptr;
  std::string name = std::string(folder) + "/" + iniName;
  free(folder);
  return ProbedCopy(name, mode);
}

char* GetEMapLocation(int* mapSize) {
  for (int i = 0; i < EMAP_COUNT; i++) {
    for (int j = 0; j < EMAP_FILENAME_COUNT; j++) {
      std::string name = QvRootPath(EMAP_PATH[i]) + "/" + EMAP_FILENAME[j];
      struct stat st;
      if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) continue;
      if (mapSize) *mapSize = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(st.st_size);
      return strdup(name.c_str());
    }
  }
  return nullptr;
}

BOOL GetImmerVisionCameraPosition(char (*sIMVCameraPosition)[16]) {
  if (sIMVCameraPosition == nullptr) return FALSE;
  char* path = GetIniLocation(LENS_SETTING_INI, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  for (int i = 0; i < kCameraSlots; i++) {
    char section[16];
    snprintf(section, sizeof(section), "Camera%02d", i + 1);
    std::string position = "Disable";
    if (ini.GetIntValue("Enable", section, 0) == 1) position = ini.GetValue("CameraPosition", section);
    snprintf(sIMVCameraPosition[i], sizeof(sIMVCameraPosition[i]), "%s", position.c_str());
  }
  return TRUE;
}

BOOL NotifyBackupConfToFlash(const char* /*filename*/) {
  // A flag in the world-writable "/tmp": a link planted under its name is
  // not followed (root would create or touch whatever it names).
  return QvAppendFileNoFollow(QvRootPath(PATH_BACKUP_CONF_FLAG).c_str(), std::string());
}

BOOL CopyFile(const char* dstFile, const char* srcFile, BOOL bOverwrite) {
  (void)bOverwrite;  // the destination is replaced either way
  if (dstFile == nullptr || srcFile == nullptr) return FALSE;
  // The source opens first: a copy that cannot start never empties the
  // destination.
  int in = open(srcFile, O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  struct stat srcSt, dstSt;
  if (fstat(in, &srcSt) != 0 || S_ISDIR(srcSt.st_mode)) {
    close(in);
    return FALSE;
  }
  if (stat(dstFile, &dstSt) == 0 && dstSt.st_dev == srcSt.st_dev && dstSt.st_ino == srcSt.st_ino) {
    close(in);
    return TRUE;  // emptying the destination would empty the source
  }
  int out = open(dstFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, srcSt.st_mode & 0777);
  if (out < 0) {
    close(in);
    return FALSE;
  }
  bool ok = true;
  char buffer[16384];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!QvWriteAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  close(in);
  if (close(out) != 0) ok = false;
  return ok ? TRUE : FALSE;
}

BOOL backupFile(const char* fileName, const char* backName) {
  if (fileName == nullptr || *fileName == '\0') return FALSE;
  int probe = open(fileName, O_RDONLY | O_CLOEXEC);
  if (probe < 0) return FALSE;
  close(probe);
  std::string target = backName ? std::string(backName) : std::string(fileName) + ".bak";
  return CopyFile(target.c_str(), fileName, TRUE);
}

BOOL removeFileContent(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return FALSE;
  int probe = open(fileName, O_RDONLY | O_CLOEXEC);
  if (probe < 0) return FALSE;
  close(probe);
  int fd = open(fileName, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return FALSE;
  close(fd);
  return TRUE;
}

BOOL readFileAsQvStrings(const char* filename, QvStrings** pNSs, BOOL r) {
  if (filename == nullptr || pNSs == nullptr) return FALSE;
  FILE* fp = fopen(filename, "re");
  if (fp == nullptr) return FALSE;
  if (*pNSs == nullptr) *pNSs = new QvStrings;
  QvStrings& lines = **pNSs;
  lines.clear();
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t got;
  while ((got = getline(&buf, &cap, fp)) >= 0) {
    std::string line(buf, static_cast<size_t>(got));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (r == 1 && !line.empty() && line.back() == '\r') line.pop_back();
    if (r == 0) line += '\n';
    lines.push_back(QvString(line));
  }
  free(buf);
  fclose(fp);
  return TRUE;
}

BOOL readFileAsQvStrings(FILE* fp, QvStrings** pNSs, BOOL r) {
  if (fp == nullptr || pNSs == nullptr) return FALSE;
  if (*pNSs == nullptr) *pNSs = new QvStrings;
  QvStrings& lines = **pNSs;
  lines.clear();
  QvString line;
  bool sawCr = false;
  int c;
  while ((c = fgetc(fp)) != EOF) {
    if (c == '\r') {
      sawCr = true;
      continue;
    }
    if (c == '\n') {
      if (r != 1) line += sawCr ? "\r\n" : "\n";
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
    sawCr = false;
  }
  return TRUE;
}
