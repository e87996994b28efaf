// The record timeline as its owner sees it: the messages for each pointer
// gesture, the zoom and scroll limits, the bars it draws from a day's
// operations and the selection snapped to a camera's recordings.
#include "Replon/search/RecordTimeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using clientkit::CDateTime;
using replon::CRecordTimeline;
using replon::LPARAM;
using replon::LRESULT;
using replon::RECT;
using replon::WPARAM;

// 24 hours at 20 pixels an hour; five rows a page.
constexpr int kCx = 608, kCy = 138, kThick = 16;
constexpr int kPlotX = 106;

std::string Hms(const CDateTime& t) {
  char s[32];
  snprintf(s, sizeof s, "%02d/%02d %02d:%02d:%02d", t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(),
           t.GetSecond());
  return s;
}

SystemLogItem Op(int h, int m, int type) {
  SystemLogItem it;
  it.logTime = CDateTime(2026, 3, 14, h, m, 0);
  it.type = static_cast<ScheduleOperation>(type);
  return it;
}

struct Timeline : ::testing::Test {
  int count = 4;
  std::vector<DayLogEntry> days = std::vector<DayLogEntry>(1);
  CRecordTimeline tl{&count};
  std::vector<std::string> sent, posted;
  std::vector<std::string> postedTimes;
  LRESULT reply = 1;

  void SetUp() override {
    days[0].m_Date = CDateTime(2026, 3, 14, 0, 0, 0);
    // Camera 0: 08:00-09:00 and 10:00-11:00; camera 1 records all evening.
    days[0].m_SysLog[0] = {Op(8, 0, 1), Op(9, 0, 0), Op(10, 0, 1), Op(11, 0, 0)};
    days[0].m_SysLog[1] = {Op(18, 0, 5)};
    CRecordTimeline::Owner owner;
    owner.send = [this](UINT m, WPARAM w, LPARAM l) {
      sent.push_back(std::to_string(m) + ":" + std::to_string(w) + ":" + std::to_string(l));
      return reply;
    };
    owner.post = [this](UINT m, WPARAM w, LPARAM l) {
      posted.push_back(std::to_string(m) + ":" + std::to_string(w));
      if (m == replon::kTlRangeStart || m == replon::kTlRangeEnd)
        postedTimes.push_back(Hms(*reinterpret_cast<const CDateTime*>(l)));
    };
    tl.SetOwner(owner);
    tl.m_pDays = &days;
    tl.Resize(kCx, kCy, kThick);
    tl.ResetView();
    tl.Slider(0);  // 24 hours
    tl.SelectDay(0);
  }

  int X(int h, int m = 0) const { return kPlotX + h * 20 + m / 3; }
  int Y(int row) const { return 22 + row * 20 + 10; }
  void Drag(int x0, int row0, int x1, int row1) {
    tl.LButtonDown(x0, Y(row0));
    tl.MouseMove(x1, Y(row1));
    tl.LButtonUp(x1, Y(row1));
  }
};

TEST_F(Timeline, ZoomStaysWithinOneToTwentyFourHours) {
  struct Case {
    int sliderPos;  // 24 - hours
    int button;     // 0 zoom in, 1 zoom out
    int hours;
    bool barEnabled;
  } cases[] = {
      {0, 1, 24, false},                                       // fully out: zoom-out does nothing, no scrolling
      {0, 0, 23, true},  {1, 1, 24, false}, {23, 0, 1, true},  // fully in: zoom-in does nothing
      {23, 1, 2, true},  {8, 0, 15, true},
  };
  for (const Case& c : cases) {
    tl.Slider(c.sliderPos);
    const RECT b = tl.CornerButton(c.button);
    tl.LButtonDown(b.left + 2, b.top + 2);
    tl.LButtonUp(b.left + 2, b.top + 2);
    EXPECT_EQ(tl.HoursShown(), c.hours) << c.sliderPos << "/" << c.button;
    EXPECT_EQ(tl.SliderPos(), 24 - c.hours);
    EXPECT_EQ(tl.HBar().enabled, c.barEnabled) << c.sliderPos << "/" << c.button;
    EXPECT_GE(tl.HBar().pos, 0);
    EXPECT_LE(tl.HBar().pos, (24 - tl.HoursShown()) * tl.UnitsPerHour());
  }
  // The slider back to the full day takes a scrolled view to its start.
  tl.Slider(12);
  tl.HScroll(replon::kScrollThumb, 1000);
  EXPECT_EQ(tl.HBar().pos, 12 * tl.UnitsPerHour());
  tl.Slider(0);
  EXPECT_EQ(tl.HBar().pos, 0);
}

