/*
 * Runs a search for recordings from the choice of a source to a confirmed range and camera mask.
 * SelectServer logs in where needed, fetches the recorded days and fills the timeline; ShowDay
 * then reads the record files of one day. Timeline messages and SetRange change the cameras and
 * the range, and OnOK checks both before it hands the source to the viewer's engine. Server()
 * follows the application's current index, while m_nServerIndex keeps the index last selected
 * here. OnTimer logs in again or follows new recordings, except while m_bRefreshing marks a
 * selection in progress.
 */
#include "Replon/search/DateTimeSearch.h"

#include <algorithm>
#include <cstdio>

#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/recorddb/QvDb.h"
#include "Replon/search/SearchRequests.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

namespace ck = clientkit;
using ck::CDateTime;

// An id that is not in the table gives an empty string. The texts with placeholders are format
// strings for CheckRange, which passes the minutes and then the end time, or the end time alone.
std::string SearchText(UINT id) {
  static const struct {
    UINT id;
    const char* text;
  } kTexts[] = {
      {kSearchTextWarningNoCamera, "No camera is selected"},
      {kSearchTextBadPeriod, "Date time period is invalid"},
      {kSearchTextRecordDb, "Fail to open file record database."},
      {kSearchTextConnectionEnded, "The connection is terminated or timeout. Please login again or change the server."},
      {kSearchTextCaption, "DateTime Search Dialog "},
      {kSearchTextTooLong, "Video interval selected can not exceed %d minutes.\nEnding time is revised to %s."},
      {kSearchTextTooManyDays, "Maximum video length you can view is 31 days, . End date time is revised to %s."},
      {kSearchTextMaxChannels, "Exceed the playback maximum channels."},
      {kSearchTextOneDay, "Selected video cannot span across more than one day"},
  };
  for (const auto& t : kTexts) {
    if (t.id != id) continue;
    // TranslateText works on the string it is given, so it gets a copy and the table keeps its own
    // text.
    std::string s = t.text;
    ck::QvTrans().TranslateText(s);
    return s;
  }
  return std::string();
}

namespace {

std::string Minutes(const CDateTime& t) {
  char s[32];
  snprintf(s, sizeof s, "%04d/%02d/%02d %02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute());
  return s;
}

CDateTime Midnight(const ::CDateTime& t) { return CDateTime(t.GetYear(), t.GetMonth(), t.GetDay(), 0, 0, 0); }

bool OnSameDate(const ::CDateTime& a, const ::CDateTime& b) {
  return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

// Restores a flag when the scope ends, whichever way it ends.
struct FlagScope {
  explicit FlagScope(bool& f) : flag(f) { flag = true; }
  ~FlagScope() { flag = false; }
  bool& flag;
};

bool SameOperations(const std::vector<SystemLogItem>& a, const std::vector<SystemLogItem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SystemLogItem& x, const SystemLogItem& y) {
    return x.logTime == y.logTime && x.type == y.type;
  });
}

bool SamePeriods(const std::vector<RecordLogItem>& a, const std::vector<RecordLogItem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RecordLogItem& x, const RecordLogItem& y) {
    return x.startTime == y.startTime && x.endTime == y.endTime;
  });
}

// FollowRecordings relies on this comparing length and order too, as it then pairs the days of
// both lists by index.
bool SameDates(const std::vector<DayLogEntry>& a, const std::vector<DayLogEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const DayLogEntry& x, const DayLogEntry& y) { return x.m_Date == y.m_Date; });
}

// Ends the session at the recorder only; the entry's loggedIn is untouched, so callers clear it
// themselves.
void Logout(const ServerEntry& e) {
  CQVPPClient client;
  client.SetPort(static_cast<int>(e.port));
  client.SetTimings(e.timings);
  client.Logout("qvpp://" + e.address + "/", e.sessionNo);
}

}  // namespace

CDateTimeSearch::CDateTimeSearch(DateTimeSearchServices services, CH264Player* preview)
    : m_svc(std::move(services)), m_pPreview(preview) {
  m_startTime = m_endTime = m_prevStart = m_prevEnd = m_lastCheck = ZeroTime();
  // The timeline keeps this pointer and the owner callbacks capture this, so the object must stay
  // at one address for its lifetime.
  m_diagram.m_pDays = &m_dayList;
  CRecordTimeline::Owner owner;
  owner.send = [this](UINT m, WPARAM w, LPARAM l) { return OnTimelineMessage(m, w, l); };
  // Posted messages are handled at once as well, not queued; only the result is dropped.
  owner.post = [this](UINT m, WPARAM w, LPARAM l) { OnTimelineMessage(m, w, l); };
  m_diagram.SetOwner(owner);
  m_caption = SearchText(kSearchTextCaption);
}

