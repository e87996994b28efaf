/*
 * Computes the timeline without a window: it maps pixels to times and camera rows, turns logged
 * state changes into bars, and turns pointer input into a selection. Size, column width or zoom
 * changes go through Scale, which derives the scroll units, snap step and ruler that the mapping
 * functions read. A drag runs from LButtonDown through MouseMove to LButtonUp, which fits the
 * range to the recordings and reports it to the owner. The owner is reached through callbacks for
 * capture, timers, repaint and messages. Times are relative to m_date, so SelectDay has to come
 * before times are mapped.
 */
#include "Replon/search/RecordTimeline.h"

#include <algorithm>
#include <cstdio>

namespace replon {

using clientkit::CDateTime;
using clientkit::RGB;

// Indexed by record type, so the order is part of the meaning.
const COLORREF g_recordTypeColors[7] = {RGB(120, 120, 255), RGB(255, 51, 0), RGB(0, 64, 255),   RGB(255, 125, 255),
                                        RGB(44, 165, 0),    RGB(0, 75, 250), RGB(128, 150, 128)};

namespace {

// Adds a half and truncates, which rounds correctly for values of zero or more.
int Round(double v) { return static_cast<int>(v + 0.5); }

// Splits off whole days: 90000 seconds become 1 day and 3600 seconds.
CDateTime AddSeconds(const CDateTime& t, long long seconds) {
  return t + CDateTimeSpan(static_cast<long>(seconds / 86400), 0, 0, static_cast<int>(seconds % 86400));
}

// Right and bottom edges are outside, so of two buttons that meet at x = 17 just one is hit.
bool In(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool IsRecordType(int type) { return type == 1 || type == 4 || type == 5; }

}  // namespace

// The fixed time used for "no selection": start and end both hold it, and start < end then fails.
CDateTime ZeroTime() {
  CDateTime t;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  t = zero;
  return t;
}

CRecordTimeline::CRecordTimeline(int* cameraCount) : m_pCount(cameraCount) {
  m_selStart = m_selEnd = m_pressTime = m_curTime = m_date = ZeroTime();
}

void CRecordTimeline::SetCameraLogFlag(int camera, bool on) {
  if (camera >= 0 && camera < 64) m_logFlags[camera] = on ? 1 : 0;
}

// Returns to a 16-hour view from midnight without a selection. The first visible row is kept;
// Scale then replaces the units and snap step with ones that fit the window.
void CRecordTimeline::ResetView() {
  m_nHPos = 0;
  m_nHours = 16;
  m_nUnits = 10;
  m_nSnap = 60;
  m_selStart = m_selEnd = ZeroTime();
  m_bTipShown = false;
  RefreshVBar();
  Scale();
}

void CRecordTimeline::ScrollTo(int row) {
  // With 20 cameras and 8 rows per page the last start is 12. When the cameras fit on one page the
  // inner max gives 0, keeping the clamp's bounds in order.
  m_nFirstRow = std::clamp(row, 0, std::max(CameraCount() - m_nRowsPerPage, 0));
  m_vbar.pos = m_nFirstRow;
  Repaint();
}

void CRecordTimeline::SetNameWidth(int width) {
  if (width == m_nNameWidth) return;
  m_nNameWidth = width;
  Scale();
}

void CRecordTimeline::ShowFirstRecording() {
  int hour = 24;
  for (int row = 0; row < CameraCount(); ++row) {
    for (const Bar& b : RecordBars(row)) {
      // A bar that began before the day's midnight counts from hour 0. The initial 24 survives if
      // no camera has a bar, and the view then stays put.
      const int h = b.start < m_date ? 0 : b.start.GetHour();
      hour = std::min(hour, h);
    }
  }
  if (hour == 24) return;
  m_nHPos = hour * m_nUnits;
  ClampH();
  Repaint();
}

void CRecordTimeline::SelectDay(int index) {
  // A bad index leaves the previous day selected.
  if (!m_pDays || m_pDays->empty() || index < 0 || index >= static_cast<int>(m_pDays->size())) return;
  m_nDay = index;
  m_date = (*m_pDays)[index].m_Date;
  char label[16];
  snprintf(label, sizeof label, "%02d/%02d", m_date.GetMonth(), m_date.GetDay());
  m_label = label;
  Repaint();
}

// Clears the model's own state only; no message goes to the owner and no repaint is requested.
void CRecordTimeline::ResetSelection() {
  m_nPressRow = m_nCurRow = -1;
  m_selStart = m_selEnd = ZeroTime();
  m_marks.fill(0);
}

void CRecordTimeline::Resize(int cx, int cy, int thickness) {
  m_cx = cx;
  m_cy = cy;
  m_t = thickness;
  // Set before RefreshVBar, which copies it as the page size.
  m_nRowsPerPage = std::max((cy - kHeader) / kRowHeight, 0);
  RefreshVBar();
  Scale();
}

void CRecordTimeline::RefreshVBar() {
  m_vbar.min = 0;
  m_vbar.max = CameraCount() - 1;
  m_vbar.page = m_nRowsPerPage;
  m_vbar.pos = m_nFirstRow;
  m_vbar.enabled = m_nRowsPerPage < CameraCount();
}

// Fits the scroll units to the zoom. For 960 pixels and 16 hours, m is 1 minute per pixel, which
// gives 12 units an hour (about 5 pixels each) and 60 seconds per pixel, so times snap to 60.
// Without any width the old units and snap step stay.
void CRecordTimeline::Scale() {
  const int w = m_cx - m_t - m_nNameWidth;
  const int oldUnits = m_nUnits;
  if (w > 0) {
    const double m = m_nHours * 60.0 / w;
    m_nUnits = Round(60.0 / (5.0 * m));
    const int s = Round(60.0 * m);
    m_nSnap = s < 15 ? 10 : s < 25 ? 20 : s < 45 ? 30 : 60;
  }
  // Keeps the same hour at the left edge: position 80 at 10 units an hour becomes 96 at 12, both
  // 08:00.
  m_nHPos = oldUnits > 0 ? Round(static_cast<double>(m_nHPos) * m_nUnits / oldUnits) : 0;
  ClampH();
  m_hbar.min = 0;
  // Counted in scroll units, with max naming the last unit of the day rather than the last
  // position.
  m_hbar.max = 24 * m_nUnits - 1;
  m_hbar.page = m_nHours * m_nUnits;
  m_hbar.enabled = m_nHours < 24;
  Ruler();
}

// Fills the 97 quarter-hour positions. Each hour is rounded from its exact place, so errors do not
// add up across the day. At 50 pixels an hour the first are 0, 13, 25, 38 and 50.
void CRecordTimeline::Ruler() {
  const int strip = m_cx - m_t - m_nNameWidth;
  m_fPph = std::max(strip - 2 * kMargin, 0) / static_cast<double>(m_nHours);
  for (int h = 0; h <= 24; ++h) {
    const int xh = Round(kMargin + h * m_fPph);
    m_quarter[4 * h] = xh - kMargin;
    // Hour 24 has just its own line; quarters after it would run past the array.
    if (h == 24) break;
    for (int k = 1; k <= 3; ++k) m_quarter[4 * h + k] = Round(xh + k * m_fPph / 4) - kMargin;
  }
}

// Has to follow each change of m_nHPos, as it also copies the position to the bar.
void CRecordTimeline::ClampH() {
  m_nHPos = std::clamp(m_nHPos, 0, std::max(HMax(), 0));
  m_hbar.pos = m_nHPos;
}

int CRecordTimeline::ScrollOffset() const {
  if (m_nUnits <= 0) return 0;
  // Goes through the pixels per hour, not a fixed unit size, because units are rounded: 80 units
  // at 10 an hour and 50 pixels an hour give 400 pixels, exactly 8 hours.
  return Round(m_nHPos * m_fPph / m_nUnits);
}

RECT CRecordTimeline::PlotRect() const {
  // Ends at the last camera or the bottom strip, whichever is higher, so a click below the last
  // camera starts no drag.
  const LONG bottom = std::min(m_cy - m_t, kHeader + CameraCount() * kRowHeight);
  return RECT{m_nNameWidth + kMargin, kHeader, m_cx - m_t - kMargin, bottom};
}

RECT CRecordTimeline::NameRect() const { return RECT{0, kHeader, m_nNameWidth, PlotRect().bottom}; }

RECT CRecordTimeline::CornerButton(int n) const {
  const int y = m_cy - m_t + (m_t - 15) / 2;
  switch (n) {
    case 0: return RECT{82, y, 98, y + 15};
    case 1: return RECT{1, y, 17, y + 15};
    case 2: return RECT{1, (kHeader - 15) / 2, 17, (kHeader - 15) / 2 + 15};
    default: return RECT{17, (kHeader - 15) / 2, 33, (kHeader - 15) / 2 + 15};
  }
}

// A point beside the plot counts as its nearest edge, so the right end of a full-day view can give
// the next midnight.
CDateTime CRecordTimeline::PointToTime(int x) const {
  const int xp = std::clamp(x - (m_nNameWidth + kMargin), 0, Round(m_nHours * m_fPph));
  long long t = m_fPph > 0 ? static_cast<long long>((xp + ScrollOffset()) / m_fPph * 3600) : 0;
  const long long minutes = t / 60;
  long long s = t % 60;
  // At a step of 60 the seconds are dropped. Finer steps go up to the next multiple: at a step of
  // 10, 12 seconds become 20, and 55 become 60, the next minute.
  s = m_nSnap == 60 ? 0 : (s / m_nSnap + 1) * m_nSnap;
  return AddSeconds(m_date, minutes * 60 + s);
}

int CRecordTimeline::TimeToX(const CDateTime& t) const {
  const int off = ScrollOffset();
  // Times outside the day are held one pixel inside its edges, which also keeps the hour index
  // below within the table.
  if (t < m_date) return m_quarter[0] + 1 - off;
  if (t >= AddSeconds(m_date, 86400)) return m_quarter[96] - 1 - off;
  const long long secs = (t - m_date).GetTotalSeconds();
  const int hour = static_cast<int>(secs / 3600), minute = static_cast<int>(secs / 60 % 60);
  const int second = static_cast<int>(secs % 60);
  // 09:30 is entry 36 plus half an hour's pixels, less the scrolled part.
  return m_quarter[4 * hour] + Round((minute / 60.0 + second / 3600.0) * m_fPph) - off;
}

// A point below the last visible row counts as that row, so a drag can leave the plot. The result
// is -1 when no camera has the row, as with an empty list.
int CRecordTimeline::PointToRow(int y) const {
  const int last = m_nFirstRow + std::min(m_nRowsPerPage, CameraCount()) - 1;
  const int row = std::clamp((y - kHeader) / kRowHeight + m_nFirstRow, 0, std::max(last, 0));
  return row < CameraCount() ? row : -1;
}

std::string CRecordTimeline::CameraName(int row) const {
  if (m_pServer && row >= 0 && row < static_cast<int>(m_pServer->cameraNames.size()) &&
      !m_pServer->cameraNames[row].empty())
    return m_pServer->cameraNames[row];
  char name[32];
  snprintf(name, sizeof name, "Camera %d", row + 1);
  return name;
}

// Null without a valid day. The pointer refers into the day list and lasts only until that list
// changes.
const DayLogEntry* CRecordTimeline::Day() const {
  if (!m_pDays || m_nDay < 0 || m_nDay >= static_cast<int>(m_pDays->size())) return nullptr;
  return &(*m_pDays)[m_nDay];
}

const std::vector<SystemLogItem>* CRecordTimeline::Segments(int row) const {
  const DayLogEntry* day = Day();
  if (!day || row < 0 || row >= kDayLogSlots) return nullptr;
  return &day->m_SysLog[row];
}

bool CRecordTimeline::NoRecordFiles(int row) const {
  CQvRemoteDayLogs* logs = m_pServer ? m_pServer->GetRemoteDayLogs() : nullptr;
  if (!logs || m_nDay < 0 || m_nDay >= static_cast<int>(logs->m_vDayLog.size()) || row < 0 || row >= kDayLogSlots)
    return false;
  const DayLogEntry& day = logs->m_vDayLog[m_nDay];
  // True only once the day's record log is marked as loaded; before that an empty list proves
  // nothing.
  return day.m_bRecInit && day.m_RecLog[row].empty();
}

// Turns state changes into spans: each recording entry lasts until the next entry, or until
// midnight if it is the last.
std::vector<CRecordTimeline::Bar> CRecordTimeline::RecordBars(int row) const {
  std::vector<Bar> bars;
  const std::vector<SystemLogItem>* segs = Segments(row);
  // A channel set to record whose camera never sent a picture has its
  // operations logged but no file.
  if (!segs || NoRecordFiles(row)) return bars;
  const size_t n = segs->size();
  for (size_t i = 0; i < n; ++i) {
    const SystemLogItem& seg = (*segs)[i];
    if (!IsRecordType(seg.type)) continue;
    CDateTime end;
    if (i + 1 == n) {
      end = AddSeconds(Day()->m_Date, 86400);
    } else if ((*segs)[i + 1].type != 0) {
      end = (*segs)[i + 1].logTime;
    } else {
      // A run of type 0 entries ends the bar at its last one. Type 1 at 08:00, type 0 at 10:00 and
      // 10:05, then type 4 at 11:00 give bars 08:00 to 10:05 and 11:00 to midnight.
      size_t j = i + 1;
      while (j + 1 < n && (*segs)[j + 1].type == 0) ++j;
      end = (*segs)[j].logTime;
    }
    if (end > seg.logTime) bars.push_back(Bar{seg.logTime, end, seg.type});
  }
  return bars;
}

std::vector<CRecordTimeline::Bar> CRecordTimeline::RecordPeriods(int row) const {
  std::vector<Bar> out;
  const DayLogEntry* day = Day();
  if (!day || !day->m_bShowRec || !m_pServer || !LogFlag(row)) return out;
  CQvRemoteDayLogs* logs = m_pServer->GetRemoteDayLogs();
  // The day index comes from m_pDays, so it is checked again against the server's own list.
  if (!logs || m_nDay >= static_cast<int>(logs->m_vDayLog.size())) return out;
  for (const RecordLogItem& item : logs->m_vDayLog[m_nDay].m_RecLog[row])
    out.push_back(Bar{item.startTime, item.endTime, 1});
  return out;
}

std::vector<CRecordTimeline::Mark> CRecordTimeline::EventMarks(int row) const {
  std::vector<Mark> out;
  const DayLogEntry* day = Day();
  if (!day || !day->m_bShowEvt || !m_pServer) return out;
  CQvRemoteDayLogs* logs = m_pServer->GetRemoteDayLogs();
  if (!logs || m_nDay >= static_cast<int>(logs->m_vDayLog.size())) return out;
  for (const EventLogBasket& ev : logs->Events(m_nDay)) {
    int kind = ev.eventNumber;
    // Numbers 50 and 400 are mapped to the kinds the owner is asked about: 0 and 1 when m_nSentrio
    // is 1, otherwise 5 and 6.
    if (kind == 50) kind = m_nSentrio == 1 ? 0 : 5;
    else if (kind == 400) kind = m_nSentrio == 1 ? 1 : 6;
    const LRESULT shown = Send(kTlEventShown, static_cast<WPARAM>(kind), 0);
    if (ev.channelIndex != row || !shown || !LogFlag(row)) continue;
    const LRESULT colour = Send(kTlEventColour, static_cast<WPARAM>(kind), 0);
    // The owner answers with the address of a colour, not the colour, and 0 drops the mark. The
    // address has to be valid until it is read here.
    if (colour) out.push_back(Mark{ev.logTime, *reinterpret_cast<const COLORREF*>(colour)});
  }
  return out;
}

// Tests the current selection, so that has to be set first. An entry of any type inside the range
// is enough; otherwise the state left by the last entry before it decides, so recording since
// 08:00 counts for 09:00 to 10:00.
bool CRecordTimeline::HasRecording(int row) const {
  const std::vector<SystemLogItem>* segs = Segments(row);
  if (!segs || NoRecordFiles(row)) return false;
  int state = 0;
  for (const SystemLogItem& seg : *segs) {
    if (seg.logTime < m_selStart) {
      state = seg.type;
    } else if (seg.logTime < m_selEnd) {
      return true;
    }
  }
  return state != 0;
}

// Trims the selection to one camera's recordings. With recording from 08:00 to 10:00, a drag from
// 07:00 to 11:00 becomes 08:00 to 10:00.
void CRecordTimeline::SnapTo(int row) {
  const std::vector<SystemLogItem>* segs = Segments(row);
  if (!segs || segs->empty()) {
    // An empty range makes LButtonUp skip its selection messages.
    m_selStart = m_selEnd = ZeroTime();
    return;
  }
  int state = 0;
  for (const SystemLogItem& seg : *segs) {
    if (seg.logTime <= m_selStart) state = seg.type;
  }
  // Nothing was recording at the start, so it moves to the next recording entry, even one past the
  // end.
  if (state == 0) {
    for (const SystemLogItem& seg : *segs) {
      if (seg.logTime > m_selStart && seg.type != 0) {
        m_selStart = seg.logTime;
        break;
      }
    }
  }
  const SystemLogItem* last = nullptr;
  for (const SystemLogItem& seg : *segs) {
    if (seg.logTime <= m_selEnd) last = &seg;
  }
  if (last && last->type == 0) m_selEnd = last->logTime;
}

void CRecordTimeline::Capture(bool on) {
  // The owner hears of changes only, so callers may repeat a request freely.
  if (m_bCaptured == on) return;
  m_bCaptured = on;
  if (m_owner.capture) m_owner.capture(on);
}

void CRecordTimeline::Repaint() {
  if (m_owner.repaint) m_owner.repaint();
}

void CRecordTimeline::SetTimer(int id, bool run) {
  // Besides avoiding restarts, this flag tells AutoScroll whether the pointer has just entered an
  // edge zone.
  if (m_timers[id] == run) return;
  m_timers[id] = run;
  if (m_owner.timer) m_owner.timer(id, run);
}

void CRecordTimeline::LButtonDown(int x, int y) {
  if (In(PlotRect(), x, y)) {
    // The press point stays as the anchor while the current row and time follow the pointer.
    m_nPressRow = m_nCurRow = PointToRow(y);
    m_pressTime = m_curTime = PointToTime(x);
    Capture(true);
    m_bDragging = true;
    Repaint();
    return;
  }
  if (In(NameRect(), x, y)) {
    const int row = PointToRow(y);
    if (row >= 0 && row < 64) {
      const int state = m_marks[row] ? 0 : 1;
      // A name chooses its camera alone (a range is one camera's): another
      // camera's name switches to it instead of running into the channel
      // limit.
      if (state == 1 && std::any_of(m_marks.begin(), m_marks.end(), [](unsigned char m) { return m != 0; })) {
        Send(kTlDeselectAll, 0, 0);
        m_marks.fill(0);
      }
      // The mark follows the owner's answer: a refused camera keeps its old state.
      if (Send(kTlSelectCamera, static_cast<WPARAM>(row), state)) m_marks[row] = static_cast<unsigned char>(state);
    }
    Repaint();
    return;
  }
  for (int n = 0; n < 4; ++n) {
    if (!In(CornerButton(n), x, y)) continue;
    m_nPressed = n;
    if (n == 0 && m_nHours >= 2) {
      --m_nHours;
      Scale();
      // One hour less is shown, so moving by half an hour takes it equally from both sides and
      // keeps the middle in place.
      m_nHPos += m_nUnits / 2;
      ClampH();
    } else if (n == 1 && m_nHours <= 23) {
      ++m_nHours;
      Scale();
      m_nHPos -= m_nUnits / 2;
      ClampH();
      Scale();
    } else if (n == 2) {
      Send(kTlSelectAll, 0, 0);
    } else if (n == 3) {
      Send(kTlDeselectAll, 0, 0);
    }
    Capture(true);
    Repaint();
    return;
  }
}

void CRecordTimeline::AutoScroll(int x, int y) {
  if (x < m_nNameWidth + kMargin) {
    SetTimer(1, false);
    // Entering the zone scrolls one step at once; after that the timer sets the pace, so further
    // pointer moves there add no steps.
    if (!m_timers[0]) {
      if (m_nHPos > 0) HScroll(kScrollLineUp);
      SetTimer(0, true);
    }
  } else if (x > m_cx - kMargin - m_t) {
    SetTimer(0, false);
    if (!m_timers[1]) {
      if (m_nHPos < HMax()) HScroll(kScrollLineDown);
      SetTimer(1, true);
    }
  } else {
    SetTimer(0, false);
    SetTimer(1, false);
  }
  if (y < kHeader + kMargin) {
    SetTimer(3, false);
    if (!m_timers[2]) {
      if (m_nFirstRow > 0) VScroll(kScrollLineUp);
      SetTimer(2, true);
    }
  } else if (y > m_cy - kMargin - m_t) {
    SetTimer(2, false);
    if (!m_timers[3]) {
      if (m_nFirstRow < std::max(CameraCount() - m_nRowsPerPage, 0)) VScroll(kScrollLineDown);
      SetTimer(3, true);
    }
  } else {
    SetTimer(2, false);
    SetTimer(3, false);
  }
}

// Steps while there is room. At the end the timer keeps running without effect until the pointer
// leaves the zone or the button is released.
void CRecordTimeline::Timer(int id) {
  if (id == 0 && m_nHPos > 0) HScroll(kScrollLineUp);
  if (id == 1 && m_nHPos < HMax()) HScroll(kScrollLineDown);
  if (id == 2 && m_nFirstRow > 0) VScroll(kScrollLineUp);
  if (id == 3 && m_nFirstRow < std::max(CameraCount() - m_nRowsPerPage, 0)) VScroll(kScrollLineDown);
}

void CRecordTimeline::Hover(int x, int y) {
  const int bottom = std::min(m_cy - m_t + 1, kHeader + CameraCount() * kRowHeight);
  // Covers the ruler, names and plot but not the header corner above the names, which holds two
  // buttons.
  const bool inArea =
      x >= kMargin && x <= m_cx - kMargin - m_t + 1 && y >= 0 && y <= bottom && !(x < m_nNameWidth && y < kHeader);
  if (!inArea) {
    m_bTipShown = false;
    // During a drag the capture has to stay, or the release could be missed.
    if (!m_bDragging) Capture(false);
    return;
  }
  if (!m_bTipShown) {
    m_bTipShown = true;
    Capture(true);
  }
  const int row = PointToRow(y);
  if (x < m_nNameWidth && y >= kHeader && row >= 0) {
    m_tipText = CameraName(row);
    return;
  }
  // Also moves the free end of a drag, since MouseMove itself updates only the row.
  m_curTime = PointToTime(x);
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d:%02d", m_curTime.GetHour(), m_curTime.GetMinute(), m_curTime.GetSecond());
  m_tipText = text;
}

void CRecordTimeline::MouseMove(int x, int y) {
  if (m_bDragging) {
    // Scrolls first, so the row is read from the view as it now stands.
    AutoScroll(x, y);
    const int row = PointToRow(y);
    if (row >= 0) m_nCurRow = row;
    Repaint();
  } else {
    bool hand = In(NameRect(), x, y);
    for (int n = 0; n < 4 && !hand; ++n) hand = In(CornerButton(n), x, y);
    m_nCursor = hand ? 1 : 0;
  }
  Hover(x, y);
}

void CRecordTimeline::LButtonUp(int x, int y) {
  // Releasing a corner button ends the press without touching the selection.
  if (m_nPressed >= 0) {
    m_nPressed = -1;
    Capture(false);
    Repaint();
    return;
  }
  if (!m_bDragging) return;
  const int row = PointToRow(y);
  if (row >= 0) m_nCurRow = row;
  m_curTime = PointToTime(x);
  m_selStart = std::min(m_pressTime, m_curTime);
  m_selEnd = std::max(m_pressTime, m_curTime);
  // A click without movement selects one minute.
  if (m_selStart == m_selEnd) m_selEnd = AddSeconds(m_selStart, 60);
  const int lo = std::min(m_nPressRow, m_nCurRow), hi = std::max(m_nPressRow, m_nCurRow);
  int preview = -1;
  // The pressed camera decides how the range is trimmed if it has recordings; otherwise the first
  // one in the dragged rows does.
  if (HasRecording(m_nPressRow)) {
    preview = m_nPressRow;
  } else {
    for (int r = lo; r <= hi && preview < 0; ++r)
      if (HasRecording(r)) preview = r;
  }
  if (preview >= 0) SnapTo(preview);
  if (m_selStart < m_selEnd) {
    // Old choices go before the new ones, in the owner and in the marks alike.
    Send(kTlDeselectAll, 0, 0);
    m_marks.fill(0);
    Send(kTlBatch, 0, 0);
    bool any = false;
    for (int r = std::max(lo, 0); r <= hi && r < 64; ++r) {
      // Tested again because SnapTo may have changed the range.
      if (!HasRecording(r)) continue;
      any = true;
      if (Send(kTlSelectCamera, static_cast<WPARAM>(r), 1)) m_marks[r] = 1;
    }
    Send(kTlBatch, 0, 0);
    if (any && m_owner.post) {
      // The addresses are of members, not locals, so they still hold if the owner reads them after
      // this returns.
      m_owner.post(kTlRangeStart, 0, reinterpret_cast<LPARAM>(&m_selStart));
      m_owner.post(kTlRangeEnd, 0, reinterpret_cast<LPARAM>(&m_selEnd));
      m_owner.post(kTlPreview, static_cast<WPARAM>(m_nPressRow), 0);
    }
  }
  m_bDragging = false;
  // While the tip is shown, Hover still needs the capture and gives it up itself.
  if (!m_bTipShown) Capture(false);
  for (int id = 0; id < 4; ++id) SetTimer(id, false);
  Repaint();
}

void CRecordTimeline::VScroll(ScrollCode code, int pos) {
  int p = m_nFirstRow;
  switch (code) {
    case kScrollLineUp: --p; break;
    case kScrollLineDown: ++p; break;
    case kScrollPageUp: p -= m_nRowsPerPage; break;
    case kScrollPageDown: p += m_nRowsPerPage; break;
    case kScrollThumb: p = pos; break;
  }
  // ScrollTo clamps, so the steps above may overshoot.
  ScrollTo(p);
}

void CRecordTimeline::HScroll(ScrollCode code, int pos) {
  switch (code) {
    case kScrollLineUp: --m_nHPos; break;
    case kScrollLineDown: ++m_nHPos; break;
    // A page is one hour here, not the visible span.
    case kScrollPageUp: m_nHPos -= m_nUnits; break;
    case kScrollPageDown: m_nHPos += m_nUnits; break;
    case kScrollThumb: m_nHPos = pos; break;
  }
  ClampH();
  Repaint();
}

void CRecordTimeline::Slider(int pos) {
  const int hours = 24 - std::clamp(pos, 0, 23);
  const int change = hours - m_nHours;
  m_nHours = hours;
  Scale();
  // Uses the units Scale has just set. Going from 16 to 12 hours makes change -4, so the view
  // starts 2 hours later and keeps its middle.
  m_nHPos -= m_nUnits * change / 2;
  ClampH();
  Repaint();
}

}  // namespace replon
