// FtpArchiveHandler: the archive handler of the FTP kind. StartArchive (on
// the archive process's main thread) prepares a run of yesterday's window
// and starts one worker, which uploads the run's record log, camera indexes
// and record files into the server's folder tree
//
//   R/YYYYMMDD/record.log, C%05d.rcd, C%05d/   (R the remote root; the range start's day)
//   R/<file's own day>/C%05d/hh/C%05dA<start>.dat
//
// retrying and reconnecting every 256 ticks, and at the end lists the files
// it could not upload in "backup_unfinished.log" (CR LF lines) in the
// process's working folder and removes the run's working folder. The run
// keeps its journal (services/ArchiveJournal.h) meanwhile.
//
// Threads: the main thread calls every public member; the worker reads the
// stop request (m_csParam), walks and marks the upload list, and writes the
// two statuses (single words the main thread reads without a lock; a final
// status is set once, after the list of files left over is written). The
// list is filled before the worker starts and cleared only after it was
// joined. m_cs and m_csParam are never held together.
#pragma once

#include <atomic>
#include <list>
#include <string>

#include "base/QvSync_linux.h"
#include "base/wxutil_linux.h"
#include "services/ArchiveHandler.h"

struct NetBuf;

// The mask of the worker's tick counter: a connection is tried when it is 0.
constexpr int RECONNECT_INTERVAL = 255;

class FtpArchiveHandler : public IArchiveHandler {
 public:
  FtpArchiveHandler();
  ~FtpArchiveHandler() override;

  ARCHIVE_TYPE getType() override { return kARCHIVE_FTP; }
  const char* getShortName() override { return "FTP"; }
  const char* getDescription() override { return "FTP Archive Handler"; }
  // TRUE when a run was prepared and its worker started, or one exists.
  // Reports 1 through alert just before the worker starts.
  BOOL StartArchive(cb_alert alert) override;
  // Asks the worker to stop and joins it (TRUE), FALSE without one; the
  // upload list is cleared either way. alert is not called.
  BOOL StopArchive(cb_alert alert) override;
  void Reclaim() override;
  BOOL NeedStop() override;
  BOOL SetArchiveServer(IArchiveServerSetting* server) override;
  IArchiveServerSetting* GetArchiveServer() override;
  ARCHIVE_STATUS GetArchiveStatus() override;
  void SetArchiveStatus(ARCHIVE_STATUS status) override { m_Status = status; }
  ARCHIVE_STATUS GetArchiveErrorStatus() override;
  void SetArchiveErrorStatus(ARCHIVE_STATUS status) override { m_ErrorStatus = status; }

  // A worker exists (also one that ended and was not joined yet).
  bool isRunning();
  BOOL GetFirstItem(UploadItem& item);
  BOOL GetNextItem(UploadItem& item);
  BOOL SetCurrItemFinished();
  // Writes the unfinished entries to file (created or emptied); TRUE when
  // there was one, otherwise the file is removed.
  BOOL OutputUnfinishedFileList(const char* file);

 private:
  class CWorker : public CQvThread {
   public:
    explicit CWorker(FtpArchiveHandler* h) : m_h(h) {}
    ~CWorker() override { Close(0, TRUE); }

   protected:
    DWORD ThreadProc() override;

   private:
    FtpArchiveHandler* m_h;
  };
  friend void FtpArchiveThreadProc(FtpArchiveHandler* h);

  CQvCritSec m_cs;
  CWorker* m_worker GUARDED_BY(m_cs);
  CQvCritSec m_csParam;
  DWORD m_dwParam GUARDED_BY(m_csParam);  // 1: the worker is asked to stop
  std::list<UploadItem> m_upfiles;
  std::list<UploadItem>::iterator curr;
  std::atomic<ARCHIVE_STATUS> m_Status;
  std::atomic<ARCHIVE_STATUS> m_ErrorStatus;
};

// The worker's body.
void FtpArchiveThreadProc(FtpArchiveHandler* h);

// Ends *conn (when there is one) and opens a new connection with the
// handler's idle and progress callbacks; 0, or -1.
int PrepareConnection(NetBuf** conn, IArchiveServerSetting* server, void* arg);
// The server as the run's journal names it: host, port, user and remote
// folder, no password.
std::string ServerText(const IArchiveServerSetting& server);
// Deletes remote on server over a connection of its own.
void DeleteOnServer(IArchiveServerSetting* server, const char* remote);
// Makes every folder of path, parents first; existing ones do no harm.
int MkdirHelper(NetBuf* conn, const char* path);
// Uploads local as remote: 0 uploaded, -1 failed, 1 stopped. attempts <= 0:
// no limit. A failed attempt is retried on a new connection once the tick
// counter comes round; that connection stays the run's. What a failed
// attempt left under remote is deleted before the retry and before -1.
int PutFileHelper(IArchiveHandler* h, IArchiveServerSetting* server, NetBuf** conn, const char* local,
                  const char* remote, int attempts);
// Idle callback: 0 (abort the wait) when the handler is asked to stop.
int cbFtpIdle(NetBuf* conn, int xfered, void* arg);
// Progress callback: 1 (cancel) when the handler is asked to stop.
int cbFtpPut(long sent, long fsize, void* arg);
