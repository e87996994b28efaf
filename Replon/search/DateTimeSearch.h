// The date and time search without its window: the source (the local
// machine or a playback server of the application's list, logged in when
// needed), its recorded days, the cameras and the range the user picks on
// the record timeline, the preview of one camera in the dialog's own
// engine, and the checks of OK. The dialog (DateTimeSearchDlg.h) shows
// what this holds; the viewer reads the result: range start, range end,
// camera mask and the chosen server.
//
// Threads: the UI thread; logins and day-list fetches block it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Replon/net/RemoteDayLogs.h"
#include "Replon/search/RecordTimeline.h"
#include "clientkit/res/DateTime.h"

namespace replon {
class CH264Player;
class CQvDb;
}  // namespace replon

namespace replon {

enum SearchTextId : UINT {
  kSearchTextWarningNoCamera = 103,
  kSearchTextBadPeriod = 104,
  kSearchTextRecordDb = 218,
  kSearchTextConnectionEnded = 311,
  kSearchTextCaption = 320,
  kSearchTextTooLong = 33116,
  kSearchTextTooManyDays = 6,
  kSearchTextMaxChannels = 33137,
  kSearchTextOneDay = 33139,
};
// The search's texts, translated for the loaded language.
std::string SearchText(UINT id);

// What the application and the viewer give the search.
// The range and cameras last confirmed, offered again when the dialog
// opens on a source that has that day.
struct DateTimeSearchMemory {
  int serverIndex = -1;
  clientkit::CDateTime start, end;
  std::array<int, 64> cameras{};
};

struct DateTimeSearchServices {
  // The application's server list; entry 0 is the local machine.
  std::function<int()> serverCount;
  std::function<ServerEntry*(int index)> server;
  std::function<int()> currentIndex;
  std::function<void(int index)> setCurrentIndex;
  // Logs the entry in (its saved password first, then the login dialog)
  // and fills it, the instance's channel limit and the camera list; false
  // when the user cancelled.
  std::function<bool(int index)> login;
  // The same with the accounts known without asking only: no box comes up
  // (the reconnection the user did not ask for). Unset: login.
  std::function<bool(int index)> quietLogin;
  // The instance's playback-channel limit.
  std::function<int()> channelLimit;
  // The remote-login time-out in minutes (0: none).
  std::function<int()> loginTimeout;
  // Position i of the application's camera list: its camera slot.
  std::function<int(int position)> cameraChannel;
  // The viewer's engine plays in browse mode (not a search).
  std::function<bool()> viewerBrowseMode;
  // 11031 and 11032, answered by the viewer.
  std::function<LRESULT(UINT msg, WPARAM kind)> viewerEvent;
  // Whether a local folder holds recordings; the application's flag.
  std::function<int(const std::string& folder)> checkLocalRecordFolder;
  std::function<void(int flag)> setLocalRecord;
  std::function<bool()> localRecord;
  // The local machine's days: the application's local record index.
  CQvDb* localIndex = nullptr;
  // The viewer's engine of this instance, given the source on OK.
  CH264Player* viewerEngine = nullptr;
  // Kept by the viewer from one opening to the next; may be null.
  DateTimeSearchMemory* memory = nullptr;
};

class CDateTimeSearch {
 public:
  static constexpr int kMaxChannels = 16;

  CDateTimeSearch(DateTimeSearchServices services, CH264Player* preview);

  // Initialisation: the current entry selected when it is logged in.
  void Init();

  // Sources: "Local Machine", server item k, "Refresh", the source
  // button; 1 when the selection went through.
  // quiet: logged in only with a known account (quietLogin).
  int SelectServer(int index, bool quiet = false);
  void OnLocalMachine();
  void OnServerItem(int k);
  void OnRefresh();
  void OnSourceButton() { SelectServer(1); }
  // The server menu's remote items: (command, "%s (%s)").
  std::vector<std::pair<int, std::string>> ServerMenu() const;