// Null while a callback is unset. Methods look the entry up anew, because a login or a change of
// the current index can alter what it returns.
ServerEntry* CDateTimeSearch::Server() const {
  if (!m_svc.server || !m_svc.currentIndex) return nullptr;
  return m_svc.server(m_svc.currentIndex());
}

int CDateTimeSearch::Ask(const std::string& text) {
  return ck::Ui().MessageBox(0, text, "Warning", ck::MB_OKCANCEL | ck::MB_ICONWARNING);
}

void CDateTimeSearch::Error(const std::string& text) {
  ck::Ui().MessageBox(0, text, "Error", ck::MB_OK | ck::MB_ICONERROR);
}

// Without a logged-in entry nothing is selected and no login is asked for. The remembered choice
// is offered only for the same source and a range that has some length.
void CDateTimeSearch::Init() {
  ServerEntry* e = Server();
  if (!e || !e->loggedIn) return;
  // The recorder lists files as it closes them: a new opening asks again.
  if (CQvRemoteDayLogs* logs = e->remotePlayback ? e->GetRemoteDayLogs() : nullptr) logs->m_bStructInit = FALSE;
  if (!SelectServer(m_svc.currentIndex())) return;
  const DateTimeSearchMemory* m = m_svc.memory;
  if (!m || m->serverIndex != m_svc.currentIndex() || !(m->start < m->end)) return;
  ChooseAgain(m->start, m->end, m->cameras);
}

bool CDateTimeSearch::ChooseAgain(const CDateTime& start, const CDateTime& end, const std::array<int, 64>& cameras) {
  for (size_t i = 0; i < m_dayList.size(); ++i) {
    // Only the start has to fall on a listed day; the end may lie on a later one.
    if (!OnSameDate(m_dayList[i].m_Date, start)) continue;
    ShowDay(static_cast<int>(i));
    // The fallback range is set as well, so a correction refused later in CheckRange comes back to
    // this choice.
    m_startTime = m_prevStart = start;
    m_endTime = m_prevEnd = end;
    m_cameraCheck = cameras;
    for (int r = 0; r < 64; ++r) m_diagram.SetMark(r, cameras[r] != 0);
    ResetTimelineRange();
    return true;
  }
  return false;
}

std::vector<std::pair<int, std::string>> CDateTimeSearch::ServerMenu() const {
  std::vector<std::pair<int, std::string>> items;
  if ((m_svc.localRecord && m_svc.localRecord()) || !m_svc.serverCount) return items;
  // The command is 32773 plus the index, so entry 3 gets 32776.
  for (int i = 1; i < m_svc.serverCount() && i <= 256; ++i) {
    const ServerEntry* e = m_svc.server(i);
    if (e && e->remotePlayback) items.emplace_back(32773 + i, e->name + " (" + e->address + ")");
  }
  return items;
}

