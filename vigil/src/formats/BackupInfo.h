// The backup file list of a playback client's backup, as the playback
// protocol carries it.
//
// CBackupInfo is a plain value: one request builds and sends one.
#pragma once

#include <vector>

#include "base/DateTime_linux.h"
#include "base/MemStream.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

class CBackupInfo {
 public:
  CBackupInfo() = default;
  virtual ~CBackupInfo() = default;

  // The list as it travels: the total, the count, then each name as its
  // 32-bit length and bytes (little-endian, no terminators).
  void SerializeTo(CMemOutStream& out) const;
  void SerializeFrom(CMemInStream& in);

  // Appends a name and adds its length to the total.
  void Add(const QvString& name);
  bool Contains(const QvString& name) const;

  UINT m_uTotalSize = 0;  // the sum of the names' lengths
  QvString m_sBakDestPath;
  std::vector<QvString> m_vFileList;
  std::vector<UINT> m_vSize;
  UINT m_uIdxNow = 0;
};
