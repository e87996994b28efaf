// STAND-IN: storage checks, recycling, disk flags and start-up repair of the record store until they are built.
// The volume is looked at again on every disk tick so that a disk that comes
// or goes moves recording; nothing is recycled or repaired.
#include "base/PathConst.h"
#include "core/DaemonTrace.h"
#include "record/RecordFileManager.h"

void CRecordFileManager::HandleConsistency() { DaemonTrace("record store stand-in: consistency"); }

void CRecordFileManager::HandleRecycle(time_t) {
  QvString before;
  QvString after;
  const BOOL had = m_storage_param.GetCurrentRoot(before);
  const BOOL has = m_storage_param.UpdateLocation() && m_storage_param.GetCurrentRoot(after);
  if (has && (!had || before != after)) NotifyLocationChanged();
}

BOOL CRecordFileManager::GetDiskAbnormalStatusFromz2orizez() {
  // The storage event daemon's flags: a flag file with its companion.
  auto exists = [](const char* path) {
    FILE* f = fopen(QvRootPath(path).c_str(), "r");
    if (f) fclose(f);
    return f != nullptr;
  };
  auto flagged = [&](const char* flag, const char* companion) { return exists(flag) && exists(companion); };
  return flagged("/tmp/flag_disk_timeout", "/tmp/disk_timeout") || flagged("/tmp/flag_disk_error", "/tmp/disk_error");
}
