#include "services/BackupPrepare.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "POS/PosRecord.h"
#include "POS/PosRecordQuery.h"
#include "POS/VideoTaggerContainer.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "base/utils_files.h"
#include "core/QvEventLog.h"
#include "core/QvEventLogQuery.h"

namespace {

constexpr int kBatchRows = 1000;

}  // namespace

BOOL PrepareEventLog(const QvString&, const QvString& bkPath, CDateTime start, CDateTime end, DWORD64 SelectCamera) {
  if (end < start) QV_ASSERT_FAILF("event log of a backup: the range ends before it starts");
  CQvEventLog db;
  if (!db.OpenConnection("EventLog.db", bkPath.c_str())) return FALSE;
  CQvEventLogQuery query;
  int count = 0;
  query.Query(nullptr, nullptr, &start, &end, count);
  const int rows = query.GetResultCount();
  for (int first = 0; first < rows; first += kBatchRows) {
    db.InsertBegin();
    for (int i = first; i < std::min(rows, first + kBatchRows); ++i) {
      EventLogBasket b;
      if (!query.GetResult(i, b)) continue;
      if (b.channelIndex < 0 || b.channelIndex >= 64 || !((SelectCamera >> b.channelIndex) & 1)) continue;
      if (!db.InsertEvent(b.eventNumber, b.logTime, static_cast<int>(b.channelIndex), static_cast<DWORD>(b.cameraId),
                          nullptr)) {
        return FALSE;
      }
    }
    if (!db.InsertEnd()) return FALSE;
  }
  return TRUE;
}

BOOL IsPosExist(const std::vector<DWORD>& vPosList, DWORD id) {
  return std::find(vPosList.begin(), vPosList.end(), id) != vPosList.end() ? TRUE : FALSE;
}

BOOL IsCameraAssociated(const std::vector<ECamera_Association>& vAssociatedList, DWORD camId) {
  for (const ECamera_Association& a : vAssociatedList) {
    if (a.CameraId == camId) return TRUE;
  }
  return FALSE;
}

void GetPosListFromSelectedCamera(const std::vector<DWORD>& vCamList, std::vector<DWORD>& vPosList,
                                  std::vector<EPOS_Setting>& vPosSetting) {
  vPosList.clear();
  vPosSetting.clear();
  CVideoTaggerContainer* list = g_pVideoTaggerContainer;
  if (list == nullptr) return;
  struct Devices {
    int count;
    IVideoTagger* (CVideoTaggerContainer::*get)(int);
  };
  for (const Devices& devices :
       {Devices{list->GetVideoTaggerCount(), &CVideoTaggerContainer::GetIVideoTagger},
        Devices{list->GetDeletedVideoTaggerCount(), &CVideoTaggerContainer::GetIVideoTagger_Deleted}}) {
    for (int i = 0; i < devices.count; ++i) {
      IVideoTagger* t = (list->*devices.get)(i);
      // The device list keeps no empty slots: one ends the whole search.
      const EPOS_Setting* s = t != nullptr ? t->GetSetting() : nullptr;
      if (s == nullptr) return;
      for (DWORD cam : vCamList) {
        if (IsCameraAssociated(s->vAssociation, cam) && !IsPosExist(vPosList, s->PosId)) {
          vPosList.push_back(s->PosId);
          vPosSetting.push_back(*s);
        }
      }
    }
  }
}

namespace {

// The day folders (on every volume) of the days from first to last, oldest
// day first.
QvStrings DayFoldersBetween(long first, long last) {
  QvStrings names, folders;
  FindAllDateFolder(names);
  for (const QvString& name : names) {
    const long day = atol(name.c_str());
    if (day < first || day > last) continue;
    QvStrings found;
    FindDateFolder(name.c_str(), found);
    folders.insert(folders.end(), found.begin(), found.end());
  }
  return folders;
}

long DayNumber(const CDateTime& t) { return t.GetYear() * 10000L + t.GetMonth() * 100L + t.GetDay(); }

}  // namespace

BOOL PreparePosRecord(CBackupInfo& info, const QvString& sBackupPath, CDateTime& startDateTime, CDateTime& endDateTime,
                      DWORD64 u64SelectedCamera) {
  char startDay[16], endDay[16];
  snprintf(startDay, sizeof(startDay), "%04d%02d%02d", startDateTime.GetYear(), startDateTime.GetMonth(),
           startDateTime.GetDay());
  snprintf(endDay, sizeof(endDay), "%04d%02d%02d", endDateTime.GetYear(), endDateTime.GetMonth(), endDateTime.GetDay());
  PosRecord out;
  const QvString folder = sBackupPath + "/";
  if (!out.OpenConnection("PosRecord.db", folder.c_str())) {
    QV_ASSERT_FAILF("backup POS database not made in %s", sBackupPath.c_str());
    return FALSE;
  }
  // Every day of the range, not only its first and last: the days between
  // hold rows of the range too. A range that ends before it starts still
  // reads its two days (and finds no row).
  const long first = DayNumber(startDateTime), last = DayNumber(endDateTime);
  const QvStrings days = DayFoldersBetween(std::min(first, last), std::max(first, last));
  if (days.empty()) {
    QV_ASSERT_FAILF("no day folder from %s to %s", startDay, endDay);
    return FALSE;
  }
  std::vector<DWORD> cameras, posIds;
  std::vector<EPOS_Setting> settings;
  for (const QvString& day : days) {
    // Read-write, so that a day without a POS database gets an empty one.
    PosRecordQuery query;
    if (!query.OpenConnection("PosRecord.db", day.c_str(), FALSE)) {
      QV_ASSERT_FAILF("POS database of %s not readable", day.c_str());
      return FALSE;
    }
    for (int j = 0; j < NUM_OF_IPCAM && j < 64; ++j) {
      if (!((u64SelectedCamera >> j) & 1)) continue;
      const DWORD id = static_cast<DWORD>(atol(g_CameraID.Get(j).c_str()));
      if (std::find(cameras.begin(), cameras.end(), id) == cameras.end()) cameras.push_back(id);
    }
    GetPosListFromSelectedCamera(cameras, posIds, settings);
    int count = 0;
    if (!query.Query(QvString(), posIds, &startDateTime, &endDateTime, count)) continue;
    for (int i = 0; i < count; ++i) {
      PosRecordBasket row;
      if (!query.GetResult(i, row)) continue;
      out.InsertPosRecord(row.logTime, row.pos_id, row.description.c_str(), row.codepage, row.camera_id.c_str());
    }
  }
  info.Add("PosRecord.db");
  const QvString posFolder = sBackupPath + "/pos";
  QvMakeDir(posFolder.c_str(), 0777);
  CQvPosSettingXML::FlushPosSettingToXML(settings, (posFolder + "/PosSetup.xml").c_str());
  info.Add("pos/PosSetup.xml");
  return TRUE;
}
