/*
 * Picks the root that recordings go to, testing a table of folders for device, write access and
 * free space. UpdateLocation drives it: it reads the system device, runs CheckLocked under the
 * lock, then prints the notices collected there. The location and error getters only return what
 * the last check left behind. Root table, root states and space figures share one index order, so
 * replacing the table also resets the states and the choice.
 */
#include "record/StorageParam.h"

#include <unistd.h>

#include <cstdio>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "base/fsusage.h"
#include "base/utils_files.h"
#include "core/QvLogD.h"

namespace {

// Marks when the space cannot be read: the root counts as low and exhausted.
constexpr unsigned kUnknownLowMark = 819200;
constexpr unsigned kUnknownExhaustedMark = 204800;

// The defaults describe a failed query: 0 MiB free lies below both marks, so such a root counts as
// low and exhausted without a separate test.
struct Space {
  bool known = false;
  unsigned freeMb = 0;
  unsigned low = kUnknownLowMark;
  unsigned exhausted = kUnknownExhaustedMark;
};

// Derives the marks from the volume's size: a total of 240000 MiB gives low = 3000 and exhausted =
// 800.
Space QuerySpace(STORAGE_PARAM::SpaceQuery query, const QvString& root) {
  Space s;
  unsigned freeMb = 0, total = 0;
  if (query(root.c_str(), &freeMb, &total) == 0) {
    s.known = true;
    s.freeMb = freeMb;
    s.low = total / 80;
    s.exhausted = total / 300;
  }
  return s;
}

// Says it where a user looks first: the system log (written once a day
// folder exists) and the daemon's terminal.
void Announce(const QvString& root, STORAGE_PARAM::ROOT_STATE state) {
  QvString text;
  if (state == STORAGE_PARAM::ROOT_USABLE) {
    text.Format("Recording volume %s is usable", root.c_str());
  } else {
    text.Format("Recording volume %s refused: %s", root.c_str(), STORAGE_PARAM::RefusalReason(state).c_str());
  }
  fprintf(stderr, "vigil: %s\n", text.c_str());
  if (g_pSystemLogd)
    g_pSystemLogd->WriteLog(state == STORAGE_PARAM::ROOT_USABLE ? LOG_NOTICE : LOG_CRIT, text, nullptr);
}

}  // namespace

STORAGE_PARAM::STORAGE_PARAM()
    : bRecycleEnable(FALSE),
      bKeepDaysEnable(FALSE),
      uKeepDays(0),
      m_currLocIndex(-1),
      m_sperror(SP_UNKNOWN),
      m_bLocationChanged(FALSE),
      m_spaceQuery(&GetDiskSpaceStatus) {
  for (int i = 0; i < VOLUMES_COUNT; ++i) m_roots.push_back(QvRootPath(VIDEODATA_PATH[i]));
  m_rootStates.assign(m_roots.size(), ROOT_UNCHECKED);
}

QvString STORAGE_PARAM::RefusalReason(ROOT_STATE state) {
  QvString text;
  switch (state) {
    case ROOT_MISSING: text = "the folder does not exist (no disk mounted)"; break;
    case ROOT_ON_SYSTEM_FS:
      text.Format("the folder lies on the system's own file system (that of %s), not on a disk of its own",
                  QvSystemFsPath().c_str());
      break;
    case ROOT_NOT_WRITABLE: text = "the folder is not writable (a read-only disk, or no write permission)"; break;
    case ROOT_SYSTEM_FS_UNKNOWN:
      text.Format("the system's own file system (that of %s) cannot be read to tell a disk from it",
                  QvSystemFsPath().c_str());
      break;
    default: break;
  }
  return text;
}

// The order matters: only an existing folder has a device to compare, and write access is tested
// last so that an unmounted volume's folder is reported as such even when it is writable. A folder
// whose device cannot be read counts as missing.
STORAGE_PARAM::ROOT_STATE STORAGE_PARAM::StateOf(const QvString& root, unsigned long long rootDevice) const {
  unsigned long long device = 0;
  if (!IsDir(root.c_str()) || !QvFileDevice(root.c_str(), &device)) return ROOT_MISSING;
  // Same file system means the same device; free counts change between two
  // reads, so comparing whole statfs records would not tell.
  if (device == rootDevice) return ROOT_ON_SYSTEM_FS;
  if (access(root.c_str(), W_OK) != 0) return ROOT_NOT_WRITABLE;
  return ROOT_USABLE;
}