// The entry used is the application's current one and index is only remembered, which is why
// OnServerItem sets the current index first. Returns 0 without an entry, after a failed login or
// without a day-log object. A day list that cannot be read still returns 1, with the error shown
// and no days listed.
int CDateTimeSearch::SelectServer(int index, bool quiet) {
  // OnTimer tests this flag, so a tick that arrives while a login or error box is up starts no
  // second selection.
  FlagScope busy(m_bRefreshing);
  const int prevIndex = m_nServerIndex;
  m_nServerIndex = index;
  ServerEntry* e = Server();
  if (!e) return 0;
  const bool remote = e->remotePlayback != 0;
  if (remote && !e->loggedIn) {
    const int kind = e->serverKind;
    const std::function<bool(int)>& login = quiet && m_svc.quietLogin ? m_svc.quietLogin : m_svc.login;
    if (!login || !login(m_svc.currentIndex())) {
      // A failed login goes back to the index that the source commands kept before they switched.
      // While m_nPrevCurrent is still -1 the current index is left alone.
      m_nServerIndex = prevIndex;
      if (m_svc.setCurrentIndex && m_nPrevCurrent >= 0) m_svc.setCurrentIndex(m_nPrevCurrent);
      ServerEntry* prev = Server();
      if (prev && prev->loggedIn) {
        m_dayList.clear();
        m_diagram.ResetSelection();
        m_diagram.ResetView();
        m_diagram.ScrollTo(0);
      }
      return 0;
    }
    // The login may have changed the entry. When its kind is a different one, the day logs cached
    // for the old kind are dropped.
    e = Server();
    if (!e) return 0;
    if (e->serverKind != kind) e->DropRemoteDayLogs();
  }
  // The viewer's engine gets the account here already; OnOK adds the address, session and mode.
  if (e->loggedIn && m_svc.viewerEngine) m_svc.viewerEngine->SetUserAccount(e->user, e->password);
  ClosePreview();
  if (m_pPreview) {
    m_pPreview->SetServerInfo(remote, e->address, static_cast<int>(e->port));
    m_pPreview->SetSessionNo(e->sessionNo);
  }
  m_dayList.clear();
  m_nDayIndex = -1;
  m_diagram.ResetSelection();
  bool fetched = false;
  CQvRemoteDayLogs* logs = nullptr;
  if (remote) {
    logs = e->GetRemoteDayLogs();
    if (!logs) return 0;
    fetched = logs->QueryDBStructure() != FALSE;
  } else {
    // The local record index: nothing fills it, so it is never ready.
    fetched = m_svc.localIndex && m_svc.localIndex->IsReady();
  }
  if (!fetched) {
    if (e->loggedIn && remote) Logout(*e);
    // With the flag cleared the next selection of a remote entry logs in again, and OnTimer tries
    // it by itself.
    e->loggedIn = 0;
    Error(SearchText(m_svc.currentIndex() != 0 ? kSearchTextConnectionEnded : kSearchTextRecordDb));
  }
  uint64_t present = 0;
  for (int i = 0; i < static_cast<int>(e->cameraNames.size()) && i < 64; ++i) {
    // The timeline flag goes by list position, the bit by camera slot: when position 2 maps to
    // slot 5, flag 2 and bit 5 are set. For a kind other than 0 the position is the slot.
    const int slot = e->serverKind == 0 && m_svc.cameraChannel ? m_svc.cameraChannel(i) : i;
    if (slot < 0 || slot > 63) {
      m_diagram.SetCameraLogFlag(i, false);
      continue;
    }
    // The one is 64 bits wide because shifting a 32-bit int to slot 32 or above is undefined.
    present |= uint64_t{1} << slot;
    m_diagram.SetCameraLogFlag(i, true);
  }
  m_present = present;
  // The dialog works on its own copy. Later methods use one day index for this list and for
  // logs->m_vDayLog, so the two must stay in step.
  if (fetched && logs) m_dayList = CopyDayList(logs->m_vDayLog, present);
  m_caption = SearchText(kSearchTextCaption) + " [" + e->name + "]";
  // The timeline was given the address of this count, so the new value reaches it without a call.
  m_nCameraRows = logs && fetched ? logs->CameraCount() : 0;
  const int limit = m_svc.channelLimit ? m_svc.channelLimit() : 8;
  m_bEventLogShown = !(e->serverKind == 1 && limit == 1);
  m_diagram.m_pServer = e;
  m_diagram.m_nSentrio = e->serverKind == 1 ? 1 : 0;
  m_diagram.ResetView();
  FillDayList();
  return 1;
}

// Starts on entry 0 with an empty range: start and end are both that day's date until the user
// picks more.
void CDateTimeSearch::FillDayList() {
  m_nDayIndex = -1;
  if (!m_dayList.empty()) {
    ShowDay(0);
    m_startTime = m_endTime = m_prevStart = m_prevEnd = m_dayList[0].m_Date;
    ResetTimelineRange();
  }
  m_diagram.ScrollTo(0);
}

void CDateTimeSearch::ShowDay(int index) {
  if (index < 0 || index >= static_cast<int>(m_dayList.size())) return;
  m_nDayIndex = index;
  m_diagram.SelectDay(index);
  // The day's record files: only a channel that has some gets bars.
  ServerEntry* e = Server();
  CQvRemoteDayLogs* logs = e && e->remotePlayback ? e->GetRemoteDayLogs() : nullptr;
  if (logs && index < static_cast<int>(logs->m_vDayLog.size())) {
    // Asked again each time: files closed since get their bars.
    logs->m_vDayLog[static_cast<size_t>(index)].m_bRecInit = FALSE;
    logs->QueryRecordLog(index);
  }
  m_diagram.ShowFirstRecording();
}

