#include "Replon/backup/BackupProgressDlg.h"

#include <chrono>
#include <cstdio>

#include "Replon/backup/BackupText.h"
#include "clientkit/platform/UiServices.h"

namespace replon {

namespace ck = clientkit;

namespace {

constexpr int kInit = 2, kTransfer = 3, kEnd = 4, kCut = 5;

std::string SizeText(uint64_t bytes) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%uKB", static_cast<unsigned>(bytes <= 1024 ? 1 : bytes / 1024));
  return buf;
}

}  // namespace

CBackupProgressDlg::CBackupProgressDlg()
    : m_download([](CQVPPClient& c, const std::string& url, DWORD session, CClientBackupInfo& info, size_t index,
                    std::atomic<uint64_t>& received) { return c.BackupBegin(url, session, info, index, received); }),
      m_cut(CutBackupToRange) {}

CBackupProgressDlg::~CBackupProgressDlg() { StopWorker(); }

BOOL CBackupProgressDlg::Setup(const std::string& address, DWORD port, DWORD session, const std::string& backupFolder,
                               const ck::CDateTime& start, const ck::CDateTime& end, DWORD maskLow, DWORD maskHigh,
                               BOOL eventLog, BOOL counterLog, BOOL systemLog, BOOL posRecord, BOOL toDisc,
                               std::vector<std::string>* discList) {
  m_address = address;
  m_port = port;
  m_session = session;
  m_start = start;
  m_end = end;
  m_mask = (uint64_t(maskHigh) << 32) | maskLow;
  m_toDisc = toDisc != 0;
  m_discList = discList;
  if (!m_info) m_info.reset(new CClientBackupInfo);
  m_info->m_sBakDestPath = backupFolder.c_str();
  m_info->m_bIncludeEventLog = eventLog;
  m_info->m_bIncludeCounterLog = counterLog;
  m_info->m_bIncludeSystemLog = systemLog;
  m_info->m_bIncludePosRecord = posRecord;
  return m_mask != 0;
}

void CBackupProgressDlg::SetTimings(const QvppClientTimings& client, const BackupProgressTimings& dialog) {
  m_client.SetTimings(client);
  m_timings = dialog;
}

std::vector<BackupRow> CBackupProgressDlg::Rows() const {
  CMutexLock lock(m_rowMu);
  return m_rows;
}

void CBackupProgressDlg::SetRowStatus(size_t row, const std::string& status) {
  CMutexLock lock(m_rowMu);
  if (row < m_rows.size()) m_rows[row].status = status;
}

void CBackupProgressDlg::Post(int request) {
  CMutexLock lock(m_reqMu);
  m_requests.push_back(request);
  m_reqCv.notify_one();
}

void CBackupProgressDlg::WorkerProc() {
  for (;;) {
    int request = 0;
    {
      CMutexLock lock(m_reqMu);
      while (m_requests.empty()) m_reqCv.wait(m_reqMu);
      request = m_requests.front();
      m_requests.pop_front();
    }
    if (request == kEnd) break;
    if (request == kInit) DoInit();
    if (request == kTransfer) DoTransfer();
    if (request == kCut) DoCut();
  }
  CMutexLock lock(m_doneMu);
  m_bExited = true;
  m_doneCv.notify_all();
}

void CBackupProgressDlg::DoInit() {
  m_nResult = 0;
  {
    CMutexLock lock(m_indexMu);
    m_nCurrent = 0;
  }
  m_client.SetPort(static_cast<int>(m_port));
  if (!m_client.BackupInit(Url(), m_session, m_start, m_end, m_mask, true, *m_info)) m_nResult = 2;
  for (const auto& f : m_info->m_vFileList) m_files.push_back(f.c_str());
  {
    CMutexLock lock(m_doneMu);
    m_bDone = false;
  }
  m_bInit = true;
}

void CBackupProgressDlg::DoTransfer() {
  m_client.SetPort(static_cast<int>(m_port));
  for (;;) {
    size_t index;
    {
      CMutexLock lock(m_indexMu);
      index = m_nCurrent;
    }
    if (index >= m_files.size() || m_bStopped) break;
    std::atomic<uint64_t> received{0};
    if (m_download(m_client, Url(), m_session, *m_info, index, received)) {
      CMutexLock lock(m_indexMu);
      m_sizes.push_back(received.load());
      m_nCurrent = index + 1;
    } else {
      m_nResult = m_bCancelling || m_bPausedByUser ? 3 : 1;
      m_bStopped = true;
      break;
    }
  }
  CMutexLock lock(m_doneMu);
  m_bDone = true;
  m_doneCv.notify_all();
}

