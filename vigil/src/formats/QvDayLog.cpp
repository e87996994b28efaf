/*
 * Turns the per-day tables into counted bodies and back, finds and closes day entries, and
 * converts between index times and CDateTime. Writers and readers walk the 64 slots in the same
 * order, since a body carries no slot numbers, so a change to one side needs the same change on
 * the other. The date travels only in the system body. Nothing here takes m_csDayLog; the caller
 * holds it around these calls.
 */
#include "formats/QvDayLog.h"

#include <algorithm>
#include <cstring>

#include "formats/DayIndexReader.h"

namespace {

template <typename Item>
void PutList(CMemOutStream& out, const std::vector<Item>& list, void (*put)(CMemOutStream&, const Item&)) {
  out.Put(static_cast<unsigned int>(list.size()));
  for (const Item& item : list) put(out, item);
}

void PutSys(CMemOutStream& out, const SystemLogItem& item) {
  out.Put(item.logTime);
  out.Put(static_cast<int32_t>(item.type));
}

void PutRec(CMemOutStream& out, const RecordLogItem& item) {
  out.Put(item.startTime);
  out.Put(item.endTime);
}

// A bound on counts read from a body: no body holds more items than bytes.
constexpr unsigned int kMaxItems = 1u << 24;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- DayLogEntry --------------------------------------------------------------

void DayLogEntry::SysSerializeTo(CMemOutStream& out) const {
  out.Put(m_Date);
  for (int c = 0; c < kDayLogSlots; ++c) PutList(out, m_SysLog[c], PutSys);
}

void DayLogEntry::RecSerializeTo(CMemOutStream& out) const {
  for (int c = 0; c < kDayLogSlots; ++c) PutList(out, m_RecLog[c], PutRec);
}

// Slots are replaced as they are reached, so FALSE leaves a mixed entry: if the body ends in slot
// 5, slots 0 to 4 are new, slot 5 holds the items read so far and the later ones keep their old
// lists.
BOOL DayLogEntry::SysSerializeFrom(CMemInStream& in) {
  if (!in.Get(m_Date)) return FALSE;
  for (int c = 0; c < kDayLogSlots; ++c) {
    m_SysLog[c].clear();
    unsigned int n = 0;
    if (!in.Get(n) || n > kMaxItems) return FALSE;
    // The list grows item by item with nothing reserved for n, so a large count over a short body
    // fails at the first missing item.
    for (unsigned int i = 0; i < n; ++i) {
      SystemLogItem item;
      int32_t type = 0;
      if (!in.Get(item.logTime) || !in.Get(type)) return FALSE;
      item.type = static_cast<ScheduleOperation>(type);
      m_SysLog[c].push_back(item);
    }
  }
  return TRUE;
}

BOOL DayLogEntry::RecSerializeFrom(CMemInStream& in) {
  for (int c = 0; c < kDayLogSlots; ++c) {
    m_RecLog[c].clear();
    unsigned int n = 0;
    if (!in.Get(n) || n > kMaxItems) return FALSE;
    for (unsigned int i = 0; i < n; ++i) {
      RecordLogItem item;
      if (!in.Get(item.startTime) || !in.Get(item.endTime)) return FALSE;
      m_RecLog[c].push_back(item);
    }
  }
  return TRUE;
}

// ---- CQvDayLogs ---------------------------------------------------------------

BOOL SameDate(const CDateTime& a, const CDateTime& b) {
  return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

// Compares the whole time, unlike SameDate: a date at 10:30 does not match an entry stored at
// midnight.
BOOL CQvDayLogs::IsDayLogExist(const CDateTime& date, int& index) const {
  for (size_t i = 0; i < m_vDayLog.size(); ++i) {
    if (m_vDayLog[i].m_Date == date) {
      index = static_cast<int>(i);
      return TRUE;
    }
  }
  index = -1;
  return FALSE;
}

void CQvDayLogs::CheckDayLog(DayLogEntry* entry) {
  const CDateTime now = CDateTime::GetPresentTime();
  if (!entry || !SameDate(entry->m_Date, now)) return;
  for (int c = 0; c < m_nChannelCount && c < kDayLogSlots; ++c) {
    std::vector<SystemLogItem>& list = entry->m_SysLog[c];
    // Looks at the last item alone, so the list must be in time order. A start at 09:00 seen at
    // 10:30 gains an item of 10:30 with the default type, NONE; a second call then finds that item
    // last and adds nothing.
    if (list.empty() || list.back().type == kSCHEDULE_OPERATION_NONE || !(list.back().logTime < now)) continue;
    SystemLogItem item;
    item.logTime = now;
    list.push_back(item);
  }
}

// ---- Index line scan ----------------------------------------------------------------

RecordTime ToRecordTime(const CDateTime& t) {
  RecordTime r;
  r.year = t.GetYear();
  r.month = t.GetMonth();
  r.day = t.GetDay();
  r.hour = t.GetHour();
  r.minute = t.GetMinute();
  r.second = t.GetSecond();
  r.ms = t.GetMilliSecond();
  return r;
}

// On false, line keeps its former values.
bool ScanRcdLine(const std::string& text, size_t& at, RcdScanLine& line) {
  RcdLine read;
  if (!ReadRcdLine(text, at, kRcdPlayback, read)) return false;
  const RecordTime& s = read.entry.start;
  const RecordTime& e = read.entry.end;
  line.camera = read.entry.channel;
  line.start = CDateTime(s.year, s.month, s.day, s.hour, s.minute, s.second, s.ms);
  line.end = CDateTime(e.year, e.month, e.day, e.hour, e.minute, e.second, e.ms);
  line.token = read.token;
  return true;
}

// "07/a.rcd" passes; "07/b/a.rcd" and "07/a..b" do not. The minimum of four characters guarantees
// a name after the slash.
bool IsSafeRcdToken(const std::string& token) {
  if (token.size() < 4 || !IsDigit(token[0]) || !IsDigit(token[1]) || token[2] != '/') return false;
  const std::string name = token.substr(3);
  return name.find('/') == std::string::npos && name.find("..") == std::string::npos && name != ".";
}
