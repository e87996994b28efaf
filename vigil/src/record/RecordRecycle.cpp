// The record store's disk duties on the camera monitor's disk timer: the
// storage check, keep-days, recycling of the oldest day, the disk-full state
// and the storage event daemon's flag files.
#include <algorithm>
#include <cstdlib>

#include "base/Globals.h"
#include "base/NoFollowDir_linux.h"
#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "core/QvLogD.h"
#include "record/RecordFileManager.h"
#include "record/RecordingHelper.h"

namespace {

long DayValue(const std::string& name) { return strtol(name.substr(0, 8).c_str(), nullptr, 10); }

// Local midnight plus one second of a day, by calendar normalisation.
time_t DayStart(int year, int month, int day) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_sec = 1;
  t.tm_isdst = -1;
  return mktime(&t);
}

void RemoveMatching(const std::string& folder, bool (*match)(const std::string&)) {
  std::vector<std::string> names;
  if (!QvListDir(folder.c_str(), names)) return;
  for (const std::string& n : names) {
    if (match(n)) StoreIO().Unlink((folder + "/" + n).c_str());
  }
}

}  // namespace

void CRecordFileManager::MarkDayInUse(const QvString& dayFolder) {
  CQvAutoLock lock(&m_csInUse);
  m_inUseDays.insert(dayFolder.c_str());
}

void CRecordFileManager::ReleaseDayInUse(const QvString& dayFolder) {
  CQvAutoLock lock(&m_csInUse);
  auto it = m_inUseDays.find(dayFolder.c_str());
  if (it != m_inUseDays.end()) m_inUseDays.erase(it);
}

void CRecordFileManager::MarkFileOpen(const std::string& path) {
  CQvAutoLock lock(&m_csInUse);
  m_openFiles.insert(path);
}

void CRecordFileManager::ReleaseFileOpen(const std::string& path) {
  CQvAutoLock lock(&m_csInUse);
  m_openFiles.erase(path);
}

bool CRecordFileManager::DayProtected(const QvString& dayFolder, long today) {
  const size_t slash = dayFolder.rfind('/');
  const std::string name = slash == std::string::npos ? std::string(dayFolder.c_str()) : dayFolder.substr(slash + 1);
  if (DayValue(name) == today) return true;
  CQvAutoLock lock(&m_csInUse);
  return m_inUseDays.count(dayFolder.c_str()) > 0;
}

BOOL CRecordFileManager::FindOldestTakenDay(const QvString& root, long today, QvString& name) {
  std::vector<std::string> names;
  if (!QvListDir(root.c_str(), names)) return FALSE;
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (!IsRecordDir(n.c_str(), root.c_str(), TRUE)) continue;
    // Today's folder takes new files; a folder in use holds an open one.
    if (DayProtected(root + "/" + n.c_str(), today)) continue;
    name = n;
    return TRUE;
  }
  return FALSE;
}

void CRecordFileManager::DeleteDayFolder(const QvString& path, bool recycling) {
  const std::string day = path.c_str();
  IStoreFileIO& io = StoreIO();
  // The day indexes go first: no index line ever names a file already gone.
  // record.log goes last, so a day cut short still counts as a record day
  // and is taken again.
  RemoveMatching(day, [](const std::string& n) { return n.find(".rcd") != std::string::npos; });
  std::vector<std::string> names;
  QvListDir(day.c_str(), names);
  for (const std::string& n : names) {
    if (!IsRecordChannelDir(n.c_str(), day.c_str())) continue;
    for (int hour = 0; hour < 24; ++hour) {
      char hh[4];
      snprintf(hh, sizeof(hh), "%02d", hour);
      const std::string folder = day + "/" + n + "/" + hh;
      RemoveMatching(folder, [](const std::string& f) { return chkVideoFile(f.c_str(), nullptr) == TRUE; });
      io.RemoveDir(folder.c_str());
    }
    io.RemoveDir((day + "/" + n).c_str());
  }
  if (recycling) io.Unlink((day + "/PosRecord.db").c_str());
  RemoveMatching(day, [](const std::string& n) {
    return n == "vorn.log" || n == "event.log" || n == "PosRecord.db" || n == "SystemLog.db";
  });
  io.Unlink((day + "/record.log").c_str());
  io.RemoveDir(day.c_str());
}