TEST_F(Timeline, PointerTimeSnapsToTheStepOfTheZoom) {
  struct Case {
    int sliderPos, x, scrollTo;  // scrolled hours
    const char* time;
  } cases[] = {
      {0, kPlotX + 200, 0, "03/14 10:00:00"},   // 24 h: whole minutes
      {0, kPlotX + 205, 0, "03/14 10:15:00"},   // 10:15:00
      {0, kPlotX - 50, 0, "03/14 00:00:00"},    // left of the plot
      {0, kPlotX + 2000, 0, "03/15 00:00:00"},  // 24:00 is the next midnight
      {23, kPlotX + 240, 0, "03/14 00:30:10"},  // 1 h: 10 s step rounds up
      {23, kPlotX + 240, 2, "03/14 02:30:10"},  // scrolled two hours
  };
  for (const Case& c : cases) {
    tl.Slider(c.sliderPos);
    tl.HScroll(replon::kScrollThumb, c.scrollTo * tl.UnitsPerHour());
    EXPECT_EQ(Hms(tl.PointToTime(c.x)), c.time) << c.sliderPos << " x " << c.x;
  }
  tl.Slider(0);
  EXPECT_EQ(tl.SnapStep(), 60);
  tl.Slider(23);
  EXPECT_EQ(tl.SnapStep(), 10);
}

TEST_F(Timeline, AClickSelectsOneMinuteAndReportsTheRange) {
  Drag(X(8, 30), 0, X(8, 30), 0);
  EXPECT_EQ(Hms(tl.m_selStart), "03/14 08:30:00");
  EXPECT_EQ(Hms(tl.m_selEnd), "03/14 08:31:00");
  EXPECT_EQ(sent, (std::vector<std::string>{"11026:0:0", "11037:0:0", "11025:0:1", "11037:0:0"}));
  EXPECT_EQ(posted, (std::vector<std::string>{"11028:0", "11029:0", "11030:0"}));
  EXPECT_EQ(postedTimes, (std::vector<std::string>{"03/14 08:30:00", "03/14 08:31:00"}));
  EXPECT_TRUE(tl.Marked(0));
  EXPECT_FALSE(tl.Dragging());
}

TEST_F(Timeline, DragDirectionDoesNotMatter) {
  Drag(X(8, 15), 0, X(10, 30), 1);
  const std::string forward = Hms(tl.m_selStart) + "-" + Hms(tl.m_selEnd);
  const std::vector<std::string> forwardSent = sent;
  sent.clear();
  Drag(X(10, 30), 1, X(8, 15), 0);
  EXPECT_EQ(Hms(tl.m_selStart) + "-" + Hms(tl.m_selEnd), forward);
  EXPECT_EQ(sent, forwardSent);
  EXPECT_EQ(forward, "03/14 08:15:00-03/14 10:30:00");
}

TEST_F(Timeline, SelectionEdgesInGapsMoveToThePreviewCamerasRecordings) {
  struct Case {
    int h0, m0, h1, m1, row0, row1;
    const char* range;
    const char* preview;
  } cases[] = {
      {9, 30, 11, 30, 0, 0, "03/14 10:00:00-03/14 11:00:00", "11030:0"},  // both ends in gaps
      {8, 30, 9, 30, 0, 0, "03/14 08:30:00-03/14 09:00:00", "11030:0"},   // ends in a gap
      {7, 0, 8, 30, 0, 0, "03/14 08:00:00-03/14 08:30:00", "11030:0"},    // starts in a gap
      // Pressed on a row without recordings: the next row's snap, row 2 reported.
      {9, 30, 10, 30, 2, 0, "03/14 10:00:00-03/14 10:30:00", "11030:2"},
  };
  for (const Case& c : cases) {
    posted.clear();
    Drag(X(c.h0, c.m0), c.row0, X(c.h1, c.m1), c.row1);
    EXPECT_EQ(Hms(tl.m_selStart) + "-" + Hms(tl.m_selEnd), c.range) << c.h0 << ":" << c.m0;
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2], c.preview);
  }
}

TEST_F(Timeline, ADragOverSilentRowsClearsEveryMarkAndPostsNothing) {
  tl.LButtonDown(50, Y(3));  // name cell: camera 3 selected
  ASSERT_TRUE(tl.Marked(3));
  sent.clear();
  Drag(X(1), 2, X(3), 3);  // rows 2 and 3 record nothing at all
  EXPECT_FALSE(tl.Marked(3));
  EXPECT_EQ(sent, (std::vector<std::string>{"11026:0:0", "11037:0:0", "11037:0:0"}));
  EXPECT_TRUE(posted.empty());
  // Camera 0 between its recordings, pressed there: its gap is empty too.
  Drag(X(9, 10), 0, X(9, 50), 0);
  EXPECT_TRUE(posted.empty());
}

