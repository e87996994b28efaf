// CQvLogD: one of the daemon's two human-readable text logs in the recording
// day folder, the system log "vorn.log" and the event log "event.log"
// (reached through g_pSystemLogd and g_pEventLogd).
//
// Any thread adds entries; they wait in a queue in memory and only
// FlushToFile (the monitor's housekeeping turn every 2 s, a folder change and
// Stop) appends them to the file, so writers never wait for the disk. The web
// pages read the files back, so the line format is fixed:
//
//   "%d%s %04d-%02d-%02d %02d:%02d:%02d (%s) %s\n"
//   level number, level name, entry time, identifier, text
//
// e.g. "4CRIT 2010-05-04 08:00:05 () VORN System Started". A level outside
// 0-4 is written as "0DEBUG".
//
// Control characters (bytes below 0x20 and 0x7F) in an entry's text and
// identifier are written as '?': texts from outside (user names, hosts,
// device names) can never start a line of their own. The queue holds at most
// LOGD_MAX_PENDING entries; when the file cannot be written for long, the
// oldest are dropped.
//
// Thread-safe: every operation takes m_cs for its queue work only.
// FlushToFile takes the due entries out under m_cs and writes them holding
// only m_csFlush, so writers never wait for the disk; entries it could not
// write go back in front of newer ones. Lock order: m_csFlush, then m_cs.
// HandleChangeFolder and Stop flush before taking m_cs (not re-entrant).
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

enum LOG_LEVEL : int32_t {
  LOG_BEGIN = 0,
  LOG_DEBUG = 0,
  LOG_INFO = 1,
  LOG_NOTICE = 2,
  LOG_WARNING = 3,
  LOG_CRIT = 4,
  LOG_LAST = 5
};

// The level names, indexed by LOG_LEVEL.
extern const char* const LEVELTEXT[LOG_LAST];

// One pending line.
struct LogEntry {
  LOG_LEVEL level = LOG_DEBUG;
  CDateTime logTime;  // local time when the entry was made, whole seconds
  QvString logText;
  QvString identifier;  // "%d,%s": event type and camera id; may be empty
};

// Does nothing; a place to print entries while debugging.
void TRACELogEntry(LogEntry& entry);

// The most entries waiting for the file; older ones are dropped beyond it.
constexpr size_t LOGD_MAX_PENDING = 4096;
// Below this many free megabytes nothing is written and the queue is cut to
// the newest LOGD_LOW_DISK_KEEP entries, so logging never fills the disk.
constexpr unsigned int LOGD_MIN_FREE_MB = 100;
constexpr size_t LOGD_LOW_DISK_KEEP = 32;

// Where a log finds an I/O box's name: the event engine's device registry,
// which sits above the logs.
class IIOBoxNames {
 public:
  virtual ~IIOBoxNames() = default;
  // TRUE with the box's name; FALSE for an unknown box.
  virtual BOOL GetIOBOXName(DWORD dwIOBOXID, QvString& sIOBOXName) = 0;
};

class CQvLogD {
 public:
  // The free megabytes of the file system holding a folder (0 on failure).
  typedef unsigned int (*FreeSpaceQuery)(const char* folder);

  // logName: the file name inside the day folder. With a name the log accepts
  // entries at once (written once it has a folder); with null it accepts none.
  explicit CQvLogD(const char* logName);
  CQvLogD(const CQvLogD&) = delete;
  CQvLogD& operator=(const CQvLogD&) = delete;

  // Life cycle. Start == Initialize: FALSE for a null folder (the log then
  // accepts nothing) or a log without name; else the log moves to folder.
  BOOL Start(const char* folder);
  BOOL Initialize(const char* folder);
  // Moves the log to folder: entries for the old file are flushed there
  // first, then later flushes append to folder + "/" + name. The same folder
  // again changes nothing. FALSE when not initialized or folder is null.
  BOOL HandleChangeFolder(const char* folder);
  // Final flush; afterwards no file and no entries accepted. Entries the
  // flush could not write stay unwritten.
  BOOL Stop();

  // Queues a copy of the entry; FALSE when the log is not initialized.
  BOOL WriteLog(LogEntry& entry);
  // Queues an entry of the present time; identifier may be null.
  BOOL WriteLog(LOG_LEVEL level, QvString& text, const char* identifier);
  // Appends the queued entries that belong to the current file's day.
  // TRUE when the queue was empty or written; FALSE when not initialized,
  // the file does not open, or the disk is nearly full.
  BOOL FlushToFile();

  // Typed writers: each queues one entry of the present time and returns
  // what WriteLog returns, unless said otherwise.
  BOOL WriteSystemStart();
  BOOL WriteRecycle();
  BOOL WriteRecycleOver();
  // ch is the channel number counted from 1; ident is not used.
  BOOL WriteCameraLost(int ch, const char* ident);
  // "Connection restored: Camera %d": a lost camera is connected again.
  BOOL WriteCameraBack(int ch);
  // FALSE, queuing nothing, when the same device was written at most 2 s ago.
  BOOL WritePosConnectionLost(const char* sPosName, const char* ident);
  // Each box with its name from the registered names (empty without).
  BOOL WriteIOBOXConnectionLost(std::vector<unsigned long> vIOBOXID, const char* ident);
  BOOL WriteServiceLogin(const char* service, const char* user, const char* host);
  BOOL WriteLiveviewAccess(const char* user, const char* host, unsigned channel);
  BOOL WritePlaybackAccess(const char* user, const char* host, unsigned channel, CDateTime& startTime,
                           CDateTime& endTime);
  // status 1-5; any other queues nothing and gives FALSE.
  BOOL WriteArchiveLog(int status);
  // An empty or null text queues nothing and gives FALSE.
  BOOL WriteDDNSLog(const char* log);
  BOOL WriteDiskTimeout();
  BOOL WriteDiskError();

  // For tests and diagnostics.
  QvString GetLogFileName();
  size_t GetPendingCount();
  // The line of an entry, exactly as FlushToFile writes it.
  static QvString FormatLine(const LogEntry& entry);
  // Replaces the free-space query of every log (tests); null restores the
  // file-system query.
  static void SetFreeSpaceQuery(FreeSpaceQuery fn);

  // The I/O-box names this log writes (null: none); the daemon's start-up
  // registers the event engine.
  void SetIOBoxNames(IIOBoxNames* names) { m_ioBoxNames.store(names); }

 private:
  BOOL Queue(LOG_LEVEL level, const QvString& text, const char* identifier);
  // Puts unwritten entries back in front of the queue, then keeps its
  // newest keep entries.
  void PutBack(std::deque<LogEntry>& unwritten, size_t keep);

  // Held by FlushToFile for its whole run.
  CQvCritSec m_csFlush;
  CQvCritSec m_cs;
  // Guarded by m_cs.
  BOOL m_bInitialized GUARDED_BY(m_cs);
  QvString m_logName GUARDED_BY(m_cs);
  QvString m_logFileName GUARDED_BY(m_cs);
  CDateTime m_logFileTime GUARDED_BY(m_cs);  // the last instant that belongs in the current file
  CDateTime m_tLastWritePosConnectionLostTime GUARDED_BY(m_cs);
  QvString m_sLastPosName GUARDED_BY(m_cs);
  std::deque<LogEntry> m_entries GUARDED_BY(m_cs);
  std::atomic<IIOBoxNames*> m_ioBoxNames{nullptr};
};