void CBackupProgressDlg::DoCut() {
  std::vector<std::string> paths;
  {
    CMutexLock lock(m_cutMu);
    paths = m_cutPaths;
  }
  BackupCutResult result = m_cut(paths, m_start, m_end);
  CMutexLock lock(m_cutMu);
  m_cutResult = std::move(result);
  m_bCutDone = true;
}

bool CBackupProgressDlg::ShowCutResult() {
  BackupCutResult cut;
  {
    CMutexLock lock(m_cutMu);
    if (!m_bCutDone) return false;
    cut = m_cutResult;
  }
  m_bCutting = false;
  m_bTimer1 = false;
  m_total = cut.bytes;
  char text[512];
  std::string said = BackupTextWithSize(33026, m_total);
  if (cut.keptWhole > 0) {
    snprintf(text, sizeof(text), BackupText(kBackupTextKeptWhole).c_str(), cut.keptWhole);
    said += "\n";
    said += text;
  }
  for (const std::string& name : cut.digestFails) {
    snprintf(text, sizeof(text), BackupText(kBackupTextDigestFails).c_str(), name.c_str());
    said += "\n";
    said += text;
  }
  ck::Ui().MessageBox(0, said, BackupText(201), ck::MB_OK | ck::MB_ICONINFORMATION);
  // All is done: the window goes with the box rather than waiting for
  // "Done", which would only ask a second press before the viewer writes
  // the backup's description files.
  OnCancel();
  return true;
}

bool CBackupProgressDlg::WaitDone(DWORD ms) {
  CMutexLock lock(m_doneMu);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!m_bDone && m_doneCv.wait_until(m_doneMu, until) == std::cv_status::no_timeout) {
  }
  return m_bDone;
}

void CBackupProgressDlg::OnInitDialog() {
  if (!m_worker.joinable()) m_worker = std::thread([this] { WorkerProc(); });
  {
    CMutexLock lock(m_rowMu);
    m_rows.clear();
  }
  m_bTimer2 = true;
  m_bPauseEnabled = false;
  m_pauseCaption = BackupText(33018);
  m_cancelCaption = BackupText(123);
  m_bAnimating = true;
  Post(kInit);
}

void CBackupProgressDlg::OnTimer(int id) {
  if (id == 2 && m_bTimer2) {
    if (!m_bInit) return;
    m_bTimer2 = false;
    if (m_nResult != 0) {
      StopAll();
      Close(ck::IDOK);
      return;
    }
    {
      CMutexLock lock(m_rowMu);
      for (size_t i = 0; i < m_files.size(); ++i) {
        std::string folder, name, local;
        // The same confinement the download applies; a refused name keeps
        // its server form and fails when its turn comes.
        if (CQVPPClient::LocalBackupPath(m_files[i], folder, name)) {
          local = std::string(m_info->m_sBakDestPath.c_str()) + "/" + folder + name;
        } else {
          local = m_files[i];
        }
        m_rows.push_back(BackupRow{std::to_string(i + 1), local, std::string(), std::string()});
        if (m_discList) m_discList->push_back(local);
      }
    }
    m_bStopped = false;
    Post(kTransfer);
    m_bTimer1 = true;
    m_bPauseEnabled = true;
    return;
  }
  if (id != 1 || !m_bTimer1) return;
  if (m_bCutting) {
    ShowCutResult();
    return;
  }
  size_t current;
  {
    CMutexLock lock(m_indexMu);
    current = m_nCurrent;
    CMutexLock rows(m_rowMu);
    for (size_t i = m_nLastShown; i < current && i < m_rows.size(); ++i) {
      m_rows[i].status = BackupText(33025);
      m_rows[i].size = SizeText(m_sizes[i]);
    }
  }
  bool done;
  {
    CMutexLock lock(m_doneMu);
    done = m_bDone;
  }
  if (done) {
    m_bTimer1 = false;
    m_bAnimating = false;
    if (current == m_files.size()) {
      m_total = 0;
      {
        CMutexLock lock(m_indexMu);
        for (uint64_t s : m_sizes) m_total += s;
      }
      m_bPauseEnabled = false;
      m_cancelCaption = BackupText(33025);
      if (m_toDisc) {
        OnCancel();
      } else {
        // The recorder sends whole files: the worker cuts them to the range,
        // the timer ticking on until its result is in.
        {
          CMutexLock lock(m_cutMu);
          m_cutPaths.clear();
          CMutexLock rows(m_rowMu);
          for (const BackupRow& r : m_rows) m_cutPaths.push_back(r.name);
        }
        m_bCutting = true;
        m_bTimer1 = true;
        Post(kCut);
      }
    } else if (m_nResult != 0) {
      SetRowStatus(current, m_nResult == 3 ? BackupText(33019) : std::string("Failed"));
      m_nLastShown = current;
      m_pauseCaption = BackupText(33020);
    }
    return;
  }
  SetRowStatus(current, BackupText(33027));
  m_nLastShown = current;
}