// One camera a range: a click on another camera's name switches to it,
// the one chosen before let go first, so the channel limit is never met.
TEST_F(Timeline, AnotherCamerasNameSwitchesToIt) {
  tl.LButtonDown(50, Y(1));
  tl.LButtonDown(50, Y(2));
  EXPECT_EQ(sent, (std::vector<std::string>{"11025:1:1", "11026:0:0", "11025:2:1"}));
  EXPECT_FALSE(tl.Marked(1));
  EXPECT_TRUE(tl.Marked(2));
  sent.clear();
  tl.LButtonDown(50, Y(2));  // its own name lets it go
  EXPECT_EQ(sent, (std::vector<std::string>{"11025:2:0"}));
  EXPECT_FALSE(tl.Marked(2));
}

TEST_F(Timeline, ARefusedCameraKeepsItsMark) {
  tl.LButtonDown(50, Y(1));
  ASSERT_TRUE(tl.Marked(1));
  reply = 0;
  tl.LButtonDown(50, Y(1));  // deselect refused
  EXPECT_TRUE(tl.Marked(1));
  tl.LButtonDown(50, Y(2));  // select refused
  EXPECT_FALSE(tl.Marked(2));
  EXPECT_EQ(sent.back(), "11025:2:1");
  // Refused in a drag batch: no marks, but the range is still reported.
  Drag(X(8, 30), 0, X(8, 40), 0);
  EXPECT_FALSE(tl.Marked(0));
  EXPECT_EQ(posted.size(), 3u);
}

TEST_F(Timeline, CornerButtonsSelectAndDeselectAll) {
  for (int n : {2, 3}) {
    const RECT b = tl.CornerButton(n);
    tl.LButtonDown(b.left + 1, b.top + 1);
    EXPECT_EQ(tl.PressedButton(), n);
    tl.LButtonUp(b.left + 1, b.top + 1);
    EXPECT_EQ(tl.PressedButton(), -1);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"11027:0:0", "11026:0:0"}));
}

