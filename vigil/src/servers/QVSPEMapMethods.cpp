// The live server's e-map methods: the one e-map every viewer shares lives
// in the e-map folder on the recording disk. Names come from viewers, so
// each must be a plain name of that folder before a path is formed, and no
// file of the folder is opened through a symbolic link: whoever can place
// one on the volume must not reach files outside it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "base/SafeFile_linux.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "base/fsusage.h"
#include "base/utils.h"
#include "base/utils_files.h"
#include "core/UserAccount.h"
#include "servers/QVSPServer.h"
#include "services/EmapUpkeep.h"

namespace {

constexpr const char* kWord = "QVSP/1.0";
constexpr const char* kIniName = "EMap.ini";
// Paths are formed in 256-byte buffers by the other users of the folder.
constexpr size_t kPathMax = 255;
// An e-map file is a picture or the description; far larger uploads are
// refused before they are read.
constexpr int kUploadMax = 16 * 1024 * 1024;
constexpr size_t kChunk = 64 * 1024;

struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};
typedef std::unique_ptr<char, FreeDeleter> CPath;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
typedef std::unique_ptr<FILE, FileCloser> CFile;

// "<folder>/<name>" when name is a plain name of the folder and the path,
// with ".bak" appended, stays within the path buffers.
bool EMapPath(const char* folder, const QvString& name, std::string& path) {
  if (name == "." || !IsPlainFileName(name.c_str())) return false;
  path = std::string(folder) + "/" + name;
  return path.size() + strlen(".bak") <= kPathMax;
}

// Sends the file's next n bytes; a short read ends the reply after the bytes
// read (the viewer then sees the connection close), so nothing unread is
// ever sent.
void SendFileBytes(CSocketHelper& sock, FILE* f, long long n) {
  std::vector<char> buffer(kChunk);
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<long long>(n, static_cast<long long>(kChunk)));
    const size_t got = fread(buffer.data(), 1, want, f);
    if (got > 0) sock.Send(buffer.data(), static_cast<int>(got));
    if (got < want) {
      QV_ASSERT_FAILF("e-map file read short by %lld bytes", n - static_cast<long long>(got));
      return;
    }
    n -= static_cast<long long>(got);
  }
}

// The free bytes of the file system holding path; -1 when unknown.
long long FreeBytes(const char* path) {
  fs_usage u;
  if (get_fs_usage(path, &u) != 0) return -1;
  return static_cast<long long>(u.fsu_bavail) * u.fsu_blocksize;
}

// The upload's body, read in chunks straight into a fresh file at path;
// nothing is allocated from the declared length. Throws as the socket's
// reads do (the caller's whole-request deadline bounds them); false when
// the file cannot be made or written.
bool ReceiveInto(CSocketHelper& sock, const std::string& path, int length) {
  CFile f(QvCreateWriteNoFollow(path.c_str()));
  if (!f) return false;
  std::vector<char> buffer(kChunk);
  bool wrote = true;
  while (length > 0) {
    const int n = std::min(length, static_cast<int>(kChunk));
    sock.Recv(buffer.data(), n);
    // The rest is still read, so the reply ends the request cleanly.
    wrote = wrote && fwrite(buffer.data(), 1, static_cast<size_t>(n), f.get()) == static_cast<size_t>(n);
    length -= n;
  }
  wrote = fflush(f.get()) == 0 && wrote;
  return fclose(f.release()) == 0 && wrote;
}

void RaiseVersion() {
  CPath ini(GetEmapIniLocationFromHardDisk(kIniName, INI_PERM_RW));
  if (!ini) return;
  CIniFile file(ini.get(), INI_MODE_RW, INI_LINK_REFUSE);
  if (!file.IsOpened()) return;
  const int version = file.GetIntValue("EMapVersion", "EMap", 0);
  file.SetValue("EMapVersion", version + 1, "EMap");
  file.FlushToFile();
}

}  // namespace

void CQVSPResponder::QVSPGetEMapVersion() {
  CUserAccount account;
  if (!CheckViewer(kWord, kWord, &account)) return;
  CPath ini(GetEmapIniLocationFromHardDisk(kIniName, INI_PERM_RW));
  if (!ini) {
    QV_ASSERT_FAILF("no e-map folder for EMap.ini");
    ReturnError(500, kWord);
    return;
  }
  // Opened as a writer for its lock: an upload cannot rewrite the file
  // while its version is read.
  CIniFile file(ini.get(), INI_MODE_RW, INI_LINK_REFUSE);
  const int version = file.IsOpened() ? file.GetIntValue("EMapVersion", "EMap", 1) : 1;
  QvString reply;
  reply.Format("QVSP/1.0 200 OK\r\nCSeq: %d\r\nEMap-Version: %d\r\n\r\n", m_nSeq, version);
  SendStr(reply);
}

