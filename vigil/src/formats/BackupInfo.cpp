/*
 * Writes and reads a backup's name list, and keeps the total in step as names are appended; the
 * destination path, the sizes and the current index do not travel.
 */
#include "formats/BackupInfo.h"

#include <algorithm>

void CBackupInfo::SerializeTo(CMemOutStream& out) const {
  out.Put(static_cast<unsigned int>(m_uTotalSize));
  out.Put(static_cast<unsigned int>(m_vFileList.size()));
  for (const QvString& name : m_vFileList) out.PutString(name);
}

// The total is taken as sent, not summed again from the names. A list cut short keeps the names
// read before the cut.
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
