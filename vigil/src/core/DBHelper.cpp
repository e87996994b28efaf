#include "core/DBHelper.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/LocalSocket_linux.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvString_linux.h"
#include "base/utils.h"
#include "core/SQLiteUtil.h"

namespace {

const char kProtocol[] = "DBHELPER/1.0";
const char kReplyOk[] = "200 OK DBHELPER/1.0\r\n\r\n";
const char kReplyBad[] = "DBHELPER/1.0 400 Bad Request\r\n\r\n";
const char kReplyFailed[] = "DBHELPER/1.0 500 Internal Server Error\r\n\r\n";

constexpr DWORD kStopRequest = 1;
constexpr DWORD kWaitMs = 10000;
constexpr int kRequestMax = 4095;

const char kSelectRows[] =
    "SELECT LogTime, PosId, CameraId, CodePage, Description FROM PosRecord WHERE LogTime BETWEEN ? AND ?;";
// An empty destination has no max(Id); its first row gets 0, as every table
// of the recorder counts from 0.
const char kInsertRow[] = "INSERT INTO PosRecord VALUES(IFNULL((SELECT max(Id) FROM PosRecord)+1, 0), ?, ?, ?, ?, ?);";
constexpr int kCopiedColumns = 5;

// A whole decimal number, blanks around it allowed.
bool ParseTime(const char* text, LONGLONG& value) {
  std::string s(text);
  size_t first = s.find_first_not_of(" \t");
  size_t last = s.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  s = s.substr(first, last - first + 1);
  if (s.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  value = strtoll(s.c_str(), nullptr, 10);
  return errno == 0;
}

// Ends a failed copy: the transaction (when one is open) rolled back.
long Abandon(sqlite3* dst) {
  if (!sqlite3_get_autocommit(dst)) ExecuteSQL(dst, "ROLLBACK;", "CopyDatabase", nullptr, nullptr);
  return -1;
}

long CopyRows(sqlite3* src, sqlite3* dst, LONGLONG startTime, LONGLONG endTime) {
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* insert = nullptr;
  if (!QvPrepareSQL(src, kSelectRows, "CopyDatabase:select", &select)) return -1;
  if (!QvPrepareSQL(dst, kInsertRow, "CopyDatabase:insert", &insert)) {
    sqlite3_finalize(select);
    return -1;
  }
  int rc = SQLITE_OK;
  long copied = 0;
  bool failed =
      sqlite3_bind_int64(select, 1, startTime) != SQLITE_OK || sqlite3_bind_int64(select, 2, endTime) != SQLITE_OK;
  if (failed) QV_SQL_FAILED(src, "CopyDatabase:bind", sqlite3_errcode(src));
  // One transaction: a row that cannot be written leaves the destination as
  // it was, and the client hears of it.
  if (!failed && ExecuteSQL(dst, "BEGIN IMMEDIATE;", "CopyDatabase", nullptr, nullptr) != SQLITE_OK) failed = true;
  while (!failed && (rc = sqlite3_step(select)) == SQLITE_ROW) {
    for (int i = 0; i < kCopiedColumns && !failed; ++i) {
      // The value goes over with its own type; a NULL stays NULL.
      if (sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i)) != SQLITE_OK) {
        QV_SQL_FAILED(dst, "CopyDatabase:bind", sqlite3_errcode(dst));
        failed = true;
      }
    }
    if (failed) break;
    int step = sqlite3_step(insert);
    if (step != SQLITE_DONE) {
      QV_SQL_FAILED(dst, "CopyDatabase:step", step);
      failed = true;
      break;
    }
    ++copied;
    sqlite3_clear_bindings(insert);
    sqlite3_reset(insert);
  }
  if (!failed && rc != SQLITE_DONE) {
    QV_SQL_FAILED(src, "CopyDatabase:read", rc);
    failed = true;
  }
  sqlite3_finalize(select);
  sqlite3_finalize(insert);
  if (failed) return Abandon(dst);
  if (ExecuteSQL(dst, "COMMIT;", "CopyDatabase", nullptr, nullptr) != SQLITE_OK) return Abandon(dst);
  return copied;
}

}  // namespace

UnixSocketService::UnixSocketService(const char* unix_sock_path) : m_theSock(-1), m_wakeFd(-1) {
  size_t len = unix_sock_path != nullptr ? strnlen(unix_sock_path, sizeof(m_theSockPath) - 1) : 0;
  if (len > 0) memcpy(m_theSockPath, unix_sock_path, len);
  m_theSockPath[len] = '\0';
}

