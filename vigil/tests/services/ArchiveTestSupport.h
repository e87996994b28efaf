// Shared pieces of the archive tests: a fixed time zone, local times as
// CDateTime and manual-clock values, and the sandbox's volume folder.
#pragma once

#include <ctime>
#include <string>

#include "base/DateTime_linux.h"
#include "base/QvClock.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace archivetest {

// TZ for the scope; a zone without daylight saving, so days are 24 hours.
class CZone : public recordtest::CScopedTimeZone {
 public:
  explicit CZone(const char* tz = "UTC-2") : CScopedTimeZone(tz) {}
};

inline int64_t WallNs(int y, int mo, int d, int h, int mi, int s) {
  return vigiltest::LocalTimeOf(y, mo, d, h, mi, s) * 1000000000LL;
}

inline std::string Volume(const vigiltest::CTestRoot& root) { return root.Path("/mnt/HD/HD_a2/VIDEODATA"); }

}  // namespace archivetest

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"

namespace archivetest {

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Stands in for the daemon's command queue (the test root's key): made for
// the test's lifetime, its "ARCHIVE" reports collected in order.
class CDaemonQueue {
 public:
  CDaemonQueue() { QvSysVQueueGet(QvIpcKey(IPC_KEY_DAEMON_OFFSET), TRUE, 0600, &m_id); }
  ~CDaemonQueue() {
    if (m_id >= 0) QvSysVQueueRemove(m_id);
  }
  // Every report so far (codes in order); other messages are dropped.
  const std::vector<int>& Reports() {
    char text[64];
    long type = 0;
    size_t got = 0;
    while (QvSysVQueueReceive(m_id, 0, text, 16, TRUE, &type, &got) == 0) {
      if (got == 16 && std::string(text) == "ARCHIVE") m_reports.push_back(static_cast<int>(type));
    }
    return m_reports;
  }
  // Waits up to ms until count reports came.
  bool WaitReports(size_t count, int ms) {
    for (int waited = 0; Reports().size() < count; waited += 20) {
      if (waited >= ms) return false;
      SleepMs(20);
    }
    return true;
  }

 private:
  int m_id = -1;
  std::vector<int> m_reports;
};

// Sends a command to the archive process's queue (type 1, 32 bytes).
inline bool SendArchiveCommand(const char* word) {
  int id = -1;
  if (QvSysVQueueGet(QvIpcKey(IPC_KEY_ARCHIVE_OFFSET), FALSE, 0, &id) != 0) return false;
  char text[32] = {};
  snprintf(text, sizeof(text), "%s", word);
  return QvSysVQueueSend(id, 1, text, sizeof(text), TRUE) == 0;
}

// "autoarchive.ini": archiving on, executed at exec (hh:mm), window
// start-end, the cameras (0-based), the server at port with the peer's
// account.
inline std::string ArchiveIni(const char* exec, const char* start, const char* end, const std::vector<int>& cams,
                              int port, const char* user, const char* password, const char* remote = "/backup") {
  auto hm = [](const char* t, const char* key) {
    return std::string("AutoArchive") + key + "Hour=" + std::to_string(atoi(t)) + "\nAutoArchive" + key +
           "Minute=" + std::to_string(atoi(t + 3)) + "\n";
  };
  std::string ini = "[AutoArchive]\nVersion=1\nEnableAutoArchive=1\n" + hm(exec, "Time") + hm(start, "StartTime") +
                    hm(end, "EndTime");
  for (int c : cams) ini += "Camera0" + std::to_string(c + 1) + "=1\n";
  ini += "[ArchiveServer]\nServerCount=1\n[ArchiveServer00]\nHostIP=127.0.0.1\nUsername=" + std::string(user) +
         "\nPassword=" + password + "\nRemoteFolder=" + remote + "\nServerType=FTP\nPort=" + std::to_string(port) +
         "\n";
  return ini;
}

}  // namespace archivetest