void CQVSPResponder::QVSPGetEMapFile() {
  CUserAccount account;
  if (!CheckViewer(kWord, kWord, &account)) return;
  QvString name;
  GetOptionAsStringLine(m_RequestHeader, "EMap-FileName:", name);
  const size_t semicolon = name.find(';');
  if (semicolon != std::string::npos) name.erase(semicolon);
  CPath folder(GetEmapLocationInHardDisk());
  if (!folder) {
    QV_ASSERT_FAILF("no e-map folder");
    ReturnError(500, kWord);
    return;
  }
  std::string path;
  if (!EMapPath(folder.get(), name, path)) {
    ReturnError(500, kWord);
    return;
  }
  CFile f(QvOpenReadNoFollow(path.c_str()));
  if (!f) {
    ReturnError(500, kWord);
    return;
  }
  if (fseek(f.get(), 0, SEEK_END) != 0) {
    ReturnError(500, kWord);
    QV_ASSERT_FAILF("e-map file %s not readable", name.c_str());
    return;
  }
  const long size = ftell(f.get());
  rewind(f.get());
  if (size < 0 || size > 0xFFFFFFFFL) {
    ReturnError(500, kWord);
    return;
  }
  QvString reply;
  reply.Format("QVSP/1.0 200 OK\r\nCSeq: %d\r\nContent-Length: %u\r\n\r\n", m_nSeq, static_cast<unsigned>(size));
  SendStr(reply);
  SendFileBytes(*this, f.get(), size);
}

void CQVSPResponder::QVSPSetEMapFile() {
  CUserAccount account;
  if (!CheckViewer(kWord, kWord, &account)) return;
  if (!account.HasPrivilege(CUserAccount::PRIVILEGEOLD_EDIT_EMAP)) {
    ReturnError(500, kWord);
    return;
  }
  DWORD deleteFile = 0;
  GetOptionAsDWORD(m_RequestHeader, "DeleteFile:", deleteFile);
  const bool named = strstr(m_RequestHeader.c_str(), "File-Name:") != nullptr;
  QvString name;
  GetOptionAsString(m_RequestHeader, "File-Name:", name);
  CPath folder(GetEmapLocationInHardDisk());

  if (deleteFile != 0) {
    if (!folder || !named) {
      ReturnError(500, kWord);
      QV_ASSERT_FAILF("e-map deletion without folder or name");
      return;
    }
    std::string path;
    if (!EMapPath(folder.get(), name, path) || remove(path.c_str()) != 0) {
      ReturnError(500, kWord);
      QV_ASSERT_FAILF("e-map file %s not removed", name.c_str());
      return;
    }
    SendOk(1.0f);
    return;
  }

  int length = 0;
  GetOptionAsInt(m_RequestHeader, "Content-Length:", length);
  if (length <= 0 || length > kUploadMax) {
    ReturnError(500, kWord);
    return;
  }
  if (!folder) {
    QV_ASSERT_FAILF("no e-map folder");
    ReturnError(500, kWord);
    return;
  }
  std::string path;
  if (!EMapPath(folder.get(), named ? name : QvString(kIniName), path)) {
    ReturnError(500, kWord);
    return;
  }
  const long long room = FreeBytes(folder.get());
  if (room >= 0 && room < length) {
    ReturnError(500, kWord);
    return;
  }
  // The upload lands beside the file and replaces it by a rename only once
  // it is whole: a broken upload leaves the old file, and a link standing
  // at the name is replaced, never followed.
  const std::string upload = path + ".up";
  bool received = false;
  try {
    received = ReceiveInto(*this, upload, length);
  } catch (int) {
    QvRemoveFile(upload.c_str());
    try {
      ReturnError(500, kWord);
    } catch (int) {
    }
    throw;
  }
  // The backup holds the old bytes (empty when there was no file yet).
  const std::string backup = path + ".bak";
  const bool stored =
      received && QvCopyFileNoFollow(path.c_str(), backup.c_str()) && rename(upload.c_str(), path.c_str()) == 0;
  if (!stored) {
    QvRemoveFile(upload.c_str());
    QV_ASSERT_FAILF("e-map file %s not written", name.c_str());
  }
  // The version is raised before the reply goes out: a viewer that asks for
  // it once told must see the new one.
  if (named && name == kIniName) {
    DeleteUnusedEmapFiles();
    RaiseVersion();
  }
  if (stored) SendOk(1.0f);
  else ReturnError(500, kWord);
}

void CQVSPResponder::QVSPGetTolmoEMap() {
  CUserAccount account;
  if (!CheckViewer(kWord, kWord, &account)) return;
  int size = 0;
  CPath picture(GetEMapLocation(&size));
  CFile f(picture ? QvOpenReadNoFollow(picture.get()) : nullptr);
  if (!f) {
    ReturnError(500, kWord);
    return;
  }
  QvString reply;
  reply.Format("QVSP/1.0 200 OK\r\nCSeq: %d\r\nContent-Length: %d\r\nEMap-FileName: %s\r\n\r\n", m_nSeq, size,
               "emap.jpg");
  SendStr(reply);
  SleepMs(10);
  SendFileBytes(*this, f.get(), size);
}