void CDateTimeSearch::OnLocalMachine() {
  m_nPrevCurrent = m_svc.currentIndex();
  m_svc.setCurrentIndex(0);
  SelectServer(0);
  m_lastCheck = CDateTime::GetPresentTime();
}

// The old index is kept first, as SelectServer falls back to it when the login fails. The check
// time is set last, so OnTimer waits five seconds from the end of the selection.
void CDateTimeSearch::OnServerItem(int k) {
  m_nPrevCurrent = m_svc.currentIndex();
  m_svc.setCurrentIndex(k);
  SelectServer(k);
  m_lastCheck = CDateTime::GetPresentTime();
}

void CDateTimeSearch::OnRefresh() {
  ServerEntry* e = Server();
  if (!e) return;
  if (CQvRemoteDayLogs* logs = e->remotePlayback ? e->GetRemoteDayLogs() : nullptr) logs->m_bStructInit = FALSE;
  const int remembered = m_svc.currentIndex();
  // Copied now because SelectServer, through FillDayList, sets the range to the first listed day.
  const CDateTime start = m_startTime, end = m_endTime;
  const std::array<int, 64> cameras = m_cameraCheck;
  m_nServerIndex = -1;
  m_nPrevCurrent = remembered;
  // The choice stays when its day is still listed, else it is cleared
  // where it shows.
  if (SelectServer(remembered) && !ChooseAgain(start, end, cameras)) {
    m_cameraCheck.fill(0);
    for (int r = 0; r < 64; ++r) m_diagram.SetMark(r, false);
  }
  m_lastCheck = CDateTime::GetPresentTime();
}

// Moves the shown day only; unlike SelectDayItem it leaves the range alone. A date that is not
// listed changes nothing.
void CDateTimeSearch::SelectDate(const CDateTime& date) {
  for (size_t i = 0; i < m_dayList.size(); ++i) {
    if (OnSameDate(m_dayList[i].m_Date, date)) {
      ShowDay(static_cast<int>(i));
      return;
    }
  }
}

void CDateTimeSearch::SelectDayItem(int index) {
  if (index < 0 || index >= static_cast<int>(m_dayList.size())) return;
  ShowDay(index);
  m_startTime = m_endTime = m_dayList[index].m_Date;
  ResetTimelineRange();
}

// Going back a day raises the index, so the list is expected newest first. With no day shown (-1)
// this picks entry 0.
void CDateTimeSearch::OnPreviousDay() {
  if (m_nDayIndex + 1 < static_cast<int>(m_dayList.size())) SelectDayItem(m_nDayIndex + 1);
}

void CDateTimeSearch::OnNextDay() {
  if (m_nDayIndex >= 1) SelectDayItem(m_nDayIndex - 1);
}

// The flag goes both to the entry's cached list and to the dialog's copy, which the timeline
// points at. Turning records on queries them before the flag is set; turning them off asks
// nothing.
void CDateTimeSearch::SetShowRecords(bool on) {
  ServerEntry* e = Server();
  CQvRemoteDayLogs* logs = e && e->remotePlayback ? e->GetRemoteDayLogs() : nullptr;
  if (m_nDayIndex < 0 || !logs || m_nDayIndex >= static_cast<int>(logs->m_vDayLog.size())) return;
  if (on) logs->QueryRecordLog(m_nDayIndex);
  logs->m_vDayLog[m_nDayIndex].m_bShowRec = on;
  m_dayList[m_nDayIndex].m_bShowRec = on;
}

void CDateTimeSearch::SetShowEvents(bool on) {
  ServerEntry* e = Server();
  CQvRemoteDayLogs* logs = e && e->remotePlayback ? e->GetRemoteDayLogs() : nullptr;
  if (m_nDayIndex < 0 || !logs || m_nDayIndex >= static_cast<int>(logs->m_vDayLog.size())) return;
  if (on) logs->QueryEventLog(m_nDayIndex);
  logs->m_vDayLog[m_nDayIndex].m_bShowEvt = on;
  m_dayList[m_nDayIndex].m_bShowEvt = on;
}

