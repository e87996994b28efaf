// The application's index of local record folders (CQvDb): root folders
// laid out like the recorder's store and the recorded days, each day with
// its own lock and use count; and its search (CQvFileRecordQuery), which
// lists one camera's record files that overlap a time range, loading each
// candidate day's index through CQvRcdLoader.
//
// Nothing in the control fills the index: it has no index lock, is never
// ready, and every search over it fails. The Fill* operations are the
// contract a filler would keep (index lock, ready flag, days ascending with
// a lock and camera bound each, root folders); only tests call them.
//
// Threads: the index lock guards both lists, the use counts and the ready
// flag and is held only to copy or look up; a search holds a day's lock
// while it loads that day, so a writer holding it keeps searches out.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Replon/recorddb/RcdLoader.h"
#include "clientkit/res/DateTime.h"

namespace replon {

// A lock that any thread may release, and that tells when it was not held.
class CIndexLock {
 public:
  // Waits without limit; true once held.
  bool Lock();
  // False when it was not held.
  bool Unlock();

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_bHeld = false;
};

struct DayIndexEntry {
  clientkit::CDateTime day;
  std::shared_ptr<CIndexLock> lock;  // null once closed
  int cameraBound = 0;
  int useCount = 0;
};

struct WatchedFolder {
  std::string root;
};

struct LocalRecordFilter {
  int camera = 0;
  clientkit::CDateTime start, end;
  int* count = nullptr;
};

class CQvDb {
 public:
  explicit CQvDb(int unused = 1);
  virtual ~CQvDb();
  CQvDb(const CQvDb&) = delete;
  CQvDb& operator=(const CQvDb&) = delete;

  // The ready flag; 0 without an index lock.
  int IsReady();
  // Copies the folders and the days (day and camera bound); 0 without an
  // index lock or folders.
  int Snapshot(std::vector<std::string>& folders, std::vector<DayIndexEntry>& days);
  // Takes the day's lock (counting the search as a user); 0 for a day the
  // index does not hold.
  int LockDay(const clientkit::CDateTime& day);
  int UnlockDay(const clientkit::CDateTime& day);
  // The day's lock and index; not found: null and -1, result 0.
  int FindDay(const clientkit::CDateTime& day, std::shared_ptr<CIndexLock>& lock, int& index);

  // The fill contract.
  void FillCreateIndexLock();
  void FillSetReady(int ready);
  void FillAddFolder(const std::string& root);
  // Keeps the days ascending; a day already held only gets the new bound.
  void FillAddDay(const clientkit::CDateTime& day, int cameraBound);

 private:
  int FindDayLocked(const clientkit::CDateTime& day, int& index);

  CQvDirParser m_parser;
  int m_nReady = 0;
  std::unique_ptr<CIndexLock> m_indexLock;
  std::vector<DayIndexEntry> m_vDays;
  std::vector<WatchedFolder> m_vFolders;
};

class CQvFileRecordQuery {
 public:
  explicit CQvFileRecordQuery(CQvDb* db) : m_pDb(db) {}
  virtual ~CQvFileRecordQuery() = default;

  int IsDbReady() { return m_pDb ? m_pDb->IsReady() : 0; }
  // 1 on success, 0 when the index cannot be read (count not written) or a
  // day's lock failed (the other days' records are still counted).
  int Query(LocalRecordFilter filter);
  // 0 outside 0..count - 1.
  int GetRecord(int index, LocalRecordFile& out) const;

 private:
  CQvDb* m_pDb;
  std::vector<std::string> m_vFolders;
  std::vector<DayIndexEntry> m_vDays;
  std::vector<LocalRecordFile> m_vResults;
};

}  // namespace replon