void CBackupProgressDlg::OnPause() {
  if (!m_bPauseEnabled || Closed()) return;
  size_t current;
  {
    CMutexLock lock(m_indexMu);
    current = m_nCurrent;
  }
  if (!m_bStopped) {
    SetRowStatus(current, BackupText(33019));
    m_pauseCaption = BackupText(33020);
    m_bAnimating = false;
    m_bPausedByUser = true;
    m_client.CancelBackup();
    m_bStopped = true;
    if (!WaitDone(m_timings.pauseWaitMs)) {
      StopAll();
      m_nResult = 1;
      Close(ck::IDOK);
    }
    return;
  }
  m_client.ResetCancel();
  m_nResult = 0;
  m_pauseCaption = BackupText(33018);
  m_bAnimating = true;
  m_bPausedByUser = false;
  {
    CMutexLock lock(m_doneMu);
    m_bDone = false;
  }
  m_bStopped = false;
  Post(kTransfer);
  m_bTimer1 = true;
}

void CBackupProgressDlg::OnCancel() {
  // The cut rewrites files and cannot stop halfway; its box ends the dialog.
  if (Closed() || m_bCutting) return;
  m_bCancelling = true;
  size_t current;
  {
    CMutexLock lock(m_indexMu);
    current = m_nCurrent;
  }
  if (!m_files.empty() && current < m_files.size()) {
    if (ck::Ui().MessageBox(0, BackupText(33017), BackupText(337), ck::MB_YESNO | ck::MB_ICONQUESTION) != ck::IDYES) {
      m_bCancelling = false;
      return;
    }
    m_nResult = 3;
  }
  const bool running = !m_bStopped;
  StopAll();
  if (running && current < m_files.size()) SetRowStatus(current, BackupText(33019));
  Close(ck::IDCANCEL);
}

void CBackupProgressDlg::StopWorker() {
  if (!m_worker.joinable()) return;
  // A running download would hold the worker: cut it first.
  m_bStopped = true;
  m_client.CancelBackup();
  Post(kEnd);
  {
    CMutexLock lock(m_doneMu);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timings.closeWaitMs);
    while (!m_bExited && m_doneCv.wait_until(m_doneMu, until) == std::cv_status::no_timeout) {
    }
  }
  // Every wait of the client is bounded, so the join ends.
  m_worker.join();
}

void CBackupProgressDlg::StopAll() {
  if (m_bStoppedAll) return;
  m_bStoppedAll = true;
  m_bTimer1 = m_bTimer2 = false;
  m_bAnimating = false;
  // The worker goes first: BACKUPUNINIT closes the connection it reads.
  StopWorker();
  m_client.SetPort(static_cast<int>(m_port));
  m_client.ResetCancel();
  m_client.BackupUninit(Url(), m_session);
  CMutexLock lock(m_doneMu);
  m_bDone = false;
}

int CBackupProgressDlg::RunModal(const std::function<void(CBackupProgressDlg&)>& user) {
  OnInitDialog();
  while (!Closed()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_timings.timerMs));
    OnTimer(2);
    OnTimer(1);
    if (Closed()) break;
    if (user) {
      user(*this);
    } else if (!m_bTimer1 && !m_bTimer2) {
      // Nobody to answer: a finished backup is closed with "Done", a
      // failed one keeps its code.
      if (m_nResult == 0) {
        OnCancel();
      } else {
        StopAll();
        Close(ck::IDOK);
      }
    }
  }
  return m_nResult;
}

}  // namespace replon
