#include "Replon/net/RemoteDayLogs.h"

namespace replon {

ServerEntry::ServerEntry() {
  for (int& f : cameraFlags) f = 1;
}

ServerEntry::~ServerEntry() = default;

CQvRemoteDayLogs* ServerEntry::GetRemoteDayLogs() {
  if (!m_pDayLogs && remotePlayback) m_pDayLogs.reset(new CQvRemoteDayLogs(this));
  return m_pDayLogs.get();
}

void ServerEntry::DropRemoteDayLogs() { m_pDayLogs.reset(); }

std::unique_ptr<CQVPPClient> CQvRemoteDayLogs::MakeClient() const {
  std::unique_ptr<CQVPPClient> client(new CQVPPClient);
  client->SetPort(static_cast<int>(m_pEntry->port));
  client->SetServerKind(m_pEntry->serverKind);
  client->SetTimings(m_pEntry->timings);
  return client;
}

BOOL CQvRemoteDayLogs::QueryDBStructure(DWORD64, BOOL) {
  if (m_bStructInit) return TRUE;
  m_vDayLog.clear();
  m_vEvents.clear();
  std::unique_ptr<CQVPPClient> client = MakeClient();
  const bool v2 = client->GetCamInfo(Url(), m_pEntry->sessionNo, m_pEntry->cameraNames, m_pEntry->cameraIds);
  const bool read = v2 ? client->GetDayLogs2(Url(), m_pEntry->sessionNo, m_vDayLog)
                       : client->GetDayLogs(Url(), m_pEntry->sessionNo, m_vDayLog);
  m_vEvents.resize(m_vDayLog.size());
  if (!read) return FALSE;
  for (const DayLogEntry& day : m_vDayLog) {
    for (int k = 1; k <= kDayLogSlots; ++k) {
      if (!day.m_SysLog[k - 1].empty() && m_nChannelCount < k) m_nChannelCount = k;
    }
  }
  // Counted first, so that a first read closes today's running recordings
  // at the present time as well.
  if (!m_vDayLog.empty()) CheckDayLog(&m_vDayLog.front());
  m_bStructInit = TRUE;
  return TRUE;
}

BOOL CQvRemoteDayLogs::QueryEventLog(int nEntry) {
  if (nEntry < 0 || nEntry >= static_cast<int>(m_vDayLog.size())) return FALSE;
  DayLogEntry& day = m_vDayLog[static_cast<size_t>(nEntry)];
  if (day.m_bEvtInit) return TRUE;
  m_vEvents.resize(m_vDayLog.size());
  std::unique_ptr<CQVPPClient> client = MakeClient();
  int textForm = 0;
  const CDateTime end = day.m_Date + CDateTimeSpan(1, 0, 0, 0);
  day.m_bEvtInit = client->EventLog(Url(), m_pEntry->sessionNo, nullptr, nullptr, day.m_Date, end,
                                    m_vEvents[static_cast<size_t>(nEntry)], nullptr, textForm)
                       ? TRUE
                       : FALSE;
  return day.m_bEvtInit;
}

BOOL CQvRemoteDayLogs::QueryRecordLog(int nEntry, DWORD64) {
  if (nEntry < 0 || nEntry >= static_cast<int>(m_vDayLog.size())) return FALSE;
  DayLogEntry& day = m_vDayLog[static_cast<size_t>(nEntry)];
  if (day.m_bRecInit) return TRUE;
  std::unique_ptr<CQVPPClient> client = MakeClient();
  day.m_bRecInit = client->GetRecLog(Url(), m_pEntry->sessionNo, day) ? TRUE : FALSE;
  return day.m_bRecInit;
}

const std::vector<EventLogBasket>& CQvRemoteDayLogs::Events(int nEntry) const {
  static const std::vector<EventLogBasket> kNone;
  return nEntry >= 0 && nEntry < static_cast<int>(m_vEvents.size()) ? m_vEvents[static_cast<size_t>(nEntry)] : kNone;
}

}  // namespace replon
