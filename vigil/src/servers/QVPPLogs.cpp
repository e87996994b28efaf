// EVENTLOG and ADDSYSTEMLOG: the event log read back for a client, and the
// exports and backups a client notes in the system log.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/MemStream.h"
#include "base/QvAssert.h"
#include "core/QvEventLogQuery.h"
#include "servers/QVPPResponder.h"

namespace {

// Camera ids from this value on mean "any camera".
constexpr DWORD kAnyCameraId = 50000;
// The shortest header line of one log text ("LogInfo0000:" and its line
// end): a 2,048-byte header holds no more lines than this bound.
constexpr int kMaxLogLines = 2048 / 14;

void ReplaceControls(QvString& text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
}

}  // namespace

BOOL CQVPPResponder::QueryEventLog(DWORD64 mask, long* pEventNumber, DWORD* pCameraID, CDateTime* pStartTime,
                                   CDateTime* pEndTime) {
  m_vEventLog.clear();
  if (!pStartTime || !pEndTime) return TRUE;
  CQvEventLogQuery query;
  int count = 0;
  LONG number = pEventNumber ? *pEventNumber : 0;
  query.Query(pEventNumber ? &number : nullptr, pCameraID, pStartTime, pEndTime, count);
  for (int i = 0; i < query.GetResultCount(); ++i) {
    EventLogBasket b;
    if (!query.GetResult(i, b)) continue;
    if (b.channelIndex < 0 || b.channelIndex >= 64 || !((mask >> b.channelIndex) & 1)) continue;
    m_vEventLog.push_back(b);
  }
  return TRUE;
}

void CQVPPResponder::QVPPEventLog() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  const char* header = m_RequestHeader.c_str();
  float version = 1.0f;
  GetOptionAsFloat(header, "QVPP-Version:", version);
  int eventNumber = 0;
  GetOptionAsInt(header, "Event-Number:", eventNumber);
  DWORD channel = 0, cameraId = 0;
  GetOptionAsDWORD(header, "Channel-Index:", channel);
  GetOptionAsDWORD(header, "Camera-ID:", cameraId);
  CDateTime start, end;
  const bool hasStart = ReadQvppBound(m_RequestHeader, "Start-Date-Time:", start);
  const bool hasEnd = ReadQvppBound(m_RequestHeader, "End-Date-Time:", end);
  long number = eventNumber;
  QueryEventLog(PlaybackMask(), eventNumber == -1 ? nullptr : &number, cameraId >= kAnyCameraId ? nullptr : &cameraId,
                hasStart ? &start : nullptr, hasEnd ? &end : nullptr);

  QvString head;
  head.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\nLog-Count: %d\r\nQVPP-Version: 2.0\r\n\r\n", m_nSeq,
              static_cast<int>(m_vEventLog.size()));
  CMemOutStream body(1024);
  if (version >= 2.0f) {
    QvString entry;
    for (const EventLogBasket& b : m_vEventLog) {
      entry.Format(
          "EventLog-LogTime: %d/%d/%d;%d:%d:%d\r\nEventLog-EventNumber: %d\r\nEventLog-ChannelIndex: %d\r\n"
          "EventLog-CameraId: %d\r\nEventLog-Description: %s\r\n\r\n",
          b.logTime.GetYear(), b.logTime.GetMonth(), b.logTime.GetDay(), b.logTime.GetHour(), b.logTime.GetMinute(),
          b.logTime.GetSecond(), static_cast<int>(b.eventNumber), static_cast<int>(b.channelIndex),
          static_cast<int>(b.cameraId), b.description.c_str());
      body.Put(entry.data(), static_cast<int>(entry.size()));
    }
  } else {
    for (const EventLogBasket& b : m_vEventLog) {
      body.Put(b.logTime);
      body.Put(static_cast<int32_t>(b.eventNumber));
      body.Put(static_cast<int32_t>(b.channelIndex));
      body.Put(static_cast<int32_t>(b.description.size()));
      body.Put(b.description.data(), static_cast<int>(b.description.size()));
    }
  }
  SendReply(head, body.GetMemPtr(), static_cast<int>(body.GetMemSize()));
  m_pServer->AccumulateSendSize(m_UserSession.sessionNo, static_cast<int>(head.size() + body.GetMemSize()));
}

void CQVPPResponder::QVPPAddSystemLog() {
  if (!CheckSession()) return;
  const char* header = m_RequestHeader.c_str();
  int type = 0, count = 0;
  GetOptionAsInt(header, "LogType:", type);
  GetOptionAsInt(header, "LogCount:", count);
  if (count > kMaxLogLines) count = kMaxLogLines;
  BOOL result = FALSE;
  for (int i = 0; i < count; ++i) {
    char key[24];
    snprintf(key, sizeof(key), "LogInfo%04d:", i);
    QvString text;
    GetOptionAsStringLine(header, key, text);
    ReplaceControls(text);
    if (text.empty()) {
      QV_ASSERT_FAILF("system log line %d of a session is empty", i);
      continue;
    }
    const QVPP_SYSTEMLOG_TYPE kind = static_cast<QVPP_SYSTEMLOG_TYPE>(type);
    if (type == QVPP_SYSTEMLOG_EXPORT_VIDEO_START || type == QVPP_SYSTEMLOG_BACKUP_START) {
      CQvAutoLock lock(&m_pServer->ClientLock());
      result = m_pServer->StartRecordSystemLog(kind, m_UserSession.sessionNo, text);
    } else if (type == QVPP_SYSTEMLOG_EXPORT_VIDEO_END || type == QVPP_SYSTEMLOG_BACKUP_END) {
      CQvAutoLock lock(&m_pServer->ClientLock());
      result = m_pServer->EndRecordSystemLog(kind, m_UserSession.sessionNo, text);
    } else {
      QV_ASSERT_FAILF("system log type %d", type);
    }
  }
  QvString reply;
  reply.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\nbSuccess: %d\r\n\r\n", m_nSeq, result ? 1 : 0);
  SendStr(reply);
}

void FilterBackupLog(QvString& sBackupInfo) {
  // Fields at commas outside brackets.
  std::vector<size_t> starts{0};
  int depth = 0;
  for (size_t i = 0; i < sBackupInfo.size(); ++i) {
    const char c = sBackupInfo[i];
    if (c == '[') ++depth;
    if (c == ']' && depth > 0) --depth;
    if (c == ',' && depth == 0) starts.push_back(i + 1);
  }
  auto fieldEnd = [&](size_t k) { return k + 1 < starts.size() ? starts[k + 1] - 1 : sBackupInfo.size(); };
  auto bracketed = [&](size_t k) {
    const size_t b = starts[k], e = fieldEnd(k);
    return e > b + 1 && sBackupInfo[b] == '[' && sBackupInfo[e - 1] == ']';
  };
  if (sBackupInfo.empty()) return;
  if (starts.size() < 7 || !bracketed(4) || !bracketed(5)) {
    QV_ASSERT_FAILF("backup text of another shape: %s", sBackupInfo.c_str());
    return;
  }
  const size_t open = starts[4], close = fieldEnd(4) - 1;
  const int cameras = NUM_OF_IPCAM.load();
  size_t p = open + 1;
  bool first = true;
  while (p < close) {
    const size_t comma = sBackupInfo.find(',', p);
    const size_t itemEnd = comma == std::string::npos || comma > close ? close : comma;
    const int number = atoi(sBackupInfo.substr(p, itemEnd - p).c_str());
    if (number > cameras && !first) {
      sBackupInfo.erase(p - 1, close - (p - 1));
      return;
    }
    first = false;
    p = itemEnd + 1;
  }
}
