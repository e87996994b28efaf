// The archive handler interface of the archive process: one daily archive
// task (its execution minute, its time window, the cameras it covers, its
// backup server and the date-time range of the run in progress), with the
// run itself left to the kind of server behind it. FTP is the only kind.
//
// Threads: the archive process's main thread sets the schedule and server
// and starts, stops and reclaims runs; a handler's own worker reads only
// what the run copied for itself (see FtpArchiveHandler.h).
#pragma once

#include <cstdint>

#include "base/DateTime_linux.h"
#include "base/Types.h"

enum ARCHIVE_TYPE { kARCHIVE_UNKNOWN = 0, kARCHIVE_FTP = 1 };

// The status of a run; the error status takes kARCHIVE_UNABLEACCESS too.
enum ARCHIVE_STATUS {
  kARCHIVE_NONE = 0,          // no run, or no worker
  kARCHIVE_RUNNING = 1,       // a run is in progress
  kARCHIVE_UNFINISHED = 2,    // the list was worked through, some files not uploaded
  kARCHIVE_FINISH = 3,        // the list was worked through
  kARCHIVE_ERROR = 4,         // the run ended before its list was worked through
  kARCHIVE_UNABLEACCESS = 5,  // error status: no usable connection yet
  kARCHIVE_STOP = 6,          // declared; nothing sets it
};

// The report function: takes a report code of the archive process (1-5).
typedef void (*cb_alert)(int code);

// The number of cameras an archive task covers.
constexpr int ARCHIVE_CAMERA_COUNT = 9;

// One backup server (fixed-size NUL-terminated text fields).
struct IArchiveServerSetting {
  char host[128];
  int port;
  char username[32];
  char password[32];
  char local_workspace[256];  // the working folder of a run
  char remote_path[256];      // the root folder on the server
  ARCHIVE_TYPE type;

  // Empties the five texts and sets port to -1; the type stays.
  void reset();
};

// One record file of a run's upload list.
struct UploadItem {
  int channel;        // camera index, 0-based
  int volumeID;       // index into VIDEODATA_PATH
  bool finished;      // uploaded in this run
  int64_t startTime;  // the file's start, the 100-ns count of a CDateTime; it names the file
};

class IArchiveHandler {
 public:
  IArchiveHandler();
  virtual ~IArchiveHandler();
  IArchiveHandler(const IArchiveHandler&) = delete;
  IArchiveHandler& operator=(const IArchiveHandler&) = delete;

  virtual ARCHIVE_TYPE getType() = 0;
  virtual const char* getShortName() = 0;
  virtual const char* getDescription() = 0;
  // Prepares a run of yesterday's window and starts its worker.
  virtual BOOL StartArchive(cb_alert alert) = 0;
  // Stops a run in progress; TRUE when there was one.
  virtual BOOL StopArchive(cb_alert alert) = 0;
  // Ends the worker and forgets the run (list, task times, status).
  virtual void Reclaim() = 0;
  virtual BOOL NeedStop() = 0;
  // FALSE for a time that is not valid (the old one stays).
  virtual BOOL SetArchiveExecTime(CDateTime& t);
  // FALSE unless both are valid; their order is not checked.
  virtual BOOL SetArchiveRange(CDateTime& start, CDateTime& end);
  // Bit i selects camera index i; bits from ARCHIVE_CAMERA_COUNT up are dropped.
  virtual void SetArchiveChannels(DWORD64 mask);
  virtual BOOL SetArchiveServer(IArchiveServerSetting* server) = 0;
  // FALSE for a null or empty path or without a server record.
  virtual BOOL SetWorkspace(const char* path);
  // A copy the caller owns; null without a server.
  virtual IArchiveServerSetting* GetArchiveServer() = 0;
  virtual ARCHIVE_STATUS GetArchiveStatus() = 0;
  virtual void SetArchiveStatus(ARCHIVE_STATUS status) = 0;
  virtual ARCHIVE_STATUS GetArchiveErrorStatus() = 0;
  virtual void SetArchiveErrorStatus(ARCHIVE_STATUS status) = 0;

  void SetEnableAutoArchive(bool enable) { m_bEnableAutoArchive = enable; }
  bool GetEnableAutoArchive() const { return m_bEnableAutoArchive; }
  BOOL GetArchiveRange(CDateTime& start, CDateTime& end);
  BOOL GetArchiveChannels(DWORD64& mask);
  // The range of the run prepared last and not yet reclaimed.
  BOOL GetTaskArchiveTime(CDateTime& start, CDateTime& end);
  // TRUE within the execution minute: the 60 seconds from the execution
  // time's hour and minute, where 23:59 stands for 00:00:00-00:00:59.
  BOOL IsTimeToExecute();

 protected:
  bool m_bEnableAutoArchive;
  CDateTime m_ExecTime;
  CDateTime m_StartTime;
  CDateTime m_EndTime;
  bool m_ArchiveChannels[ARCHIVE_CAMERA_COUNT];
  IArchiveServerSetting* m_ArchiveServerSetting;  // owned; null when none
  CDateTime m_archiveTime1;                       // task start
  CDateTime m_archiveTime2;                       // task end
};

// A new handler (caller owns it) for kARCHIVE_FTP; null for any other kind.
IArchiveHandler* CreateArchiveHandler(ARCHIVE_TYPE type);
// A new server record of the kind (caller owns it); null unless kARCHIVE_FTP.
IArchiveServerSetting* CreateArchiveServerSetting(ARCHIVE_TYPE type);