bool CRecordFileManager::KeepDaysClockTrusted(time_t now) {
  const uint64_t mono = QvClock().MonotonicMs();
  if (m_lastDiskWall != 0) {
    const long long step =
        (static_cast<long long>(now) - m_lastDiskWall) * 1000 - static_cast<long long>(mono - m_lastDiskMono);
    // A clock set wrong for a moment (a typo in the year) must not age the
    // store: the new time counts once it has held for an hour.
    if (step > 60000 || step < -60000) {
      m_keepDaysHoldUntil = mono + 3600 * 1000ULL;
      StoreNotice("Record store: the clock was set by %lld s; keep-days waits an hour", step / 1000);
    }
  }
  m_lastDiskWall = now;
  m_lastDiskMono = mono;
  return mono >= m_keepDaysHoldUntil;
}

BOOL CRecordFileManager::HandleKeepDays(UINT days, time_t now) {
  if (days == 0 || days > 100000) return FALSE;
  // Age counts from the newest recorded day, never from a date nothing was
  // recorded on.
  RecordTime today = RecordTime::FromTimeT(now, 0);
  long newest = 0;
  for (const QvString& root : m_storage_param.GetRoots()) {
    std::vector<std::string> names;
    QvListDir(root.c_str(), names);
    for (const std::string& n : names) {
      if (IsRecordDir(n.c_str(), root.c_str(), TRUE)) newest = std::max(newest, DayValue(n));
    }
  }
  if (newest != 0 && newest < today.DayNumber()) {
    today.year = static_cast<int>(newest / 10000);
    today.month = static_cast<int>(newest / 100 % 100);
    today.day = static_cast<int>(newest % 100);
  }
  const time_t target = DayStart(today.year, today.month, today.day - static_cast<int>(days));
  if (target == static_cast<time_t>(-1)) return FALSE;
  const long todayNumber = RecordTime::FromTimeT(now, 0).DayNumber();
  BOOL deleted = FALSE;
  for (const QvString& root : m_storage_param.GetRoots()) {
    QvString name;
    if (!FindOldestTakenDay(root, todayNumber, name)) continue;
    const long v = DayValue(name.c_str());
    const int y = static_cast<int>(v / 10000), m = static_cast<int>(v / 100 % 100), d = static_cast<int>(v % 100);
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) continue;
    if (DayStart(y, m, d) >= target) continue;
    DeleteDayFolder(root + "/" + name.c_str(), false);
    deleted = TRUE;
  }
  return deleted;
}

void CRecordFileManager::SetDiskFull(BOOL full) {
  CQvAutoLock lock(&m_cs);
  m_bDiskFullStopRecording = full;
}

BOOL CRecordFileManager::GetDiskFullStopRecording() {
  CQvAutoLock lock(&m_cs);
  return m_bDiskFullStopRecording;
}

void CRecordFileManager::AfterGoodCheck() {
  CQvAutoLock lock(&m_cs);
  m_bDiskFullStopRecording = FALSE;
  if (m_storage_param.IsLocationChanged()) NotifyLocationChanged();
}

