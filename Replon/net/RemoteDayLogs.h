// The recorded days of one recorder in the application's server list, read
// over the playback protocol on demand and kept: the day list with each
// camera's recording operations, and per day its recorded intervals and its
// event log. The collection is the recorder's own day-log collection
// (formats/QvDayLog.h) filled from the network instead of the disk, so the
// calendar and timeline code reads both alike.
//
// Not locked: the user-interface thread uses it (each query blocks while
// its request runs).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Replon/net/QVPPClient.h"
#include "formats/EventLogBasket.h"
#include "formats/QvDayLog.h"

namespace replon {

class CQvRemoteDayLogs;

// One recorder of the application's server list.
struct ServerEntry {
  ServerEntry();
  ~ServerEntry();
  ServerEntry(const ServerEntry&) = delete;
  ServerEntry& operator=(const ServerEntry&) = delete;

  // The entry's collection, made on first use; null with remote playback
  // off. Dropping it (DropRemoteDayLogs) forces a fresh read.
  CQvRemoteDayLogs* GetRemoteDayLogs();
  void DropRemoteDayLogs();

  std::string name, address;
  DWORD port = 5160;
  std::string user, password;
  int value1 = 0;
  int cameraFlags[kDayLogSlots];
  int savePassword = 0;
  int remotePlayback = 1;
  int loggedIn = 0;
  DWORD sessionNo = 0;
  unsigned long long privilege = 0;
  std::vector<std::string> cameraNames;
  std::vector<DWORD> cameraIds;
  int serverKind = -1;
  int lastValue = -1;
  QvppClientTimings timings;

 private:
  std::unique_ptr<CQvRemoteDayLogs> m_pDayLogs;
};

class CQvRemoteDayLogs : public ::CQvDayLogs {
 public:
  explicit CQvRemoteDayLogs(ServerEntry* entry) : m_pEntry(entry) {}

  // The day list (GETCAMINFO, then GETDAYLOGS 2.0, or 1.0 when the camera
  // list cannot be had); once read, kept. The mask and backup arguments of
  // the recorder's form are not used: the server filters by the login.
  BOOL QueryDBStructure(DWORD64 mask = 0, BOOL bCalledForBackup = FALSE) override;
  // The day's event log, read once; FALSE for an index outside the list.
  BOOL QueryEventLog(int nEntry) override;
  // The day's recorded intervals, read once.
  BOOL QueryRecordLog(int nEntry, DWORD64 mask = 0) override;

  // The highest camera number (1-64) with an operation on any day.
  int CameraCount() const { return m_nChannelCount; }
  // The events of day nEntry (empty for an index outside the list).
  const std::vector<EventLogBasket>& Events(int nEntry) const;

 private:
  std::unique_ptr<CQVPPClient> MakeClient() const;
  std::string Url() const { return "qvpp://" + m_pEntry->address + "/"; }

  ServerEntry* m_pEntry;
  std::vector<std::vector<EventLogBasket>> m_vEvents;  // per day of m_vDayLog
};

}  // namespace replon
