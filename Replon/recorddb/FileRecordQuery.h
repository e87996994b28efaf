// The reader of "FileRecord.mdb", the database that lists the record files
// of a local folder: table Record (a row per file) and table FilePath (a row
// per folder; "##Backup##" marks a backup). The control only reads it.
//
// A failed query writes one line to "dberr.log" and answers its failure
// value; the reader stays usable. A row whose name or path does not fit its
// field, or whose dates do not parse, is skipped with a "dberr.log" line.
//
// Threads: every operation of every reader in the process, open and
// destruction included, runs under one process-wide lock.
#pragma once

#include <string>
#include <vector>

#include "Replon/recorddb/MdbConnection.h"
#include "clientkit/res/DateTime.h"

namespace replon {

using clientkit::CDateTime;

constexpr char kFileRecordDsn[] = "FileRecordQuery";
constexpr char kFileRecordFile[] = "FileRecord.mdb";
constexpr char kBackupPathMark[] = "##Backup##";

// The tables as the reader expects them (no part of the control makes the
// file); dates are "YYYY-MM-DD hh:mm:ss" texts.
constexpr char kFileRecordSchema[] =
    "CREATE TABLE FilePath(FilePathId INTEGER PRIMARY KEY, FilePathName TEXT);"
    "CREATE TABLE Record(Id INTEGER PRIMARY KEY, FileName TEXT, FilePathId INTEGER, CameraIndex INTEGER,"
    " CameraSubIndex INTEGER, FrameRate INTEGER, StartDateTime TEXT, StartMillisecond INTEGER, EndDateTime TEXT,"
    " EndMillisecond INTEGER, RecordCount INTEGER, TimeSpan INTEGER, FileSize INTEGER, VideoFrameCaptured INTEGER,"
    " AudioFrameCaptured INTEGER, FrameLost INTEGER, QueueOverflow INTEGER, Status INTEGER);";

struct RecordBasket {
  char FileName[32] = "";
  int FilePathId = 0, CameraIndex = 0, CameraSubIndex = 0, FrameRate = 0;
  CDateTime start, end;
  int RecordCount = 0, TimeSpan = 0, FileSize = 0, VideoFrameCaptured = 0, AudioFrameCaptured = 0, FrameLost = 0,
      QueueOverflow = 0, Status = 0;
  char FilePathName[260] = "";
};

struct RecordTimeFilter {
  int camera = 0;
  unsigned char subIndex = 0;
  CDateTime start, end;
  int* count = nullptr;
};

// "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss", digits by position; false for any
// other text or a date-time the setter refuses.
bool ParseSqlDateTime(const std::string& text, CDateTime& out);

class FileRecordQueryBase {
 public:
  FileRecordQueryBase();
  virtual ~FileRecordQueryBase() = default;
  virtual int Open(const char* dataSourceName, const char* fileName, const char* description,
                   const char* directory) = 0;
  virtual int QueryByTime(RecordTimeFilter filter) = 0;
  virtual int QueryByFileName(const char* fileName, int& count) = 0;
  virtual int QueryAll(int& count) = 0;
  virtual int QueryMaxFilePathId() = 0;
  virtual int QueryFilePathId(const char* pathName) = 0;
  virtual int QueryFilePath(int& count) = 0;
  virtual int QueryBoundRecordDate(CDateTime& dateTime, int earliest, const int* camera) = 0;
  virtual int IsOpen() = 0;

  // 0 outside 0..path count - 1; else the path and 1.
  int GetFilePath(int index, std::string& text) const;
  // The kept rows of the last record query, by index; 0 outside the count.
  int GetRecord(int index, RecordBasket& out) const;
  int RecordCount() const { return m_nRecordCount; }
  // Counts to 0; with resize the arrays back to 256 and 16 entries.
  void Reset(int resize);

 protected:
  std::vector<RecordBasket> m_vRecords;
  int m_nRecordCount = 0;
  std::vector<std::string> m_vPaths;
  int m_nPathCount = 0;
};

class FileRecordQuery : public CMdbConnection, public FileRecordQueryBase {
 public:
  FileRecordQuery() = default;
  ~FileRecordQuery() override;

  using CMdbConnection::Open;

  // Read-only: CMdbConnection::Open with mode 1.
  int Open(const char* dataSourceName, const char* fileName, const char* description, const char* directory) override;
  int QueryByTime(RecordTimeFilter filter) override;
  int QueryByFileName(const char* fileName, int& count) override;
  int QueryAll(int& count) override;
  int QueryMaxFilePathId() override;
  int QueryFilePathId(const char* pathName) override;
  int QueryFilePath(int& count) override;
  int QueryBoundRecordDate(CDateTime& dateTime, int earliest, const int* camera) override;
  int IsOpen() override { return m_nOpen; }

  // The common row query: where (may hold '?' for params) and order-by may
  // be empty. 1 with the count written, 0 on failure.
  int Query(const std::string& where, const std::string& orderBy, int& count,
            const std::vector<CSQLRecordset::Value>& params = {});

  CSQLDatabase* GetDatabase() override { return &m_db; }
  int& ModeRef() override { return m_nMode; }
  int& OpenFlagRef() override { return m_nOpen; }
  std::thread& ThreadHandleRef() override { return m_thread; }
  DWORD& ThreadIdRef() override { return m_threadId; }
  void OnThreadMessage(UINT, intptr_t) override {}
  int GetMode() override { return m_nMode; }
  DWORD GetThreadId() override { return m_threadId; }

 protected:
  std::recursive_mutex& DatabaseLock() override;

 private:
  bool ReadRow(CSQLRecordset& rs, RecordBasket& row);

  CSQLDatabase m_db;
  int m_nMode = 0;
  int m_nOpen = 0;
  std::thread m_thread;
  DWORD m_threadId = 0;
};

}  // namespace replon
