// STORAGE_PARAM: the record roots and which of them recording writes to now.
//
// A root is usable only while it is a folder on a mounted recording disk:
// another file system (device) than the system root. A volume's folder on
// the system's own disk is an unmounted volume and is never written.
//
// Thread-safe: guarded by m_csStorage (taken after a channel lock, never
// before one; nothing else is taken while it is held).
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class STORAGE_PARAM {
 public:
  // The roots of VIDEODATA_PATH, under the root prefix.
  STORAGE_PARAM();
  STORAGE_PARAM(const STORAGE_PARAM&) = delete;
  STORAGE_PARAM& operator=(const STORAGE_PARAM&) = delete;

  // Re-reads which root is usable: the first of the list in order.
  // FALSE (no current root) when none is.
  BOOL UpdateLocation();
  // The current root, without trailing slash, as of the last UpdateLocation;
  // FALSE when there is none.
  BOOL GetCurrentRoot(QvString& root);
  // The roots in order.
  std::vector<QvString> GetRoots();
  // Replaces the roots (tests and volume changes); the current root is
  // chosen again.
  void SetRoots(const std::vector<QvString>& roots);

 private:
  CQvCritSec m_csStorage;
  std::vector<QvString> m_roots;  // guarded by m_csStorage
  int m_current;                  // index in m_roots, -1 for none; guarded
};