// The timeline holds its own copy of the range, so this has to run after a change to m_startTime
// or m_endTime.
void CDateTimeSearch::ResetTimelineRange() {
  m_diagram.m_selStart = m_startTime;
  m_diagram.m_selEnd = m_endTime;
  if (m_rangeListener) m_rangeListener();
}

// A login time-out, when set, is the one limit applied; without it a range over 31 days is caught,
// unless timeoutOnly is set. A range that fits becomes the fallback for a later refusal. An end
// before the start passes here and is refused by OnOK.
void CDateTimeSearch::CheckRange(bool timeoutOnly) {
  const int minutes = m_svc.loginTimeout ? m_svc.loginTimeout() : 0;
  const CDateTimeSpan span = m_endTime - m_startTime;
  CDateTime corrected;
  std::string text;
  char buf[512];
  // With a time-out of 60 minutes, 10:00 to 11:30 is 5400 seconds against 3600, and the end
  // offered is 11:00. The long long factor keeps the product from overflowing an int.
  if (minutes > 0 && span.GetTotalSeconds() > minutes * 60LL) {
    corrected = m_startTime + CDateTimeSpan(0, 0, minutes, 0);
    snprintf(buf, sizeof buf, SearchText(kSearchTextTooLong).c_str(), minutes, Minutes(corrected).c_str());
    text = buf;
  } else if (!timeoutOnly && minutes <= 0 && span.GetTotalDays() > 31) {
    corrected = m_startTime + CDateTimeSpan(31, 0, 0, 0);
    snprintf(buf, sizeof buf, SearchText(kSearchTextTooManyDays).c_str(), Minutes(corrected).c_str());
    text = buf;
  } else {
    m_prevStart = m_startTime;
    m_prevEnd = m_endTime;
    ResetTimelineRange();
    return;
  }
  if (Ask(text) == ck::IDOK) {
    m_endTime = corrected;
    m_prevStart = m_startTime;
    m_prevEnd = m_endTime;
  } else {
    // The correction was declined, so the last accepted range comes back in place of the new one.
    m_startTime = m_prevStart;
    m_endTime = m_prevEnd;
    m_diagram.ResetSelection();
    ClosePreview();
  }
  ResetTimelineRange();
}

void CDateTimeSearch::SetRange(const CDateTime& start, const CDateTime& end) {
  const CDateTime wasStart = m_startTime, wasEnd = m_endTime;
  m_startTime = start;
  m_endTime = end;
  CheckRange(false);
  // The preview shows the camera chosen from the range's new start, not
  // from where it was opened.
  if (m_startTime != wasStart || m_endTime != wasEnd) SetPreviewEnabled(m_bPreview);
}

// With a limit of 8 the ninth camera is refused; with a limit of 32 the seventeenth is, as
// kMaxChannels caps the count at 16.
bool CDateTimeSearch::LimitReached() const {
  const int count =
      static_cast<int>(std::count_if(m_cameraCheck.begin(), m_cameraCheck.end(), [](int c) { return c != 0; }));
  const int limit = m_svc.channelLimit ? m_svc.channelLimit() : 8;
  return count >= kMaxChannels || count >= limit;
}