// Reports transitions only, so a disk that stays away is named once however often the check runs.
// Going from missing to usable is reported; from unchecked to usable is not.
void STORAGE_PARAM::NoteState(size_t index, ROOT_STATE state, std::vector<Notice>& notices) {
  if (index >= m_rootStates.size()) return;
  const ROOT_STATE before = m_rootStates[index];
  m_rootStates[index] = state;
  if (state == before) return;
  if (state == ROOT_USABLE && before == ROOT_UNCHECKED) return;  // nothing to say of a good start
  notices.push_back(Notice{m_roots[index], state});
}

BOOL STORAGE_PARAM::UpdateLocation() {
  unsigned long long rootDevice = 0;
  const bool rootKnown = QvFileDevice(QvSystemFsPath().c_str(), &rootDevice);
  // Notices hold copies of the root's path, so they can be printed without the lock even if
  // SetRoots replaces the table meanwhile.
  std::vector<Notice> notices;
  BOOL ok;
  {
    CQvAutoLock lock(&m_csStorage);
    ok = CheckLocked(rootKnown, rootDevice, notices);
  }
  for (const Notice& n : notices) Announce(n.root, n.state);
  return ok;
}

BOOL STORAGE_PARAM::CheckLocked(bool rootKnown, unsigned long long rootDevice, std::vector<Notice>& notices) {
  if (!rootKnown) {
    for (size_t i = 0; i < m_roots.size(); ++i) NoteState(i, ROOT_SYSTEM_FS_UNKNOWN, notices);
    m_sperror = SP_ROOTFAIL;
    m_currLocation.clear();
    m_currLocIndex = -1;
    return FALSE;
  }
  // A current root with space above its low mark is kept without looking at the others. Recording
  // therefore does not jump back to an earlier root that has regained space, and the stored states
  // of all roots stay as the last full scan left them. Unreadable figures lead to the full scan.
  if (m_currLocIndex >= 0 && !m_currLocation.empty() && StateOf(m_currLocation, rootDevice) == ROOT_USABLE) {
    const Space s = QuerySpace(m_spaceQuery, m_currLocation);
    if (!s.known) QV_ASSERT_FAILF("no space figures for %s", m_currLocation.c_str());
    if (s.known && s.freeMb > s.low) {
      m_bLocationChanged = FALSE;
      m_sperror = SP_SUCCESS;
      return TRUE;
    }
  }
  vRecordLocation.clear();
  std::vector<Space> spaces(m_roots.size());
  int usable = 0, exhausted = 0, low = 0;
  for (size_t i = 0; i < m_roots.size(); ++i) {
    const ROOT_STATE state = StateOf(m_roots[i], rootDevice);
    NoteState(i, state, notices);
    if (state != ROOT_USABLE) {
      // The empty entry keeps vRecordLocation aligned with m_roots; the loops below skip a refused
      // root by it.
      vRecordLocation.push_back(QvString());
      continue;
    }
    vRecordLocation.push_back(m_roots[i]);
    ++usable;
    spaces[i] = QuerySpace(m_spaceQuery, m_roots[i]);
    if (spaces[i].freeMb < spaces[i].exhausted) ++exhausted;
    if (spaces[i].freeMb < spaces[i].low) ++low;
  }
  const bool haveCurrent = m_currLocIndex >= 0 && !m_currLocation.empty();
  if (usable == 0) {
    m_sperror = SP_NODISK;
    m_bLocationChanged = FALSE;
    m_currLocation.clear();
    m_currLocIndex = -1;
    return FALSE;
  }
  // Every usable root is below its exhausted mark. The current root is left as it stands; only the
  // error tells callers about the space.
  if (usable == exhausted) {
    m_sperror = SP_VERYLOWFREEDISK;
    m_bLocationChanged = FALSE;
    return FALSE;
  }
  // With a single volume there is nowhere to move to. Without a current root the code goes on, so
  // that the last loop can still choose this one.
  if (usable == 1 && low == 1 && haveCurrent) {
    m_sperror = SP_NEEDRECYCLE;
    m_bLocationChanged = FALSE;
    return FALSE;
  }
  // The first root in table order wins, not the emptiest. Free space equal to the low mark is not
  // enough. A first choice also counts as a change, since the index was -1.
  for (size_t i = 0; i < m_roots.size(); ++i) {
    if (vRecordLocation[i].empty() || spaces[i].freeMb <= spaces[i].low) continue;
    m_bLocationChanged = static_cast<int>(i) != m_currLocIndex ? TRUE : FALSE;
    m_currLocIndex = static_cast<int>(i);
    m_currLocation = m_roots[i];
    m_sperror = SP_SUCCESS;
    return TRUE;
  }
  // No root is above its low mark, so moving would gain nothing; the current root's own space
  // decides between recycling and exhausted.
  if (haveCurrent) {
    m_bLocationChanged = FALSE;
    const size_t cur = static_cast<size_t>(m_currLocIndex);
    const Space s = cur < spaces.size() ? spaces[cur] : Space();
    m_sperror = s.freeMb <= s.exhausted ? SP_VERYLOWFREEDISK : SP_NEEDRECYCLE;
    return FALSE;
  }
  // First choice among low roots: with 2000 MiB free and marks of 3000 and 800, the root becomes
  // current, yet the result is FALSE with SP_NEEDRECYCLE. FALSE thus does not mean that there is
  // no location; GetStorageLocation tells that.
  for (size_t i = 0; i < m_roots.size(); ++i) {
    if (vRecordLocation[i].empty() || spaces[i].freeMb <= spaces[i].exhausted) continue;
    m_currLocIndex = static_cast<int>(i);
    m_currLocation = m_roots[i];
    m_sperror = SP_NEEDRECYCLE;
    m_bLocationChanged = TRUE;
    return FALSE;
  }
  // Reached when no root exceeds its exhausted mark but at least one equals it, which the strict
  // count above does not include.
  m_sperror = SP_VERYLOWFREEDISK;
  return FALSE;
}

