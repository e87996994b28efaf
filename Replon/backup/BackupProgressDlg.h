// CBackupProgressDlg: the transfer of a backup. A worker thread sends
// BACKUPINIT, downloads the listed files one by one, cuts a hard-disk
// backup to its range once all have come (CutBackupToRange rewrites files:
// never on the window's thread) and ends; the dialog's thread drives the
// rows, Pause/Resume, Cancel and the done box through OnTimer and the
// button handlers (a window calls them; RunModal runs them headless).
// BACKUPUNINIT goes once per closing.
//
// Threads: Setup, SetTimings, SetDownload, SetCut and the On... handlers on
// the dialog's thread; the worker touches only the client, the backup
// info, the index with the sizes (m_indexMu), the cut's result (m_cutMu)
// and the flags; Rows may be read on any thread. Lock order: m_indexMu or
// m_cutMu before m_rowMu.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Replon/backup/BackupCut.h"
#include "Replon/net/QVPPClient.h"
#include "base/Mutex.h"
#include "clientkit/res/DateTime.h"

namespace replon {

struct BackupRow {
  std::string no, name, status, size;
};

struct BackupProgressTimings {
  DWORD timerMs = 100;        // both timers' period
  DWORD pauseWaitMs = 25000;  // Pause waits this long for the worker
  DWORD closeWaitMs = 10000;  // closing waits this long, then joins
};

class CBackupProgressDlg {
 public:
  // One file's download; the client's BackupBegin unless replaced.
  typedef std::function<bool(CQVPPClient& client, const std::string& url, DWORD session, CClientBackupInfo& info,
                             size_t index, std::atomic<uint64_t>& received)>
      Download;
  // The cut of a finished hard-disk backup; CutBackupToRange unless replaced.
  typedef std::function<BackupCutResult(const std::vector<std::string>& localPaths, const clientkit::CDateTime& start,
                                        const clientkit::CDateTime& end)>
      Cut;

  CBackupProgressDlg();
  ~CBackupProgressDlg();
  CBackupProgressDlg(const CBackupProgressDlg&) = delete;
  CBackupProgressDlg& operator=(const CBackupProgressDlg&) = delete;

  // FALSE for an empty camera mask.
  BOOL Setup(const std::string& address, DWORD port, DWORD session, const std::string& backupFolder,
             const clientkit::CDateTime& start, const clientkit::CDateTime& end, DWORD maskLow, DWORD maskHigh,
             BOOL eventLog, BOOL counterLog, BOOL systemLog, BOOL posRecord, BOOL toDisc,
             std::vector<std::string>* discList);
  void SetTimings(const QvppClientTimings& client, const BackupProgressTimings& dialog);
  void SetDownload(Download d) { m_download = std::move(d); }
  void SetCut(Cut c) { m_cut = std::move(c); }

  // The dialog's thread.
  void OnInitDialog();
  void OnTimer(int id);
  void OnPause();
  // Not while the worker cuts the backup: the done box ends the dialog.
  void OnCancel();
  // Opens the dialog and runs its timers until it closes; each period,
  // user(dlg) may press buttons. Without one, a finished backup is closed
  // with "Done". Returns the result code.
  int RunModal(const std::function<void(CBackupProgressDlg&)>& user = nullptr);

  // 0 completed, 1 transfer failed, 2 BACKUPINIT failed, 3 cancelled.
  int Result() const { return m_nResult; }
  bool Closed() const { return m_nClosedWith != 0; }
  int ClosedWith() const { return m_nClosedWith; }  // IDOK or IDCANCEL
  std::string GetServerInfo() const { return std::string(); }
  std::vector<BackupRow> Rows() const;
  std::string PauseCaption() const { return m_pauseCaption; }
  bool PauseEnabled() const { return m_bPauseEnabled; }
  std::string CancelCaption() const { return m_cancelCaption; }
  bool Animating() const { return m_bAnimating; }
  bool Cutting() const { return m_bCutting; }
  bool TimerOn(int id) const { return id == 1 ? m_bTimer1 : m_bTimer2; }
  uint64_t TotalBytes() const { return m_total; }
  size_t FileCount() const { return m_files.size(); }

 private:
  void WorkerProc();
  void Post(int request);
  void DoInit();
  void DoTransfer();
  void DoCut();
  // The done box, once the worker's cut has ended; false while it runs.
  bool ShowCutResult();
  void StopAll();
  void StopWorker();
  void Close(int how) { m_nClosedWith = how; }
  bool WaitDone(DWORD ms);
  void SetRowStatus(size_t row, const std::string& status);
  std::string Url() const { return "qvpp://" + m_address + "/"; }

  std::string m_address;
  DWORD m_port = 5160, m_session = 0;
  clientkit::CDateTime m_start, m_end;
  uint64_t m_mask = 0;
  bool m_toDisc = false;
  std::vector<std::string>* m_discList = nullptr;
  std::unique_ptr<CClientBackupInfo> m_info;
  std::vector<std::string> m_files;  // remote paths, fixed once BACKUPINIT answered
  CQVPPClient m_client;
  Download m_download;
  Cut m_cut;
  BackupProgressTimings m_timings;

  std::thread m_worker;
  CMutex m_reqMu;
  std::condition_variable_any m_reqCv;
  std::deque<int> m_requests GUARDED_BY(m_reqMu);

  CMutex m_doneMu;
  std::condition_variable_any m_doneCv;
  bool m_bDone GUARDED_BY(m_doneMu) = false;
  bool m_bExited GUARDED_BY(m_doneMu) = false;
  std::atomic<bool> m_bInit{false};

  CMutex m_indexMu ACQUIRED_BEFORE(m_rowMu);
  size_t m_nCurrent GUARDED_BY(m_indexMu) = 0;
  std::vector<uint64_t> m_sizes GUARDED_BY(m_indexMu);
  std::atomic<bool> m_bStopped{false};
  std::atomic<bool> m_bCancelling{false};
  std::atomic<bool> m_bPausedByUser{false};
  std::atomic<int> m_nResult{0};

  CMutex m_cutMu ACQUIRED_BEFORE(m_rowMu);
  std::vector<std::string> m_cutPaths GUARDED_BY(m_cutMu);  // set before the cut is asked for
  bool m_bCutDone GUARDED_BY(m_cutMu) = false;
  BackupCutResult m_cutResult GUARDED_BY(m_cutMu);
  std::atomic<bool> m_bCutting{false};  // a cut asked for, its box not yet shown

  mutable CMutex m_rowMu;  // rows are read by other threads in tests
  std::vector<BackupRow> m_rows GUARDED_BY(m_rowMu);
  size_t m_nLastShown = 0;
  std::string m_pauseCaption, m_cancelCaption;
  bool m_bPauseEnabled = false;
  bool m_bAnimating = false;
  bool m_bTimer1 = false, m_bTimer2 = false;
  bool m_bStoppedAll = false;
  uint64_t m_total = 0;
  int m_nClosedWith = 0;
};

}  // namespace replon
