#include "formats/QvDayLog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/Globals.h"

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

// Reads one byte; true unless the end of the file.
bool Next(FILE* f, int& c) {
  c = fgetc(f);
  return c != EOF;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The seven-character prefix "c,YYYY/" of an index line, resynchronising
// byte by byte. False at the end of the file.
bool ScanPrefix(FILE* f, int& camera, int& year) {
  const bool twoDigitCameras = NUM_OF_IPCAM.load() > 9;
  int p = 0, c = 0;
  camera = 0;
  year = 0;
  while (p < 7) {
    if (!Next(f, c)) return false;
    if (p == 0) {
      if (IsDigit(c)) {
        camera = c - '0';
        year = 0;
        p = 1;
      }
      continue;
    }
    if (p == 1) {
      if (c == ',') {
        p = 2;
      } else if (IsDigit(c)) {
        // A longer camera number slides through the field.
        camera = twoDigitCameras ? (camera % 10) * 10 + (c - '0') : c - '0';
      } else {
        p = 0;
      }
      continue;
    }
    if (p == 6) {
      p = c == '/' ? 7 : 0;
      continue;
    }
    if (IsDigit(c)) {
      year = year * 10 + (c - '0');
      ++p;
    } else {
      p = 0;
    }
  }
  return true;
}

}  // namespace

// ---- DayLogEntry --------------------------------------------------------------

void DayLogEntry::SysSerializeTo(CMemOutStream& out) const {
  out.Put(m_Date);
  for (int c = 0; c < kDayLogSlots; ++c) PutList(out, m_SysLog[c], PutSys);
}

void DayLogEntry::RecSerializeTo(CMemOutStream& out) const {
  for (int c = 0; c < kDayLogSlots; ++c) PutList(out, m_RecLog[c], PutRec);
}

BOOL DayLogEntry::SysSerializeFrom(CMemInStream& in) {
  if (!in.Get(m_Date)) return FALSE;
  for (int c = 0; c < kDayLogSlots; ++c) {
    m_SysLog[c].clear();
    unsigned int n = 0;
    if (!in.Get(n) || n > kMaxItems) return FALSE;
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
    if (list.empty() || list.back().type == kSCHEDULE_OPERATION_NONE || !(list.back().logTime < now)) continue;
    SystemLogItem item;
    item.logTime = now;
    list.push_back(item);
  }
}

// ---- Index line scan ----------------------------------------------------------------

bool ScanRcdLine(FILE* f, RcdScanLine& line) {
  for (;;) {
    int camera = 0, year = 0;
    if (!ScanPrefix(f, camera, year)) return false;
    int v[13];
    char token[88];
    const int got = fscanf(f, "%d/%d,%d:%d:%d.%d,%d/%d/%d,%d:%d:%d.%d,%87s", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                           &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], token);
    if (got == EOF) return false;
    if (got != 14) continue;
    // A token longer than the field leaves its rest behind: not a line.
    const int after = fgetc(f);
    if (after != EOF && !isspace(after)) {
      ungetc(after, f);
      continue;
    }
    int c;
    while ((c = fgetc(f)) != EOF && isspace(c)) {
    }
    if (c != EOF) ungetc(c, f);
    line.camera = camera;
    line.start = CDateTime(year, v[0], v[1], v[2], v[3], v[4], v[5]);
    line.end = CDateTime(v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
    line.token = token;
    return true;
  }
}

bool IsSafeRcdToken(const std::string& token) {
  if (token.size() < 4 || !IsDigit(token[0]) || !IsDigit(token[1]) || token[2] != '/') return false;
  const std::string name = token.substr(3);
  return name.find('/') == std::string::npos && name.find("..") == std::string::npos && name != ".";
}