UnixSocketService::~UnixSocketService() { UnixSocketService::Stop(); }

BOOL UnixSocketService::Start() {
  if (m_theSock >= 0) return TRUE;
  m_theSock = startService(m_theSockPath);
  if (m_theSock < 0) return FALSE;
  m_wakeFd = LocalWakeCreate();
  if (m_wakeFd < 0 || !Create()) {
    closeSocket(m_theSock);
    m_theSock = -1;
    LocalWakeClose(m_wakeFd);
    m_wakeFd = -1;
    return FALSE;
  }
  return TRUE;
}

void UnixSocketService::Stop() {
  if (ThreadExists()) {
    // The worker may sit in a 10-second wait; the wake-up ends it so the
    // request is seen at once.
    LocalWakeSignal(m_wakeFd);
    CallWorker(kStopRequest);
    Close(10000, FALSE);
  }
  closeSocket(m_theSock);
  m_theSock = -1;
  LocalWakeClose(m_wakeFd);
  m_wakeFd = -1;
}

BOOL UnixSocketService::GetSockPath(char* buf, int bufLen) {
  if (buf == nullptr || bufLen <= 0 || strlen(m_theSockPath) >= static_cast<size_t>(bufLen)) return FALSE;
  strcpy(buf, m_theSockPath);
  return TRUE;
}

bool UnixSocketService::StopRequested() {
  DWORD request = 0;
  if (!CheckRequest(&request) || request != kStopRequest) return false;
  Reply(0);
  return true;
}

DWORD UnixSocketService::IdleUntilStopped() {
  while (!StopRequested()) SleepMs(2);
  return 0;
}

DWORD UnixSocketService::ThreadProc() {
  for (;;) {
    if (StopRequested()) return 0;
    if (LocalSocketException(m_theSock) != 0) {
      QV_ASSERT_FAILF("listening socket %s failed", m_theSockPath);
      return IdleUntilStopped();
    }
    switch (LocalSocketWait(m_theSock, m_wakeFd, kWaitMs)) {
      case LOCAL_WAIT_ERROR: return IdleUntilStopped();
      case LOCAL_WAIT_TIMEOUT: continue;
      case LOCAL_WAIT_WOKEN:
        SleepMs(1);  // the stop request follows the wake-up at once
        continue;
      case LOCAL_WAIT_NOT_READY: SleepMs(5); continue;
      case LOCAL_WAIT_READY: break;
    }
    int conn = LocalSocketAccept(m_theSock);
    if (conn < 0) continue;
    bool goOn = ServeConnection(conn);
    closeSocket(conn);
    if (!goOn) return 0;
  }
}

bool UnixSocketService::ServeConnection(int conn) {
  char request[kRequestMax + 1];
  int len = 0;
  request[0] = '\0';
  for (;;) {
    if (StopRequested()) return false;
    int exception = LocalSocketException(conn);
    if (exception != 0) {
      if (exception < 0) QV_ASSERT_FAILF("connection test failed");
      return true;
    }
    LocalWaitResult wait = LocalSocketWait(conn, m_wakeFd, kWaitMs);
    if (wait == LOCAL_WAIT_ERROR) return true;
    if (wait == LOCAL_WAIT_WOKEN) SleepMs(1);
    if (wait != LOCAL_WAIT_READY) continue;

    int n = LocalSocketRecv(conn, request + len, kRequestMax - len);
    if (n > 0) {
      len += n;
      request[len] = '\0';
      if (len >= kRequestMax) QV_ASSERT_FAILF("request over %d bytes", kRequestMax);
      if (len < kRequestMax && strstr(request, "\r\n\r\n") == nullptr) continue;
    }
    HandleRequest(conn, request, len);
    return true;
  }
}