LRESULT CDateTimeSearch::OnTimelineMessage(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case kTlSelectCamera: {
      const int row = static_cast<int>(w);
      if (row < 0 || row >= 64) return 0;
      // A camera chosen already is no channel more.
      if (l == 1 && m_cameraCheck[row] == 0 && LimitReached()) {
        // One box serves a run of refusals: the flag stays set until kTlBatch clears it, and a
        // batch announced with a nonzero w shows none.
        if (!m_bLimitWarned) {
          m_bLimitWarned = true;
          Error(SearchText(kSearchTextMaxChannels));
        }
        return 0;
      }
      m_cameraCheck[row] = l ? 1 : 0;
      // The preview shows the camera chosen; one left out, the first
      // still chosen, or nothing.
      if (l) {
        PreviewCamera(row);
      } else {
        SetPreviewEnabled(m_bPreview);
        // With no camera left SetPreviewEnabled finds nothing to open and leaves the old preview
        // running, so it is closed here.
        if (std::none_of(m_cameraCheck.begin(), m_cameraCheck.end(), [](int c) { return c != 0; })) ClosePreview();
      }
      return 1;
    }
    case kTlDeselectAll:
      m_cameraCheck.fill(0);
      for (int r = 0; r < 64; ++r) m_diagram.SetMark(r, false);
      return 0;
    case kTlSelectAll: {
      if (m_svc.viewerBrowseMode && !m_svc.viewerBrowseMode()) return 0;
      const int limit = m_svc.channelLimit ? m_svc.channelLimit() : 8;
      const int n = std::min(kMaxChannels, limit);
      // A limit of 4 checks cameras 0 to 3 and clears 4 to 15.
      for (int c = 0; c < kMaxChannels; ++c) {
        m_cameraCheck[c] = c < n ? 1 : 0;
        m_diagram.SetMark(c, c < n);
      }
      return 0;
    }
    case kTlRangeStart:
      m_prevStart = m_startTime;
      // l carries the address of a CDateTime, which has to be valid during the call; the value is
      // copied.
      m_startTime = *reinterpret_cast<const CDateTime*>(l);
      // The new end follows in the next message, read from the timeline's
      // own selection: copying the range back now would overwrite it with
      // the old end.
      m_diagram.m_selStart = m_startTime;
      if (m_rangeListener) m_rangeListener();
      return 0;
    case kTlRangeEnd:
      m_endTime = *reinterpret_cast<const CDateTime*>(l);
      // Only the time-out is checked at this point; the 31-day limit waits for SetRange or OnOK.
      // An end before the start skips the check but is still stored.
      if (m_endTime >= m_startTime) CheckRange(true);
      ResetTimelineRange();
      return 0;
    case kTlPreview: PreviewCamera(static_cast<int>(w)); return 0;
    case kTlEventShown:
    case kTlEventColour: return m_svc.viewerEvent ? m_svc.viewerEvent(msg, w) : 0;
    case kTlBatch: m_bLimitWarned = w != 0; return 0;
    default: return 0;
  }
}

// Opens the lowest-numbered chosen camera again even when the setting is unchanged, which is how
// SetRange restarts the preview.
void CDateTimeSearch::SetPreviewEnabled(bool on) {
  m_bPreview = on;
  if (!on) {
    ClosePreview();
    return;
  }
  for (int n = 0; n < 64; ++n) {
    if (m_cameraCheck[n]) {
      PreviewCamera(n);
      return;
    }
  }
}

void CDateTimeSearch::PreviewCamera(int n) {
  ServerEntry* e = Server();
  if (!m_bPreview || !e || n < 0 || n > 63 || !e->cameraFlags[n] || !m_pPreview) return;
  m_pPreview->CloseChannel(-1);
  m_pPreview->SetServerMode(e->serverKind);
  PlaybackOpenParams p;
  // From the camera's first recording in the range: a range that begins
  // before it (a whole day chosen) would preview a minute with no picture.
  p.m_startTime = m_startTime;
  std::vector<CRecordTimeline::Bar> periods = m_diagram.RecordPeriods(n);
  if (periods.empty()) periods = m_diagram.RecordBars(n);
  std::sort(periods.begin(), periods.end(),
            [](const CRecordTimeline::Bar& a, const CRecordTimeline::Bar& b) { return a.start < b.start; });
  for (const CRecordTimeline::Bar& period : periods) {
    // Periods over by the start are passed by, and the first one left decides. For a start of
    // 00:00, a recording from 08:15 gives a preview of 08:15 to 08:16, while one running from
    // 23:50 the day before to 00:20 keeps 00:00.
    if (period.end <= m_startTime) continue;
    // A day chosen alone holds no end yet: its range runs to the day's end.
    if (period.start > m_startTime && (m_endTime <= m_startTime || period.start < m_endTime)) {
      p.m_startTime = period.start;
    }
    break;
  }
  p.m_endTime = p.m_startTime + CDateTimeSpan(0, 0, 1, 0);
  p.m_cameraMask = uint64_t{1} << n;
  p.m_bWait = FALSE;
  p.m_bShowProgress = FALSE;
  p.m_bDeviceIds = e->serverKind == 1;
  m_pPreview->OpenPlayback(p.ToEngine(), 0);
  m_pPreview->Play(-1, TRUE);
}

void CDateTimeSearch::ClosePreview() {
  if (m_pPreview) m_pPreview->CloseChannel(-1);
}

