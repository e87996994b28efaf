// The connection base of the record-file reader: it registers the database
// file under a data-source name (COdbcDsnManager), connects through it, and
// runs a private worker thread that answers a synchronisation barrier, runs
// the compaction (VACUUM into a side file, then moved over the database)
// and hands any other thread message to the derived class. Queries run on
// the caller's thread.
//
// WriteDbErrorLog appends one line to "dberr.log" in the control's data
// folder (ControlDataFolder).
//
// Threads: Open, Close and Compact are called by the owner, which
// serialises them with its queries; the compaction takes the owner's
// database lock (DatabaseLock) before it touches the connection.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "Replon/recorddb/SQLDatabase.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

namespace replon {

// Thread messages of the worker.
constexpr UINT kMdbMsgWake = 1024;
constexpr UINT kMdbMsgSync = 1025;
constexpr UINT kMdbMsgCompact = 1026;

// The registered data sources: one small table file in the user's settings
// folder, a line per name with the database path, the read-only flag and
// the description.
class COdbcDsnManager {
 public:
  virtual ~COdbcDsnManager() = default;

  // Registers (or replaces) the name for directory + fileName; 0 when a
  // text is missing, the file does not exist under exactly that name (case
  // aside), a name or description is over 64 characters, or the directory
  // or path is 260 characters or more. No database file is ever made.
  int CreateDsn(int mode, const char* dataSourceName, const char* directory, const char* fileName,
                const char* description);

  struct Entry {
    std::string path;
    int readOnly = 0;
    std::string description;
  };
  // The registration of the name; false when there is none.
  static bool Lookup(const std::string& dataSourceName, Entry& entry);
  // The table file.
  static std::string TablePath();
};

class CMdbConnection {
 public:
  CMdbConnection() = default;
  virtual ~CMdbConnection() = default;
  CMdbConnection(const CMdbConnection&) = delete;
  CMdbConnection& operator=(const CMdbConnection&) = delete;

  // 1 when open (also when it already was), 0 otherwise. directory, when
  // given, ends in a separator; without it ControlDataFolder is used.
  virtual int Open(int mode, const char* dataSourceName, const char* fileName, const char* description,
                   const char* directory);
  // Returns when the worker has handled every message posted before.
  virtual void Sync();
  // 0 when not open; else queues a compaction on the worker and returns 1.
  virtual int Compact();

  virtual CSQLDatabase* GetDatabase() = 0;
  virtual int& ModeRef() = 0;
  virtual int& OpenFlagRef() = 0;
  virtual std::thread& ThreadHandleRef() = 0;
  virtual DWORD& ThreadIdRef() = 0;
  // On the worker, for thread messages other than the three above.
  virtual void OnThreadMessage(UINT message, intptr_t lParam) = 0;
  virtual int GetMode() = 0;
  virtual int IsOpen() = 0;
  virtual DWORD GetThreadId() = 0;

  // Ends the worker and closes the database; the derived destructor calls it.
  void Close();

 protected:
  // The lock the owner holds around its use of the database; the compaction
  // takes it before closing and reopening the connection.
  virtual std::recursive_mutex& DatabaseLock() = 0;

 private:
  void WorkerThreadProc(::CQvEvent* started);
  void RunCompaction();
  void PostToWorker(UINT message, intptr_t lParam);

  std::string m_sFileName;        // as given to Open
  std::string m_sPath;            // directory + file name
  std::string m_sDataSourceName;  // as given to Open
  std::atomic<bool> m_bClosing{false};
};

// The folder the control keeps its own files in, where the browser's
// control had its module folder as the current directory: the user's XDG
// data folder of the product, with a trailing "/" ("" when it cannot be
// made). Never the process's current directory, which is the user's.
std::string ControlDataFolder();

// Appends "[<ctime text>] <message>\n" to "dberr.log" in ControlDataFolder;
// the message is cut at 1,017 characters. Best effort.
void WriteDbErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace replon
