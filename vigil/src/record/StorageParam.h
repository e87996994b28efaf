// STORAGE_PARAM: the record roots, which of them recording writes to now,
// why none can be used, and the recycling and keep-days settings.
//
// A root is usable only while it is a folder on a mounted recording disk:
// another file system (device) than the system root. A volume's folder on
// the system's own disk is an unmounted volume and is never written. Space
// marks of a root: low below total / 80 MiB free, exhausted below total /
// 300 (a failed space query counts as both).
//
// A root that a check refuses (its folder missing, on the system's own file
// system, or not writable) is named once, with its path and the reason, in
// the system log and on the daemon's standard error; once it is usable again
// that is said too. Nothing is said of a root that was always usable.
//
// Thread-safe: every member is guarded by m_csStorage, which is held only
// inside these operations (taken after a channel lock or the disk-full lock,
// never before one). The notices are written after it is released.
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class STORAGE_PARAM {
 public:
  enum SP_ERROR {
    SP_SUCCESS = 0,          // a root with enough space is current
    SP_ROOTFAIL = 1,         // the system root cannot be queried
    SP_NODISK = 2,           // no recording volume is mounted
    SP_NEEDRECYCLE = 3,      // space is low, recording can go on
    SP_VERYLOWFREEDISK = 4,  // space is exhausted
    SP_UNKNOWN = 5,
  };
  // Whether a root can take recordings, as the last full check found it.
  enum ROOT_STATE {
    ROOT_UNCHECKED = -1,
    ROOT_USABLE = 0,
    ROOT_MISSING = 1,            // no folder: no disk mounted
    ROOT_ON_SYSTEM_FS = 2,       // the folder lies on the system's own disk
    ROOT_NOT_WRITABLE = 3,       // read-only or barred to the recorder
    ROOT_SYSTEM_FS_UNKNOWN = 4,  // the system's file system cannot be read
  };
  // The space query: free and total MiB of the file system holding dir;
  // 0 on success (GetDiskSpaceStatus's contract).
  typedef unsigned int (*SpaceQuery)(const char* dir, unsigned int* freeMb, unsigned int* totalMb);

  // The roots of VIDEODATA_PATH under the root prefix; no check yet.
  STORAGE_PARAM();
  STORAGE_PARAM(const STORAGE_PARAM&) = delete;
  STORAGE_PARAM& operator=(const STORAGE_PARAM&) = delete;

  // The check: chooses the current root by the roots' space. TRUE exactly
  // when the outcome is SP_SUCCESS. SP_NODISK and SP_ROOTFAIL clear the
  // current root, so nothing is written under an unmounted volume's folder.
  BOOL UpdateLocation();
  // The current root (no trailing slash); FALSE, location untouched, when
  // there is none.
  BOOL GetStorageLocation(QvString& location);
  BOOL GetCurrentRoot(QvString& root) { return GetStorageLocation(root); }
  SP_ERROR GetError();
  // The last check moved the current root to another volume.
  BOOL IsLocationChanged();

  BOOL GetRecycleEnabled();
  BOOL SetRecycleEnabled(BOOL enable);
  BOOL GetKeepDaysEnabled();
  BOOL SetKeepDaysEnabled(BOOL enable);
  UINT GetKeepDays();
  UINT SetKeepDays(UINT days);

  // The roots in table order, and their states.
  std::vector<QvString> GetRoots();
  std::vector<ROOT_STATE> GetRootStates();
  // Why a root in that state is refused ("" for a usable or unchecked one).
  static QvString RefusalReason(ROOT_STATE state);
  // Test and volume seams: other roots (the current one is forgotten and
  // chosen again) and another space query (null: GetDiskSpaceStatus).
  void SetRoots(const std::vector<QvString>& roots);
  void SetSpaceQuery(SpaceQuery query);

 private:
  struct Notice {
    QvString root;
    ROOT_STATE state;
  };
  ROOT_STATE StateOf(const QvString& root, unsigned long long rootDevice) const REQUIRES(m_csStorage);
  // The check itself; the roots whose state changed go to notices.
  BOOL CheckLocked(bool rootKnown, unsigned long long rootDevice, std::vector<Notice>& notices) REQUIRES(m_csStorage);
  // Notes a root's state; a change worth saying goes to notices.
  void NoteState(size_t index, ROOT_STATE state, std::vector<Notice>& notices) REQUIRES(m_csStorage);

  CQvCritSec m_csStorage;
  BOOL bRecycleEnable GUARDED_BY(m_csStorage);
  BOOL bKeepDaysEnable GUARDED_BY(m_csStorage);
  UINT uKeepDays GUARDED_BY(m_csStorage);
  QvString m_currLocation GUARDED_BY(m_csStorage);
  int m_currLocIndex GUARDED_BY(m_csStorage);
  QvStrings vRecordLocation GUARDED_BY(m_csStorage);  // per root: itself when usable, else ""
  std::vector<QvString> m_roots GUARDED_BY(m_csStorage);
  std::vector<ROOT_STATE> m_rootStates GUARDED_BY(m_csStorage);  // per root
  SP_ERROR m_sperror GUARDED_BY(m_csStorage);
  BOOL m_bLocationChanged GUARDED_BY(m_csStorage);
  SpaceQuery m_spaceQuery GUARDED_BY(m_csStorage);
};
