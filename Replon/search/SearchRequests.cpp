/*
 * Copies the dialogs' open and POS search settings field by field into the engine's records,
 * writing each BOOL as a plain 1 or 0, and builds a day list cut down to dates, display flags and
 * chosen slots.
 */
#include "Replon/search/SearchRequests.h"

namespace replon {

PlaybackRequest PlaybackOpenParams::ToEngine() const {
  PlaybackRequest r;
  r.begin = m_startTime;
  r.end = m_endTime;
  r.cameraMask = m_cameraMask;
  r.wait = m_bWait ? 1 : 0;
  r.showProgress = m_bShowProgress ? 1 : 0;
  r.cameraIdOffset = m_bDeviceIds ? 1 : 0;
  return r;
}

namespace search {

PosSearchRequest PlaybackRequest::ToEngine() const {
  PosSearchRequest r;
  r.from = m_startTime;
  r.to = m_endTime;
  for (int32_t id : m_ids) r.posIds.push_back(static_cast<DWORD>(id));
  r.keyword = m_text;
  r.signal = m_bWait ? 1 : 0;
  r.showProgress = m_bShowProgress ? 1 : 0;
  return r;
}

}  // namespace search

std::vector<DayLogEntry> CopyDayList(const std::vector<DayLogEntry>& days, uint64_t present) {
  std::vector<DayLogEntry> out(days.size());
  for (size_t i = 0; i < days.size(); ++i) {
    out[i].m_Date = days[i].m_Date;
    out[i].m_bShowRec = days[i].m_bShowRec;
    out[i].m_bShowEvt = days[i].m_bShowEvt;
    for (int c = 0; c < kDayLogSlots; ++c) {
      // With present = 5 slots 0 and 2 are copied; the others stay as DayLogEntry initialises
      // them.
      if ((present >> c) & 1) out[i].m_SysLog[c] = days[i].m_SysLog[c];
    }
  }
  return out;
}

}  // namespace replon