TEST_F(Timeline, BarsRunToTheNextChangeOrToMidnight) {
  struct Case {
    const char* what;
    std::vector<SystemLogItem> ops;
    std::vector<std::string> bars;
  } cases[] = {
      {"last segment", {Op(22, 0, 4)}, {"03/14 22:00:00-03/15 00:00:00/4"}},
      {"start, stop", {Op(1, 0, 1), Op(2, 0, 0)}, {"03/14 01:00:00-03/14 02:00:00/1"}},
      {"type change",
       {Op(1, 0, 1), Op(2, 0, 5), Op(3, 0, 0)},
       {"03/14 01:00:00-03/14 02:00:00/1", "03/14 02:00:00-03/14 03:00:00/5"}},
      {"run of stops ends at the last",
       {Op(1, 0, 1), Op(2, 0, 0), Op(2, 30, 0), Op(4, 0, 1)},
       {"03/14 01:00:00-03/14 02:30:00/1", "03/14 04:00:00-03/15 00:00:00/1"}},
      {"motion-only and undefined not drawn", {Op(1, 0, 2), Op(2, 0, 3), Op(3, 0, 6)}, {}},
      {"unordered: the backward bar skipped", {Op(10, 0, 1), Op(9, 0, 1)}, {"03/14 09:00:00-03/15 00:00:00/1"}},
      {"overlap at one time", {Op(5, 0, 1), Op(5, 0, 1), Op(6, 0, 0)}, {"03/14 05:00:00-03/14 06:00:00/1"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    days[0].m_SysLog[3] = c.ops;
    std::vector<std::string> got;
    for (const CRecordTimeline::Bar& b : tl.RecordBars(3))
      got.push_back(Hms(b.start) + "-" + Hms(b.end) + "/" + std::to_string(b.type));
    EXPECT_EQ(got, c.bars) << c.what;
  }
}

TEST_F(Timeline, NoDaySelectedShowsOnlyTheGrid) {
  CRecordTimeline fresh(&count);
  fresh.m_pDays = &days;
  fresh.Resize(kCx, kCy, kThick);
  EXPECT_TRUE(fresh.RecordBars(0).empty());
  EXPECT_FALSE(fresh.HasRecording(0));
  std::vector<DayLogEntry> none;
  fresh.m_pDays = &none;
  fresh.SelectDay(0);
  EXPECT_EQ(fresh.DayIndex(), -1);
  tl.SelectDay(5);  // outside the list
  EXPECT_EQ(tl.DayIndex(), 0);
  EXPECT_EQ(tl.Label(), "03/14");
}

TEST_F(Timeline, AutoScrollDownStopsAtTheLastPage) {
  count = 64;
  tl.Resize(kCx, kCy, kThick);
  ASSERT_EQ(tl.RowsPerPage(), 5);
  std::vector<std::string> timers;
  CRecordTimeline::Owner owner;
  owner.send = [](UINT, WPARAM, LPARAM) { return LRESULT{1}; };
  owner.timer = [&](int id, bool run) { timers.push_back(std::to_string(id) + (run ? "+" : "-")); };
  tl.SetOwner(owner);
  tl.LButtonDown(X(8), Y(0));
  tl.MouseMove(X(8), kCy - 10);  // below the rows
  EXPECT_EQ(tl.FirstRow(), 1);
  EXPECT_EQ(timers, std::vector<std::string>{"3+"});
  for (int i = 0; i < 100; ++i) tl.Timer(3);
  EXPECT_EQ(tl.FirstRow(), 59);
  tl.MouseMove(X(8), 40);  // back inside: the timer stops
  EXPECT_FALSE(tl.TimerRunning(3));
  tl.MouseMove(X(8), 25);  // above: up again
  tl.Timer(2);
  EXPECT_EQ(tl.FirstRow(), 57);
  tl.LButtonUp(X(8), 25);
  for (int id = 0; id < 4; ++id) EXPECT_FALSE(tl.TimerRunning(id));
  // Left of the plot at the day's start: the timer runs but nothing moves.
  tl.LButtonDown(X(8), Y(0));
  tl.MouseMove(10, Y(0));
  EXPECT_TRUE(tl.TimerRunning(0));
  tl.Timer(0);
  EXPECT_EQ(tl.HBar().pos, 0);
  tl.LButtonUp(10, Y(0));
}

TEST_F(Timeline, NamesAndTheTipText) {
  replon::ServerEntry server;
  server.cameraNames = {"Door", ""};
  tl.m_pServer = &server;
  EXPECT_EQ(tl.CameraName(0), "Door");
  EXPECT_EQ(tl.CameraName(1), "Camera 2");  // empty name
  EXPECT_EQ(tl.CameraName(2), "Camera 3");  // no name
  tl.MouseMove(50, Y(0));
  EXPECT_TRUE(tl.TipShown());
  EXPECT_EQ(tl.TipText(), "Door");
  EXPECT_TRUE(tl.HandCursor());
  tl.MouseMove(X(13, 45), Y(1));
  EXPECT_EQ(tl.TipText(), "13:45:00");
  EXPECT_FALSE(tl.HandCursor());
  tl.MouseMove(50, 10);  // the top-left cell
  EXPECT_FALSE(tl.TipShown());
}

TEST_F(Timeline, RecordPeriodsNeedTheShowFlagAndTheCamerasLogFlag) {
  replon::ServerEntry server;
  tl.m_pServer = &server;
  replon::CQvRemoteDayLogs* logs = server.GetRemoteDayLogs();
  ASSERT_NE(logs, nullptr);
  logs->m_vDayLog.resize(1);
  logs->m_vDayLog[0].m_RecLog[0] = {RecordLogItem{CDateTime(2026, 3, 14, 8, 0, 0), CDateTime(2026, 3, 14, 8, 40, 0)}};
  EXPECT_TRUE(tl.RecordPeriods(0).empty());
  days[0].m_bShowRec = TRUE;
  EXPECT_TRUE(tl.RecordPeriods(0).empty());
  tl.SetCameraLogFlag(0, true);
  tl.SetCameraLogFlag(64, true);  // ignored
  ASSERT_EQ(tl.RecordPeriods(0).size(), 1u);
  EXPECT_EQ(Hms(tl.RecordPeriods(0)[0].end), "03/14 08:40:00");
  // Fewer remote days than the shown index: nothing.
  logs->m_vDayLog.clear();
  EXPECT_TRUE(tl.RecordPeriods(0).empty());
}

TEST_F(Timeline, TimeToXClampsToTheDay) {
  EXPECT_EQ(tl.TimeToX(CDateTime(2026, 3, 13, 23, 0, 0)), 1);
  EXPECT_EQ(tl.TimeToX(CDateTime(2026, 3, 14, 12, 30, 0)), 250);
  EXPECT_EQ(tl.TimeToX(CDateTime(2026, 3, 15, 0, 0, 0)), 479);
}

}  // namespace