void CDateTimeSearch::OnConnectionLost() {
  ClosePreview();
  ServerEntry* e = Server();
  if (e && e->remotePlayback) {
    if (e->loggedIn) Logout(*e);
    // Has to come before SelectServer, which would otherwise skip the login and go on with the
    // ended session.
    e->loggedIn = 0;
    Error(SearchText(kSearchTextConnectionEnded) + " [" + e->name + "]");
    SelectServer(m_nServerIndex);
  }
}

std::string CDateTimeSearch::OnTimer(const CDateTime& now) {
  std::string text;
  if (m_bPreview && m_pPreview && m_pPreview->GetOpenChannelCount() == 1) {
    const CDateTime t = m_pPreview->GetBeginDateTime() + CDateTimeSpan(0, 0, 0, 0, m_pPreview->GetPlayTime());
    char buf[40];
    snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
             t.GetMinute(), t.GetSecond());
    text = buf;
  }
  // The first call checks at once, later ones after five seconds: following a check at 12:00:00, a
  // call at 12:00:04 does nothing and one at 12:00:05 checks. The time is stored before the work,
  // so a failed attempt is not repeated at the next tick.
  if (!m_bChecked || (now - m_lastCheck).GetTotalSeconds() >= 5) {
    m_bChecked = true;
    m_lastCheck = now;
    ServerEntry* e = Server();
    // Only a remote entry can come back by logging in again; the local
    // machine would repeat its failure every five seconds.
    // Quietly: a login box of its own would take the keys typed into the
    // fields under it.
    if (e && e->remotePlayback && !m_bRefreshing) {
      if (!e->loggedIn) {
        if (SelectServer(1, true)) m_timerChange = TimerChange::kDays;
      } else if (m_timerChange != TimerChange::kDays) {
        // The recorder lists a file once it has closed it: a recording
        // going on while the dialog is open shows without Refresh.
        const TimerChange followed = FollowRecordings();
        // A kNone must not wipe a kBars that has not been taken yet. A pending kDays never gets
        // here, so kBars cannot replace it.
        if (followed != TimerChange::kNone) m_timerChange = followed;
      }
    }
  }
  return text;
}

// Reading clears the change, so each one is reported once.
CDateTimeSearch::TimerChange CDateTimeSearch::TakeTimerChange() {
  const TimerChange change = m_timerChange;
  m_timerChange = TimerChange::kNone;
  return change;
}

CDateTimeSearch::TimerChange CDateTimeSearch::FollowRecordings() {
  ServerEntry* e = Server();
  CQvRemoteDayLogs* logs = e && e->remotePlayback && e->loggedIn ? e->GetRemoteDayLogs() : nullptr;
  if (!logs || !logs->m_bStructInit || m_nServerIndex != m_svc.currentIndex()) return TimerChange::kNone;
  // Read into a separate object, so a failed read leaves the entry's cached days as they were.
  CQvRemoteDayLogs fresh(e);
  // Not read (the recorder held up or gone): the preview's loss or the
  // next check tells it.
  if (!fresh.QueryDBStructure()) return TimerChange::kNone;
  // Equal dates also mean equal lengths, which lets the loop below use one index for both lists.
  // OnRefresh can drop the object that logs points to, so the method returns right after it.
  if (!SameDates(fresh.m_vDayLog, logs->m_vDayLog) || fresh.CameraCount() != logs->CameraCount()) {
    OnRefresh();
    return TimerChange::kDays;
  }
  bool changed = false;
  for (size_t i = 0; i < logs->m_vDayLog.size(); ++i) {
    DayLogEntry& day = logs->m_vDayLog[i];
    for (int slot = 0; slot < kDayLogSlots; ++slot) {
      if (SameOperations(day.m_SysLog[slot], fresh.m_vDayLog[i].m_SysLog[slot])) continue;
      day.m_SysLog[slot] = fresh.m_vDayLog[i].m_SysLog[slot];
      changed = true;
    }
  }
  if (changed) {
    const std::vector<DayLogEntry> copy = CopyDayList(logs->m_vDayLog, m_present);
    // Only the operations are copied, so the show flags set in m_dayList survive.
    for (size_t i = 0; i < copy.size() && i < m_dayList.size(); ++i)
      std::copy(std::begin(copy[i].m_SysLog), std::end(copy[i].m_SysLog), std::begin(m_dayList[i].m_SysLog));
  }
  if (m_nDayIndex >= 0 && m_nDayIndex < static_cast<int>(logs->m_vDayLog.size())) {
    DayLogEntry& day = logs->m_vDayLog[static_cast<size_t>(m_nDayIndex)];
    // Saved first, because QueryRecordLog reads into m_RecLog and the old periods are needed to
    // compare with or to put back.
    const std::vector<std::vector<RecordLogItem>> was(day.m_RecLog, day.m_RecLog + kDayLogSlots);
    const BOOL wasRead = day.m_bRecInit;
    day.m_bRecInit = FALSE;
    if (logs->QueryRecordLog(m_nDayIndex)) {
      for (int slot = 0; slot < kDayLogSlots && !changed; ++slot) changed = !SamePeriods(was[slot], day.m_RecLog[slot]);
    } else {
      // Kept as they were read: unread periods would give every camera bars.
      std::copy(was.begin(), was.end(), day.m_RecLog);
      day.m_bRecInit = wasRead;
    }
  }
  return changed ? TimerChange::kBars : TimerChange::kNone;
}

