#include "record/StorageParam.h"

#include "base/PathConst.h"
#include "base/utils_files.h"
#include "record/RecordingHelper.h"

STORAGE_PARAM::STORAGE_PARAM() : m_current(-1) {
  for (int i = 0; i < VOLUMES_COUNT; ++i) m_roots.push_back(QvRootPath(VIDEODATA_PATH[i]));
  UpdateLocation();
}

BOOL STORAGE_PARAM::UpdateLocation() {
  std::vector<QvString> roots = GetRoots();
  int found = -1;
  for (size_t i = 0; i < roots.size() && found < 0; ++i) {
    if (IsDir(roots[i].c_str()) && IsOnRecordingDisk(roots[i].c_str())) found = static_cast<int>(i);
  }
  CQvAutoLock lock(&m_csStorage);
  m_current = found;
  return found >= 0 ? TRUE : FALSE;
}

BOOL STORAGE_PARAM::GetCurrentRoot(QvString& root) {
  CQvAutoLock lock(&m_csStorage);
  if (m_current < 0 || m_current >= static_cast<int>(m_roots.size())) return FALSE;
  root = m_roots[static_cast<size_t>(m_current)];
  return TRUE;
}

std::vector<QvString> STORAGE_PARAM::GetRoots() {
  CQvAutoLock lock(&m_csStorage);
  return m_roots;
}

void STORAGE_PARAM::SetRoots(const std::vector<QvString>& roots) {
  {
    CQvAutoLock lock(&m_csStorage);
    m_roots = roots;
    m_current = -1;
  }
  UpdateLocation();
}
