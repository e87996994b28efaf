#include "record/StorageParam.h"

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "base/fsusage.h"
#include "base/utils_files.h"

namespace {

// Marks when the space cannot be read: the root counts as low and exhausted.
constexpr unsigned kUnknownLowMark = 819200;
constexpr unsigned kUnknownExhaustedMark = 204800;

struct Space {
  bool known = false;
  unsigned freeMb = 0;
  unsigned low = kUnknownLowMark;
  unsigned exhausted = kUnknownExhaustedMark;
};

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
}

bool STORAGE_PARAM::Usable(const QvString& root, unsigned long long rootDevice) const {
  unsigned long long device = 0;
  // Same file system means the same device; free counts change between two
  // reads, so comparing whole statfs records would not tell.
  return IsDir(root.c_str()) && QvFileDevice(root.c_str(), &device) && device != rootDevice;
}

BOOL STORAGE_PARAM::UpdateLocation() {
  unsigned long long rootDevice = 0;
  if (!QvFileDevice(QvSystemFsPath().c_str(), &rootDevice)) {
    CQvAutoLock lock(&m_csStorage);
    m_sperror = SP_ROOTFAIL;
    m_currLocation.clear();
    m_currLocIndex = -1;
    return FALSE;
  }
  CQvAutoLock lock(&m_csStorage);
  if (m_currLocIndex >= 0 && !m_currLocation.empty() && Usable(m_currLocation, rootDevice)) {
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
    if (!Usable(m_roots[i], rootDevice)) {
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
  if (usable == exhausted) {
    m_sperror = SP_VERYLOWFREEDISK;
    m_bLocationChanged = FALSE;
    return FALSE;
  }
  if (usable == 1 && low == 1 && haveCurrent) {
    m_sperror = SP_NEEDRECYCLE;
    m_bLocationChanged = FALSE;
    return FALSE;
  }
  for (size_t i = 0; i < m_roots.size(); ++i) {
    if (vRecordLocation[i].empty() || spaces[i].freeMb <= spaces[i].low) continue;
    m_bLocationChanged = static_cast<int>(i) != m_currLocIndex ? TRUE : FALSE;
    m_currLocIndex = static_cast<int>(i);
    m_currLocation = m_roots[i];
    m_sperror = SP_SUCCESS;
    return TRUE;
  }
  if (haveCurrent) {
    m_bLocationChanged = FALSE;
    const size_t cur = static_cast<size_t>(m_currLocIndex);
    const Space s = cur < spaces.size() ? spaces[cur] : Space();
    m_sperror = s.freeMb <= s.exhausted ? SP_VERYLOWFREEDISK : SP_NEEDRECYCLE;
    return FALSE;
  }
  for (size_t i = 0; i < m_roots.size(); ++i) {
    if (vRecordLocation[i].empty() || spaces[i].freeMb <= spaces[i].exhausted) continue;
    m_currLocIndex = static_cast<int>(i);
    m_currLocation = m_roots[i];
    m_sperror = SP_NEEDRECYCLE;
    m_bLocationChanged = TRUE;
    return FALSE;
  }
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

void STORAGE_PARAM::SetRoots(const std::vector<QvString>& roots) {
  CQvAutoLock lock(&m_csStorage);
  m_roots = roots;
  m_currLocation.clear();
  m_currLocIndex = -1;
}

void STORAGE_PARAM::SetSpaceQuery(SpaceQuery query) {
  CQvAutoLock lock(&m_csStorage);
  m_spaceQuery = query ? query : &GetDiskSpaceStatus;
}