void CRecordFileManager::HandleRecycle(time_t curr_time) {
  const long today = RecordTime::FromTimeT(curr_time, 0).DayNumber();
  const bool clockTrusted = KeepDaysClockTrusted(curr_time);
  if (m_storage_param.GetKeepDaysEnabled() && clockTrusted) {
    HandleKeepDays(m_storage_param.GetKeepDays(), curr_time);
  }
  const BOOL usable = m_storage_param.UpdateLocation();
  for (const QvString& root : m_storage_param.GetRoots()) {
    if (!IsOnRecordingDisk(root.c_str())) ForgetRoot(root);
  }
  QvString current;
  // A volume that has become usable is repaired here, off the receivers;
  // lines kept from failed appends and failed closes follow.
  if (CurrentRoot(current)) {
    RepairLateRoots();
    RetryPendingStoreLines();
    RunWaitingRepairs();
  }
  if (usable) {
    AfterGoodCheck();
    return;
  }
  const STORAGE_PARAM::SP_ERROR err = m_storage_param.GetError();
  switch (err) {
    case STORAGE_PARAM::SP_SUCCESS: return;
    case STORAGE_PARAM::SP_NEEDRECYCLE:
    case STORAGE_PARAM::SP_VERYLOWFREEDISK: break;
    default: SetDiskFull(TRUE); return;
  }
  const bool exhausted = err == STORAGE_PARAM::SP_VERYLOWFREEDISK;
  if (!m_storage_param.GetRecycleEnabled()) {
    SetDiskFull(exhausted ? TRUE : FALSE);
    return;
  }
  std::vector<std::pair<QvString, QvString>> found;  // root, day
  for (const QvString& root : m_storage_param.GetRoots()) {
    QvString name;
    if (FindOldestTakenDay(root, today, name)) found.emplace_back(root, name);
  }
  if (found.empty()) {
    // Only today (or days in use) left: nothing to take.
    if (exhausted) SetDiskFull(TRUE);
    return;
  }
  QvString chosen = found[0].second;
  for (const auto& f : found) {
    if (DayValue(f.second.c_str()) < DayValue(chosen.c_str())) chosen = f.second;
  }
  if (g_pSystemLogd) g_pSystemLogd->WriteRecycle();
  for (const auto& f : found) {
    if (f.second == chosen) DeleteDayFolder(f.first + "/" + f.second.c_str(), true);
  }
  if (g_pSystemLogd) g_pSystemLogd->WriteRecycleOver();
  if (m_storage_param.UpdateLocation()) {
    AfterGoodCheck();
  } else if (m_storage_param.GetError() == STORAGE_PARAM::SP_VERYLOWFREEDISK) {
    SetDiskFull(TRUE);
  }
}

BOOL CRecordFileManager::GetDiskAbnormalStatusFromz2orizez() {
  // A flag file announces entries in its folder; a folder found empty
  // retires its flag so it is not listed again until the daemon writes one.
  // Both lie in the world-writable "/tmp": the flag is a regular file, and
  // a link at the flag, the folder or a parent is never followed.
  auto pending = [](const char* folder, const char* flag) {
    CQvNoFollowDir tmp, dir;
    if (!tmp.Open(QvRootPath(PATH_TMP_DIR)) || !tmp.IsRegularFile(flag)) return false;
    std::vector<std::string> names;
    if (!dir.Open(QvRootPath(PATH_TMP_DIR) + "/" + folder) || !dir.List(names)) return false;
    if (names.empty()) tmp.RemoveFile(flag);
    return !names.empty();
  };
  if (pending("disk_timeout", "flag_disk_timeout")) {
    if (g_pEventLogd) g_pEventLogd->WriteDiskTimeout();
    return TRUE;
  }
  if (pending("disk_error", "flag_disk_error")) {
    if (g_pEventLogd) g_pEventLogd->WriteDiskError();
    return TRUE;
  }
  return FALSE;
}

BOOL CRecordFileManager::GetDiskAbnormalStatus() {
  // The volume table of this build is a fixed text, not the disks' state:
  // reporting from it would raise the abnormal-disk event on every query.
  for (const std::atomic<BOOL>& fault : m_folderFault) {
    if (fault.load()) return TRUE;
  }
  return m_bDiskAbnormalForced.load();
}

void CRecordFileManager::SetDiskStates(BOOL full, BOOL abnormal) {
  SetDiskFull(full);
  m_bDiskAbnormalForced.store(abnormal);
}