void UnixSocketService::HandleRequest(int sock, char* request, int requestLen) {
  if (sock < 0 || request == nullptr || requestLen <= 0) return;
  std::string text(request, strnlen(request, static_cast<size_t>(requestLen)));
  const char* reply = kReplyBad;

  size_t method = text.find_first_not_of(" \t");
  size_t methodEnd = method == std::string::npos ? method : text.find_first_of(" \t\r\n", method);
  size_t lineEnd = methodEnd == std::string::npos ? methodEnd : text.find("\r\n", methodEnd);
  size_t header = lineEnd == std::string::npos ? lineEnd : lineEnd + 2;
  bool wellFormed = text.find(kProtocol) != std::string::npos && header != std::string::npos && header < text.size() &&
                    text.compare(header, 2, "\r\n") != 0;
  if (wellFormed) {
    if (text.compare(method, methodEnd - method, "COPYDATABASE") != 0) {
      QV_ASSERT_FAILF("unknown DBHELPER method %s",
                      text.substr(method, std::min<size_t>(methodEnd - method, 64)).c_str());
      return;
    }
    const char* headers = text.c_str() + header;
    char* workspace = GetOptionAsString(headers, "Workspace");
    char* startText = GetOptionAsString(headers, "Start-Time");
    char* endText = GetOptionAsString(headers, "End-Time");
    if (workspace != nullptr && startText != nullptr && endText != nullptr) {
      LONGLONG startTime = 0;
      LONGLONG endTime = 0;
      if (!ParseTime(startText, startTime) || !ParseTime(endText, endTime)) {
        QV_ASSERT_FAILF("COPYDATABASE time is not a number");
      } else if (QvString folder; !IsAcceptedWorkspace(workspace, &folder)) {
        QV_ASSERT_FAILF("COPYDATABASE workspace refused: %.256s", workspace);
      } else {
        // The resolved folder is used, not the text that was checked.
        reply = CopyDatabase(folder.c_str(), startTime, endTime) >= 0 ? kReplyOk : kReplyFailed;
      }
    }
    free(workspace);
    free(startText);
    free(endText);
  }
  LocalSocketSendAll(sock, reply, static_cast<int>(strlen(reply)));
}

bool UnixSocketService::IsAcceptedWorkspace(const char* folder, QvString* resolved) {
  namespace fs = std::filesystem;
  if (folder == nullptr || *folder == '\0') return false;
  std::error_code ec;
  fs::path volume = fs::canonical(QvRootPath(VIDEODATA_PATH[0]), ec);
  if (ec) return false;
  fs::path workspace = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(workspace, ec)) return false;
  auto diverge = std::mismatch(volume.begin(), volume.end(), workspace.begin(), workspace.end());
  if (diverge.first != volume.end()) return false;
  if (resolved != nullptr) *resolved = workspace.string();
  return true;
}

long UnixSocketService::CopyDatabase(const char* workspace, LONGLONG startTime, LONGLONG endTime) {
  if (workspace == nullptr) return -1;
  QvString dstName;
  dstName.Format("%s/PosRecord.db", workspace);
  QvString srcName;
  srcName.Format("%s/PosRecord.db.%d", workspace, 0);

  sqlite3* dst = nullptr;
  if (QvOpenDatabase(dstName.c_str(), SQLITE_OPEN_WRITER_FLAGS, &dst, "CopyDatabase:destination") != SQLITE_OK) {
    return -1;
  }
  std::error_code ec;
  if (!std::filesystem::exists(srcName.c_str(), ec)) {
    sqlite3_close(dst);
    return 0;
  }
  sqlite3* src = nullptr;
  if (QvOpenDatabase(srcName.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &src, "CopyDatabase:source") !=
      SQLITE_OK) {
    sqlite3_close(dst);
    return -1;
  }
  long copied = CopyRows(src, dst, startTime, endTime);
  sqlite3_close(src);
  sqlite3_close(dst);
  return copied;
}

int startService(const char* unix_sock_path) { return LocalSocketListen(unix_sock_path, 1); }

void closeSocket(int sock) { LocalSocketClose(sock); }

char* GetOptionAsString(const char* str, const char* tag) {
  if (str == nullptr || tag == nullptr || *tag == '\0') return nullptr;
  size_t tagLen = strlen(tag);
  for (const char* found = strstr(str, tag); found != nullptr; found = strstr(found + tagLen, tag)) {
    const char* p = found + tagLen;
    if (*p == '\0') return nullptr;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ':') continue;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return nullptr;
    size_t len = strcspn(p, "\r\n");
    char* value = static_cast<char*>(malloc(len + 1));
    if (value == nullptr) return nullptr;
    memcpy(value, p, len);
    value[len] = '\0';
    return value;
  }
  return nullptr;
}
