/*
 * Answers time-range searches over recorded days from an in-memory list sorted by date. A search
 * first copies the folder and day lists under the index lock, then takes each candidate day's own
 * lock while that day's file is loaded, and filters and sorts what came back. The index lock
 * guards the shared lists and is never kept while waiting for a day. FillCreateIndexLock has to
 * come first: without that lock the other fill calls do nothing and lookups return 0.
 */
#include "Replon/recorddb/QvDb.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "clientkit/platform/CodePage.h"

namespace replon {

namespace {

using clientkit::CDateTime;

// Destruction waits this many passes, 100 ms apart, for searches to let go.
constexpr int kReleasePasses = 21;
constexpr int kLinearWindow = 5;

// Status and tick count must both match, so equal ticks with a different status do not count as
// the same day.
bool SameDay(const DayIndexEntry& e, const CDateTime& day) {
  return e.day.GetStatus() == day.GetStatus() &&
         static_cast<LARGE_INTEGER>(e.day).QuadPart == static_cast<LARGE_INTEGER>(day).QuadPart;
}

long long Ticks(const CDateTime& t) { return static_cast<LARGE_INTEGER>(t).QuadPart; }

CDateTime DateOf(const CDateTime& t) { return CDateTime(t.GetYear(), t.GetMonth(), t.GetDay(), 0, 0, 0); }

}  // namespace

// Ownership is a flag, not a thread, which is why another thread may release it. It is not
// recursive: a holder that calls Lock again waits until someone calls Unlock.
bool CIndexLock::Lock() {
  std::unique_lock<std::mutex> g(m_mu);
  m_cv.wait(g, [this] { return !m_bHeld; });
  m_bHeld = true;
  return true;
}

bool CIndexLock::Unlock() {
  {
    std::lock_guard<std::mutex> g(m_mu);
    if (!m_bHeld) return false;
    m_bHeld = false;
  }
  // One wake-up is enough, since only one waiter can take the lock.
  m_cv.notify_one();
  return true;
}

// ---- CQvDb ---------------------------------------------------------------------

CQvDb::CQvDb(int /*unused*/) { clientkit::InitLocale(); }

// Each pass closes the days nobody uses and looks again after 100 ms, so the wait ends after about
// 2.1 seconds at most.
CQvDb::~CQvDb() {
  // No worker thread and no change notifications exist to stop: nothing
  // watches folders. Days still in use by a search get their passes.
  for (int pass = 0; pass < kReleasePasses && m_indexLock; ++pass) {
    bool inUse = false;
    m_indexLock->Lock();
    for (DayIndexEntry& e : m_vDays) {
      // With its lock gone a day counts as not found, so no new search can enter it.
      if (e.useCount == 0) e.lock.reset();
      else inUse = true;
    }
    // Released before the sleep, because UnlockDay needs the index lock to lower a use count.
    m_indexLock->Unlock();
    if (!inUse) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  m_vFolders.clear();
  m_vDays.clear();
}

int CQvDb::IsReady() {
  if (!m_indexLock || !m_indexLock->Lock()) return 0;
  const int ready = m_nReady;
  m_indexLock->Unlock();
  return ready;
}

// The copied entries carry neither lock nor use count, so a search must go back through LockDay
// for each day. An exception while copying leaves a partial list, which yields 0.
int CQvDb::Snapshot(std::vector<std::string>& folders, std::vector<DayIndexEntry>& days) {
  if (!m_indexLock || !m_indexLock->Lock()) return 0;
  folders.clear();
  days.clear();
  size_t copied = 0;
  try {
    for (const WatchedFolder& f : m_vFolders) folders.push_back(f.root);
    for (const DayIndexEntry& e : m_vDays) {
      DayIndexEntry copy;
      copy.day = e.day;
      copy.cameraBound = e.cameraBound;
      days.push_back(copy);
      ++copied;
    }
  } catch (...) {
  }
  m_indexLock->Unlock();
  if (folders.empty()) return 0;
  return copied == m_vDays.size() ? 1 : 0;
}

// The caller must hold the index lock. A closed day returns 0 although index is set; FindDay turns
// that into -1.
int CQvDb::FindDayLocked(const CDateTime& day, int& index) {
  index = -1;
  if (m_vDays.empty()) return 0;
  int lo = 0, hi = static_cast<int>(m_vDays.size()) - 1;
  // Halving relies on ascending days. With ten entries mid is 4; a later day moves lo to 4,
  // leaving six entries, and the next halving leaves at most four for the linear scan. Above five
  // entries mid lies strictly between lo and hi, so the window keeps shrinking.
  while (hi - lo + 1 > kLinearWindow) {
    const int mid = (lo + hi) / 2;
    for (int at : {lo, hi, mid}) {
      if (SameDay(m_vDays[static_cast<size_t>(at)], day)) {
        index = at;
        return m_vDays[static_cast<size_t>(at)].lock ? 1 : 0;
      }
    }
    if (Ticks(m_vDays[static_cast<size_t>(mid)].day) <= Ticks(day)) lo = mid;
    else hi = mid;
  }
  for (int at = lo; at <= hi; ++at) {
    if (SameDay(m_vDays[static_cast<size_t>(at)], day)) {
      index = at;
      return m_vDays[static_cast<size_t>(at)].lock ? 1 : 0;
    }
  }
  return 0;
}

int CQvDb::FindDay(const CDateTime& day, std::shared_ptr<CIndexLock>& lock, int& index) {
  const int found = FindDayLocked(day, index);
  lock = found ? m_vDays[static_cast<size_t>(index)].lock : nullptr;
  if (!found) index = -1;
  return found;
}

int CQvDb::LockDay(const CDateTime& day) {
  if (!m_indexLock || !m_indexLock->Lock()) return 0;
  std::shared_ptr<CIndexLock> lock;
  int index = -1;
  const int found = FindDay(day, lock, index);
  // Counted before the index lock is released, so the destructor sees the day as in use even while
  // this thread still waits for its lock.
  if (found) ++m_vDays[static_cast<size_t>(index)].useCount;
  // Must precede the wait below: the thread holding the day needs the index lock in UnlockDay, and
  // keeping it here would deadlock both.
  m_indexLock->Unlock();
  if (!found) return 0;
  if (lock->Lock()) return 1;
  UnlockDay(day);
  return 0;
}

int CQvDb::UnlockDay(const CDateTime& day) {
  if (!m_indexLock || !m_indexLock->Lock()) return 0;
  std::shared_ptr<CIndexLock> lock;
  int index = -1;
  const int found = FindDay(day, lock, index);
  if (found && m_vDays[static_cast<size_t>(index)].useCount > 0) --m_vDays[static_cast<size_t>(index)].useCount;
  const bool released = m_indexLock->Unlock();
  if (found) return lock->Unlock() ? 1 : 0;
  return released ? 1 : 0;
}

void CQvDb::FillCreateIndexLock() {
  // A repeated call keeps the existing lock, which other threads may be holding.
  if (!m_indexLock) m_indexLock.reset(new CIndexLock);
}

void CQvDb::FillSetReady(int ready) {
  if (!m_indexLock || !m_indexLock->Lock()) return;
  m_nReady = ready;
  m_indexLock->Unlock();
}

void CQvDb::FillAddFolder(const std::string& root) {
  if (!m_indexLock || !m_indexLock->Lock()) return;
  m_vFolders.push_back({root});
  m_indexLock->Unlock();
}

void CQvDb::FillAddDay(const CDateTime& day, int cameraBound) {
  if (!m_indexLock || !m_indexLock->Lock()) return;
  auto at = std::find_if(m_vDays.begin(), m_vDays.end(), [&](const DayIndexEntry& e) { return SameDay(e, day); });
  if (at != m_vDays.end()) {
    // The entry keeps its lock and use count, so a search in progress is not disturbed.
    at->cameraBound = cameraBound;
  } else {
    DayIndexEntry e;
    e.day = day;
    e.lock = std::make_shared<CIndexLock>();
    e.cameraBound = cameraBound;
    auto pos =
        std::find_if(m_vDays.begin(), m_vDays.end(), [&](const DayIndexEntry& o) { return Ticks(o.day) > Ticks(day); });
    // Inserting before the first later day, or at the end, keeps the order that FindDayLocked
    // depends on.
    m_vDays.insert(pos, e);
  }
  m_indexLock->Unlock();
}

// ---- CQvFileRecordQuery ----------------------------------------------------------

int CQvFileRecordQuery::Query(LocalRecordFilter filter) {
  // Starts one day early, because a record filed under one day can run past midnight: a search
  // from 5 March 00:10 also reads 4 March.
  const CDateTime fromDay = DateOf(filter.start) - clientkit::CDateTimeSpan(1, 0, 0, 0);
  const CDateTime toDay = DateOf(filter.end);
  m_vFolders.clear();
  m_vDays.clear();
  m_vResults.clear();
  if (!m_pDb || !m_pDb->Snapshot(m_vFolders, m_vDays)) return 0;
  const long long start = Ticks(filter.start), end = Ticks(filter.end);
  int result = 1;
  for (const std::string& folder : m_vFolders) {
    for (const DayIndexEntry& d : m_vDays) {
      if (Ticks(d.day) < Ticks(fromDay) || Ticks(d.day) > Ticks(toDay)) continue;
      // The bound is inclusive: 3 admits cameras 0 to 3. As unsigned, camera -1 becomes a huge
      // number and is skipped for any non-negative bound.
      if (static_cast<unsigned>(filter.camera) > static_cast<unsigned>(d.cameraBound)) continue;
      if (!m_pDb->LockDay(d.day)) {
        result = 0;
        continue;
      }
      std::vector<LocalRecordFile> loaded;
      // Exceptions stop here so that UnlockDay is reached; the day then adds no records, and the
      // result stays as it was.
      try {
        CQvRcdLoader loader;
        if (loader.Load(folder, d.day, filter.camera, true)) loader.GetRecords(loaded);
      } catch (...) {
        loaded.clear();
      }
      m_pDb->UnlockDay(d.day);
      for (const LocalRecordFile& r : loaded) {
        const long long s = Ticks(r.start), e = Ticks(r.end);
        // For 10:00 to 11:00, a record 10:50-11:10 passes the first test, 09:55-10:05 the second
        // and 10:20-10:30 the third. Touching an end counts as overlap.
        if ((s <= end && e >= end) || (s <= start && e >= start) || (s >= start && e <= end)) {
          m_vResults.push_back(r);
        }
      }
    }
  }
  // Records with the same end keep their folder, day and file order.
  std::stable_sort(m_vResults.begin(), m_vResults.end(),
                   [](const LocalRecordFile& a, const LocalRecordFile& b) { return Ticks(a.end) < Ticks(b.end); });
  if (filter.count) *filter.count = static_cast<int>(m_vResults.size());
  return result;
}

int CQvFileRecordQuery::GetRecord(int index, LocalRecordFile& out) const {
  if (index < 0 || index >= static_cast<int>(m_vResults.size())) return 0;
  out = m_vResults[static_cast<size_t>(index)];
  return 1;
}

}  // namespace replon
