#include "services/BackupInfo.h"

#include <algorithm>

#include "base/QvAssert.h"
#include "core/QvEventLog.h"
#include "core/QvEventLogQuery.h"

namespace {

constexpr int kBatchRows = 1000;

}  // namespace

void CBackupInfo::SerializeTo(CMemOutStream& out) const {
  out.Put(static_cast<unsigned int>(m_uTotalSize));
  out.Put(static_cast<unsigned int>(m_vFileList.size()));
  for (const QvString& name : m_vFileList) out.PutString(name);
}

void CBackupInfo::SerializeFrom(CMemInStream& in) {
  unsigned int total = 0, count = 0;
  if (in.Get(total)) m_uTotalSize = total;
  in.Get(count);
  m_vFileList.clear();
  for (unsigned int i = 0; i < count; ++i) {
    QvString name;
    if (!in.GetString(name)) break;
    m_vFileList.push_back(name);
  }
}

void CBackupInfo::Add(const QvString& name) {
  m_vFileList.push_back(name);
  m_uTotalSize += static_cast<UINT>(name.size());
}

bool CBackupInfo::Contains(const QvString& name) const {
  return std::find(m_vFileList.begin(), m_vFileList.end(), name) != m_vFileList.end();
}

BOOL PrepareEventLog(const QvString&, const QvString& bkPath, CDateTime start, CDateTime end, DWORD64 SelectCamera) {
  if (end < start) QV_ASSERT_FAILF("event log of a backup: the range ends before it starts");
  CQvEventLog db;
  if (!db.OpenConnection("EventLog.db", bkPath.c_str())) return FALSE;
  CQvEventLogQuery query;
  int count = 0;
  query.Query(nullptr, nullptr, &start, &end, count);
  const int rows = query.GetResultCount();
  for (int first = 0; first < rows; first += kBatchRows) {
    db.InsertBegin();
    for (int i = first; i < std::min(rows, first + kBatchRows); ++i) {
      EventLogBasket b;
      if (!query.GetResult(i, b)) continue;
      if (b.channelIndex < 0 || b.channelIndex >= 64 || !((SelectCamera >> b.channelIndex) & 1)) continue;
      if (!db.InsertEvent(b.eventNumber, b.logTime, static_cast<int>(b.channelIndex), static_cast<DWORD>(b.cameraId),
                          nullptr)) {
        return FALSE;
      }
    }
    if (!db.InsertEnd()) return FALSE;
  }
  return TRUE;
}
