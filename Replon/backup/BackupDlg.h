// CBackupDlg: what to back up from the current playback server (range,
// cameras in pages of sixteen, medium, logs) and its size estimate. The
// model holds the controls' state; a window draws it and forwards the
// user's clicks. Messages go through clientkit's Ui().
#pragma once

#include <cstdint>
#include <string>

#include "Replon/net/QVPPClient.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class CQvDb;

// What the dialog reads of the server entry, the instance's engine and its
// feature switches.
struct BackupDlgSource {
  bool hasServer = true;
  int serverType = 1;  // 0 Halvane, 1 Sentrio, else other
  bool remote = true;  // else the local record database
  std::string address;
  DWORD port = 5160;
  DWORD session = 0;
  QvppClientTimings timings;
  int cameraCount = 0;  // of the server's day logs
  // The loaded recording and its cue points (ms from begin, -1 unset).
  clientkit::CDateTime begin, end;
  int cueIn = -1, cueOut = -1;
  uint64_t engineMask = 0;
  bool enginePos = false;
  // Feature switches.
  bool allowCd = true, allowHardDisk = true, allowDvd = false;
  bool showSystemLog = false, showCounterLog = false, showPos = false;
  bool eventLogUnavailable = false;
  // The local estimate.
  CQvDb* recordDb = nullptr;
  std::string languageCode;
};

// The instance's engine, switches and the application's current server.
BackupDlgSource BackupSourceFromApp(int instance);

struct BackupCameraBox {
  std::string caption;
  bool checked = false;
  bool enabled = false;
};

class CBackupDlg {
 public:
  explicit CBackupDlg(const BackupDlgSource& source) : m_src(source) {}

  // False when there is no current server entry (the dialog stops early).
  bool OnInitDialog();
  void OnPageChange(int page);
  void OnCameraBox(int n);
  void OnSelectAll();
  void OnDeselectAll();
  void SetMedia(int media);
  // True: the choices are accepted (IDOK).
  bool OnOK();
  // The estimate shown, in bytes; -1 when abandoned (no database).
  long long OnCalculateSize();

  // Exchanged with the viewer's settings.
  std::string m_strBackupFolder;
  int m_nMedia = -1;  // 0 CD-ROM, 1 DVD, 2 hard disk
  BOOL m_bEventLog = 0, m_bSystemLog = 0, m_bCounterLog = 0, m_bPosRecord = 0;

  // The pickers: date and time of each end.
  clientkit::CDateTime m_startPick, m_endPick;
  // Results of the selection collector.
  clientkit::CDateTime m_start, m_end;
  uint64_t m_cameraMask = 0;

  // Controls.
  int PageCount() const { return m_nPages; }
  int Page() const { return m_nPage; }
  const BackupCameraBox& Box(int n) const { return m_boxes[n]; }
  bool CameraFlag(int i) const { return m_flags[i] != 0; }
  bool FolderEnabled() const { return m_bFolderEnabled; }
  bool CdEnabled() const { return m_bCdEnabled; }
  bool DvdEnabled() const { return m_bDvdEnabled; }
  bool HardDiskEnabled() const { return m_bHardDiskEnabled; }
  bool EventLogEnabled() const { return m_bEventLogEnabled; }
  bool SystemLogShown() const { return m_src.showSystemLog; }
  bool CounterLogShown() const { return m_src.showCounterLog; }
  bool PosShown() const { return m_src.showPos; }
  bool PosEnabled() const { return m_bPosEnabled; }

 private:
  void CollectSelection();
  // False (warning shown) when a recorder's range spans more than a day.
  bool OneDayRule();
  void Warn(UINT id);

  BackupDlgSource m_src;
  int m_nPages = 0;
  int m_nPage = 0;
  BackupCameraBox m_boxes[16];
  int m_flags[64] = {};
  bool m_bFolderEnabled = false, m_bCdEnabled = false, m_bDvdEnabled = false, m_bHardDiskEnabled = false;
  bool m_bEventLogEnabled = true, m_bPosEnabled = false;
};

}  // namespace replon