BOOL STORAGE_PARAM::GetStorageLocation(QvString& location) {
  CQvAutoLock lock(&m_csStorage);
  if (m_currLocation.empty()) return FALSE;
  location = m_currLocation;
  return TRUE;
}

STORAGE_PARAM::SP_ERROR STORAGE_PARAM::GetError() {
  CQvAutoLock lock(&m_csStorage);
  return m_sperror;
}

BOOL STORAGE_PARAM::IsLocationChanged() {
  CQvAutoLock lock(&m_csStorage);
  return m_bLocationChanged;
}

BOOL STORAGE_PARAM::GetRecycleEnabled() {
  CQvAutoLock lock(&m_csStorage);
  return bRecycleEnable;
}

BOOL STORAGE_PARAM::SetRecycleEnabled(BOOL enable) {
  CQvAutoLock lock(&m_csStorage);
  return bRecycleEnable = enable;
}

BOOL STORAGE_PARAM::GetKeepDaysEnabled() {
  CQvAutoLock lock(&m_csStorage);
  return bKeepDaysEnable;
}

BOOL STORAGE_PARAM::SetKeepDaysEnabled(BOOL enable) {
  CQvAutoLock lock(&m_csStorage);
  return bKeepDaysEnable = enable;
}

UINT STORAGE_PARAM::GetKeepDays() {
  CQvAutoLock lock(&m_csStorage);
  return uKeepDays;
}

UINT STORAGE_PARAM::SetKeepDays(UINT days) {
  CQvAutoLock lock(&m_csStorage);
  return uKeepDays = days;
}

std::vector<QvString> STORAGE_PARAM::GetRoots() {
  CQvAutoLock lock(&m_csStorage);
  return m_roots;
}

std::vector<STORAGE_PARAM::ROOT_STATE> STORAGE_PARAM::GetRootStates() {
  CQvAutoLock lock(&m_csStorage);
  return m_rootStates;
}

// Forgetting the current root forces a full scan at the next UpdateLocation. Until then
// GetStorageLocation returns FALSE, while GetError still gives the previous outcome.
void STORAGE_PARAM::SetRoots(const std::vector<QvString>& roots) {
  CQvAutoLock lock(&m_csStorage);
  m_roots = roots;
  m_rootStates.assign(m_roots.size(), ROOT_UNCHECKED);
  m_currLocation.clear();
  m_currLocIndex = -1;
}

void STORAGE_PARAM::SetSpaceQuery(SpaceQuery query) {
  CQvAutoLock lock(&m_csStorage);
  m_spaceQuery = query ? query : &GetDiskSpaceStatus;
}
