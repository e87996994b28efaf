// The backup file list of a playback client's backup, and the event-log
// database that a backup may carry.
//
// CBackupInfo is a plain value: one request builds and sends one. The
// function runs on the requesting connection's thread.
#pragma once

#include <vector>

#include "base/DateTime_linux.h"
#include "base/MemStream.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "core/UserAccount.h"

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

// Writes the event-log entries of [start, end] whose camera is in the mask
// into "EventLog.db" of the folder bkPath (created with its table). dbPath
// is not used. FALSE when the database cannot be opened or a row not
// written.
BOOL PrepareEventLog(const QvString& dbPath, const QvString& bkPath, CDateTime start, CDateTime end,
                     DWORD64 SelectCamera);