int CDateTimeSearch::OnOK() {
  // This may shorten the range or put the previous one back and reports neither, so the checks
  // below judge whatever range is left.
  CheckRange(false);
  ServerEntry* e = Server();
  // Only dates count: a start on 3 May at 10:00 allows an end up to 4 May 23:59, while 5 May 00:00
  // is refused.
  if (e && e->serverKind == 1 && Midnight(m_endTime) > Midnight(m_startTime) + CDateTimeSpan(1, 0, 0, 0)) {
    ck::Ui().MessageBox(0, SearchText(kSearchTextOneDay), "Warning", ck::MB_OK | ck::MB_ICONWARNING);
    return 0;
  }
  const int limit = m_svc.channelLimit ? m_svc.channelLimit() : 8;
  // The mask is rebuilt before the last checks have passed, so CameraMask is a result only once
  // IDOK is returned.
  m_cameraMask = 0;
  int count = 0;
  for (int n = 0; n < 64 && count < limit; ++n) {
    if (!m_cameraCheck[n]) continue;
    ++count;
    // A chosen camera counts towards the limit even when its flag is off and it sets no bit.
    // Cameras 0 and 3 with their flags on give the mask 9.
    if (e && e->cameraFlags[n]) m_cameraMask |= uint64_t{1} << n;
  }
  if (m_cameraMask == 0) {
    ck::Ui().MessageBox(0, SearchText(kSearchTextWarningNoCamera), "Warning", ck::MB_OK | ck::MB_ICONWARNING);
    return 0;
  }
  // Equal times are refused too, which catches a day picked without a range.
  if (!(m_startTime < m_endTime)) {
    ck::Ui().MessageBox(0, SearchText(kSearchTextBadPeriod), "Warning", ck::MB_OK | ck::MB_ICONWARNING);
    return 0;
  }
  // Set before the entry is looked up again, because Server() follows the current index.
  if (m_svc.setCurrentIndex && m_nServerIndex >= 0) m_svc.setCurrentIndex(m_nServerIndex);
  e = Server();
  if (e && m_svc.viewerEngine) {
    const bool remote = e->remotePlayback != 0;
    m_svc.viewerEngine->SetServerInfo(remote, e->address, static_cast<int>(e->port));
    m_svc.viewerEngine->SetSessionNo(remote ? e->sessionNo : 0);
    m_svc.viewerEngine->SetServerMode(e->serverKind);
  }
  if (e && m_svc.setLocalRecord) {
    // The folder is looked at for a local entry only; a remote one sets the flag to 0.
    const bool check = !e->remotePlayback && m_svc.checkLocalRecordFolder;
    m_svc.setLocalRecord(check ? m_svc.checkLocalRecordFolder(e->address) : 0);
  }
  // Written past all the checks, so a refused or cancelled dialog leaves the earlier choice in
  // place.
  if (m_svc.memory) {
    m_svc.memory->serverIndex = m_svc.currentIndex();
    m_svc.memory->start = m_startTime;
    m_svc.memory->end = m_endTime;
    m_svc.memory->cameras = m_cameraCheck;
  }
  ClosePreview();
  return ck::IDOK;
}

}  // namespace replon