  // Days.
  const std::vector<DayLogEntry>& DayList() const { return m_dayList; }
  int DayIndex() const { return m_nDayIndex; }
  // The calendar's or the tree's choice (tree item data; -1 the root).
  void SelectDate(const clientkit::CDateTime& date);
  void SelectDayItem(int index);
  void OnPreviousDay();
  void OnNextDay();
  void SetShowRecords(bool on);
  void SetShowEvents(bool on);

  // The range from the four date-time controls; checked.
  void SetRange(const clientkit::CDateTime& start, const clientkit::CDateTime& end);
  const clientkit::CDateTime& RangeStart() const { return m_startTime; }
  const clientkit::CDateTime& RangeEnd() const { return m_endTime; }
  uint64_t CameraMask() const { return m_cameraMask; }
  bool CameraChecked(int n) const { return n >= 0 && n < 64 && m_cameraCheck[n]; }
  // The chosen server entry (after OK: the application's current index).
  int ServerIndex() const { return m_nServerIndex; }
  ServerEntry* Server() const;

  // The timeline and its messages.
  CRecordTimeline& Timeline() { return m_diagram; }
  LRESULT OnTimelineMessage(UINT msg, WPARAM w, LPARAM l);
  int CameraRows() const { return m_nCameraRows; }

  // Preview.
  void SetPreviewEnabled(bool on);
  bool PreviewEnabled() const { return m_bPreview; }
  void PreviewCamera(int n);
  void ClosePreview();
  // 1128 from the preview engine.
  void OnConnectionLost();
  // Timer 0: the preview time text ("" without one); reconnection, and
  // the recorder's files followed while logged in.
  std::string OnTimer(const clientkit::CDateTime& now);
  // What the timer's checks changed since the last call: the source
  // selected again (its days), or the shown days' bars only.
  enum class TimerChange { kNone, kBars, kDays };
  TimerChange TakeTimerChange();

  // IDOK when the choice is valid (the viewer's engine then has the
  // source), 0 when the dialog stays open.
  int OnOK();
  void OnCancel() { ClosePreview(); }

  // Called after every change of the range (the dialog's controls follow).
  void SetRangeListener(std::function<void()> listener) { m_rangeListener = std::move(listener); }

  std::string Caption() const { return m_caption; }
  bool EventLogShown() const { return m_bEventLogShown; }

 private:
  bool LimitReached() const;
  // The range and cameras chosen again on the day of start, when the day
  // list holds it; false otherwise.
  bool ChooseAgain(const clientkit::CDateTime& start, const clientkit::CDateTime& end,
                   const std::array<int, 64>& cameras);
  // The recorder's day list read again: the same days take their new
  // operations and the shown day its periods in place (the view, the
  // choice and the preview stay); days come or gone select the source
  // again, the choice kept where its day stays.
  TimerChange FollowRecordings();
  void CheckRange(bool timeoutOnly);
  void ShowDay(int index);
  void FillDayList();
  void ResetTimelineRange();
  int Ask(const std::string& text);
  void Error(const std::string& text);

  DateTimeSearchServices m_svc;
  CH264Player* m_pPreview;
  std::array<int, 64> m_cameraCheck{};
  clientkit::CDateTime m_startTime, m_endTime, m_prevStart, m_prevEnd;
  uint64_t m_cameraMask = 0;
  int m_nCameraRows = 0;
  int m_nDayIndex = -1;
  std::vector<DayLogEntry> m_dayList;
  int m_nServerIndex = -1;
  int m_nPrevCurrent = -1;  // the application's current index before a source command
  bool m_bPreview = true;
  bool m_bLimitWarned = false;
  bool m_bRefreshing = false;
  bool m_bEventLogShown = true;
  clientkit::CDateTime m_lastCheck;
  bool m_bChecked = false;
  TimerChange m_timerChange = TimerChange::kNone;
  uint64_t m_present = 0;  // the camera slots of the selected source
  std::string m_caption;
  std::function<void()> m_rangeListener;
  CRecordTimeline m_diagram{&m_nCameraRows};
};

}  // namespace replon
