#include "Vistel/pos/PosTransfer.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/Base64Utils.h"
#include "clientkit/net/HeaderOptions.h"
#include "clientkit/platform/FileOpen.h"

namespace vistel {

namespace ck = clientkit;

namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxAppDataPath = 259;
constexpr char kEndOfTransmission[] = "END_OF_TRANSMISSION";
constexpr char kPosFiles[] = "Pos_Files";
constexpr char kUploadSuccess[] = "Upload Success!!";
constexpr char kCommitDone[] = "Commit All Files In Pos Folder Done!!";
constexpr char kCommitFail[] = "Commit All Files In Pos Folder Fail!!";

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// A whole regular file of the POS folder, never through a link; false when
// it cannot be read or is larger than the cap.
bool ReadLocalFile(const std::string& path, std::string& content) {
  const int fd = ck::OpenReadNoFollow(path);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= CPosSettingTransfer::kMaxFileLength;
  content.clear();
  char buf[8192];
  ssize_t n = 0;
  while (ok && (n = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return ok && n == 0;
}

bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The "Content-Length:" of a file block: decimal digits only, 1 to the cap.
bool FileLengthOf(const char* block, long long& length) {
  QvString text;
  if (!ck::GetOptionAsStringLine(block, "Content-Length:", text)) return false;
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e || e - b > 12) return false;
  long long v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  length = v;
  return v > 0 && v <= CPosSettingTransfer::kMaxFileLength;
}

// One file block's bytes into the POS folder: created or truncated, never
// through a link. A file cut short is removed again.
bool ReceiveFile(ck::CSocketHelper& sock, const std::string& path, long long length, DWORD waitMs) {
  const int fd = ck::CreateTruncNoFollow(path, 0644);
  if (fd < 0) return false;
  bool ok = true;
  try {
    char buf[16384];
    long long left = length;
    while (ok && left > 0) {
      const int want =
          left < static_cast<long long>(sizeof buf) ? static_cast<int>(left) : static_cast<int>(sizeof buf);
      int got = 0;
      sock._Recv(buf, want, got, waitMs);
      if (got <= 0) throw 0;
      ok = WriteAll(fd, buf, static_cast<size_t>(got));
      left -= got;
    }
  } catch (int) {
    ok = false;
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace

std::string MakePosAuthorization(const std::string& user, const std::string& password) {
  if (user.size() >= 32 || password.size() >= 32 || user.size() + password.size() >= 64) return std::string();
  if (user.empty() && password.empty()) return std::string();
  std::string plain = user + ":" + password;
  CBase64Utils base64;
  char* text = base64.Encode(&plain[0], static_cast<int>(plain.size()), false);
  std::string out = text != nullptr ? text : "";
  std::free(text);
  return out;
}

std::string PercentEncodePosData(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsStorablePosFileName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes || !EndsWithNoCase(name, ".ini")) return false;
  if (name.find("..") != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive prefix
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

std::string PosFolderOf(const std::string& appDataPath) { return appDataPath + "pos"; }

bool CPosSettingTransfer::CreatePosFolder() const {
  if (m_appDataPath.empty()) return false;
  const std::string folder = PosFolder();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CPosSettingTransfer::ListPosFiles() {
  m_posFiles.clear();
  if (m_appDataPath.empty() || m_appDataPath.size() > kMaxAppDataPath) return 0;
  const std::string folder = PosFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 1;  // no folder yet: no files
  while (struct dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || !EndsWithNoCase(name, ".ini")) continue;
    if (name.find("Default.ini") != std::string::npos) continue;
    struct stat st;
    if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    m_posFiles.push_back(name);
  }
  ::closedir(dir);
  return 1;
}

int CPosSettingTransfer::DeletePosFiles() {
  if (!ListPosFiles()) return 0;
  int ok = 1;
  for (const std::string& name : m_posFiles)
    if (::unlink((PosFolder() + "/" + name).c_str()) != 0) ok = 0;
  return ok;
}

bool CPosSettingTransfer::Post(ck::CSocketHelper& sock, const char* command, const std::string& body) const {
  sock.Open(m_host.c_str(), m_webPort, m_waitMs, true);
  if (sock.GetSocket() == 0) return false;
  sock.SetSendDeadline(m_waitMs);
  char head[256];
  std::snprintf(head, sizeof head,
                "POST /cgi-bin/cgi_main?cmd=%s HTTP/1.0\r\nContent-Length: %d\r\nCache-Control: no-cache\r\n\r\n",
                command, static_cast<int>(body.size()));
  try {
    sock.SendStr(head);
    sock._Send(body.data(), static_cast<int>(body.size()));
    sock.SendStr("\r\n");
  } catch (int) {
    return false;
  }
  return true;
}

int CPosSettingTransfer::DownloadPosSettings() {
  if (!DeletePosFiles()) return 0;
  if (!CreatePosFolder()) return 0;
  ck::CSocketHelper sock;
  if (!Post(sock, "pos_download_setting", "Authorization=" + PercentEncodePosData(m_authorization))) return 0;
  try {
    for (;;) {
      QvString block;
      sock.ReadUntil(block, "\r\n\r\n", m_waitMs, kMaxHeaderBlock);
      QvString type;
      ck::GetOptionAsStringLine(block.c_str(), "Content-Type:", type);
      // The value as the line holds it, blanks around it aside.
      while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
      if (type == kEndOfTransmission) return 1;
      if (type != kPosFiles) continue;
      QvString name;
      long long length = 0;
      if (!FileLengthOf(block.c_str(), length)) return 0;
      if (!ck::GetOptionAsStringLine(block.c_str(), "Content-FileName:", name) || !IsStorablePosFileName(name))
        return 0;
      if (!ReceiveFile(sock, PosFolder() + "/" + name, length, m_waitMs)) return 0;
    }
  } catch (int) {
    return 0;
  }
}

int CPosSettingTransfer::UploadPosSetting() {
  if (!ListPosFiles()) return 0;
  for (const std::string& name : m_posFiles) {
    std::string content;
    if (!ReadLocalFile(PosFolder() + "/" + name, content)) continue;
    std::string body = "Pos_File_Name=" + name + "&Pos_File_Length=" + std::to_string(content.size()) +
                       "&Pos_File_Data=" + PercentEncodePosData(content) +
                       "&Authorization=" + PercentEncodePosData(m_authorization) +
                       "&TransactionID=" + std::to_string(m_transactionId);
    ck::CSocketHelper sock;
    if (!Post(sock, "pos_upload_setting", body)) return 0;
    QvString reply;
    try {
      sock.ReadUntilClose(reply, m_waitMs, kMaxReply);
    } catch (int) {
      return 0;
    }
    if (reply.find(kUploadSuccess) == std::string::npos) return 0;
  }
  return 1;
}

int CPosSettingTransfer::CommitPosSettings() {
  ck::CSocketHelper sock;
  const std::string body =
      "Authorization=" + PercentEncodePosData(m_authorization) + "&TransactionID=" + std::to_string(m_transactionId);
  if (!Post(sock, "pos_commit_setting", body)) return 0;
  QvString reply;
  try {
    sock.ReadUntil(reply, "\r\n\r\n", m_waitMs, kMaxHeaderBlock);
    sock.ReadUntil(reply, "</html>\n", m_waitMs, kMaxReply);
  } catch (int) {
    return 0;
  }
  if (reply.find(kCommitFail) != std::string::npos) return 0;
  return reply.find(kCommitDone) != std::string::npos ? 1 : 0;
}

}  // namespace vistel
