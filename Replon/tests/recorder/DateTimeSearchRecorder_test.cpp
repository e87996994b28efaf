// The date and time search against the real recorder: the entry logs in
// when chosen, its recorded day is marked in the calendar, each camera's
// bars and periods follow the store's "record.log" and ".rcd" lines, a
// drag on the timeline picks a camera and a range that the dialog's own
// engine previews, and the range confirmed with OK plays in the viewer's
// engine frame for frame as recorded. A lost preview logs the entry out.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QTest>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QTreeWidget>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "Replon/app/ReplonApp.h"
#include "Replon/engine/H264Player.h"
#include "Replon/search/DateTimeSearchDlg.h"
#include "Replon/search/RecordDiagram.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/StoreDays.h"
#include "Replon/viewer/ServerLogin.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;
using replon::CDateTimeSearchDlg;

std::string Text(const ::CDateTime& t) {
  char s[40];
  snprintf(s, sizeof s, "%02d:%02d:%02d.%03d", t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMilliSecond());
  return s;
}

std::string Bars(const std::vector<replon::CRecordTimeline::Bar>& bars) {
  std::string out;
  for (const auto& b : bars) out += Text(b.start) + "-" + Text(b.end) + "/" + std::to_string(b.type) + " ";
  return out;
}

QDate QDateOf(const RecordTime& t) { return QDate(t.year, t.month, t.day); }

void Pump(int ms) {
  QCoreApplication::processEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Pumps until done or the deadline; done's last answer.
bool PumpUntil(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < until) Pump(20);
  return done();
}

// A channel's frames from the range's start, as its source hands them.
void ReadAll(replon::C264DataSource* src, std::vector<std::string>& bytes, std::vector<int32_t>& times) {
  int32_t at = 0;
  ASSERT_TRUE(src->Seek(at));
  for (int i = 0; i < 100000; ++i) {
    FrameDesc desc;
    memset(&desc, 0, sizeof(desc));
    std::vector<int32_t> t;
    if (src->ReadNextFrame(&desc, t) != replon::kFrameRead) break;
    bytes.emplace_back(reinterpret_cast<const char*>(src->SourceBuf()), static_cast<size_t>(desc.lSize));
    times.push_back(desc.lTimeStamp);
  }
}

// The search over the application's server list, the "viewer" account's
// login, eight channels, no time-out, browse mode, the viewer's engine.
replon::DateTimeSearchServices AppServices(replon::CReplonApp& app, replon::CH264Player& viewer) {
  replon::DateTimeSearchServices s;
  s.serverCount = [&app] { return app.GetServerCount(); };
  s.server = [&app](int i) { return app.GetServer(i); };
  s.currentIndex = [&app] { return app.GetCurrentServerIndex(); };
  s.setCurrentIndex = [&app](int i) { app.SetCurrentServerIndex(i); };
  s.login = [](int i) {
    replon::CServerLoginModel login(i);
    return login.OnOK("viewer", "secret") == replon::CServerLoginModel::kLoggedIn;
  };
  s.channelLimit = [] { return 8; };
  s.loginTimeout = [] { return 0; };
  s.viewerBrowseMode = [] { return true; };
  s.viewerEngine = &viewer;
  return s;
}

// The application made afresh in module, the rig's recorder an entry of
// its server list ("Store"); the entry.
replon::ServerEntry* RecorderEntry(CRecorderRig& rig, const clienttest::CTempFolder& module, int& index) {
  clienttest::EnsureQtApp();
  replon::CReplonApp& app = replon::ReplonApp();
  app.InitInstance(module.Path());
  auto* entry = new replon::ServerEntry;
  entry->name = "Store";
  entry->address = "127.0.0.1";
  entry->port = static_cast<DWORD>(rig.daemon.playbackPort);
  index = app.AddServer(entry);
  return entry;
}

}  // namespace

TEST(DateTimeSearchRecorder, PicksTheDayCamerasAndRangeThatTheViewerPlays) {
  CRecorderRig rig(93);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 2, 5, &files));
  const RecordTime today = storedays::DayBefore(0);
  if (files.front().entry.start.day != today.day) GTEST_SKIP() << "recorded across midnight";
  const std::string todayDir = storedays::DayFolder(rig.Store(), today);
  std::vector<RcdEntry> firstRun[2];
  for (int ch = 0; ch < 2; ++ch) firstRun[ch] = storedays::IndexLines(todayDir, ch);
  std::vector<SystemLogItem> ops0 = storedays::Operations(todayDir, 0);
  ASSERT_FALSE(ops0.empty());
  // A second run serves the first one's recordings.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));

  clienttest::CTempFolder module("replon-datesearch-rec");
  int index = 0;
  replon::ServerEntry* entry = RecorderEntry(rig, module, index);
  replon::CReplonApp& app = replon::ReplonApp();
  // The application is one a test program: an earlier test's login, one
  // that failed too, may have left its server current.
  app.SetCurrentServerIndex(0);
  clienttest::CRecordingUiServices ui;

  int logins = 0, limit = 8;
  replon::CH264Player viewer;
  viewer.SetDecoderFactory([](int c, const std::string&) -> std::unique_ptr<clientkit::CAVDecoder> {
    return std::unique_ptr<clientkit::CAVDecoder>(
        new playertest::CInstantDecoder(replon::CH264Player::ChannelOwner(c), 16, 16));
  });
  replon::DateTimeSearchServices s = AppServices(app, viewer);
  s.login = [&](int i) {
    ++logins;
    replon::CServerLoginModel login(i);
    const bool ok = login.OnOK("viewer", "secret") == replon::CServerLoginModel::kLoggedIn;
    if (ok) limit = login.ChannelCount() < 1 ? 8 : login.ChannelCount();
    return ok;
  };
  s.channelLimit = [&] { return limit; };

  auto dlg = std::make_unique<CDateTimeSearchDlg>(s);
  dlg->OnInitDialog();
  dlg->resize(1000, 600);
  dlg->show();
  Pump(0);
  EXPECT_EQ(logins, 0) << "the local machine is current: nothing to log in to";
  ASSERT_TRUE(dlg->Search().DayList().empty());

  // The recorder from the server menu: one login, then its one day.
  dlg->OnCommand(CDateTimeSearchDlg::kCmdServerFirst + index);
  ASSERT_EQ(logins, 1);
  ASSERT_EQ(entry->loggedIn, 1) << rig.daemon.Output();
  const auto& days = dlg->Search().DayList();
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].m_Date.GetDay(), today.day);
  EXPECT_EQ(dlg->Search().DayIndex(), 0);
  EXPECT_EQ(dlg->Calendar()->selectedDate(), QDateOf(today));
  EXPECT_EQ(dlg->Calendar()->dateTextFormat(QDateOf(today)).foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(dlg->Calendar()->dateTextFormat().contains(QDateOf(today).addDays(-1)));
  ASSERT_EQ(dlg->DayTree()->topLevelItemCount(), 1);
  EXPECT_EQ(dlg->DayTree()->topLevelItem(0)->childCount(), 1);
  EXPECT_FALSE(dlg->Action(CDateTimeSearchDlg::kCmdPosSearch)->isVisible());
  EXPECT_EQ(dlg->windowTitle().toStdString(), "DateTime Search Dialog  [Store]");
  // One day: previous and next stay; the tree's root selects nothing.
  dlg->OnCommand(CDateTimeSearchDlg::kCmdPreviousDay);
  dlg->OnCommand(CDateTimeSearchDlg::kCmdNextDay);
  dlg->DayTree()->setCurrentItem(dlg->DayTree()->topLevelItem(0));
  EXPECT_EQ(dlg->Search().DayIndex(), 0);

  // Each camera's bars hold its first run's files; its periods are the
  // ".rcd" lines.
  replon::CRecordTimeline& tl = dlg->Search().Timeline();
  dlg->Search().SetShowRecords(true);
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    const auto bars = tl.RecordBars(ch);
    ASSERT_FALSE(bars.empty());
    const std::vector<SystemLogItem> ops = storedays::Operations(todayDir, ch);
    for (const auto& b : bars) {
      const bool atOperation = std::any_of(
          ops.begin(), ops.end(), [&](const SystemLogItem& o) { return o.logTime == b.start && o.type == b.type; });
      EXPECT_TRUE(atOperation) << "a bar that starts at no recording operation";
    }
    ASSERT_FALSE(firstRun[ch].empty());
    const auto periods = tl.RecordPeriods(ch);
    for (const RcdEntry& line : firstRun[ch]) {
      const CDateTime a = storedays::TimeOf(line.start), b = storedays::TimeOf(line.end);
      // "record.log" keeps whole seconds, the index milliseconds.
      RecordTime from = line.start, to = line.end;
      from.ms = to.ms = 0;
      const CDateTime a0 = storedays::TimeOf(from), b0 = storedays::TimeOf(to);
      EXPECT_TRUE(
          std::any_of(bars.begin(), bars.end(), [&](const auto& bar) { return bar.start <= a0 && b0 <= bar.end; }))
          << "a recorded file outside the bars " << Text(a) << "-" << Text(b) << " bars " << Bars(bars);
      EXPECT_TRUE(std::any_of(periods.begin(), periods.end(), [&](const auto& p) {
        return p.start == a && p.end == b;
      })) << "a recorded file without its period";
    }
  }

  // Camera 0 chosen by its row over the whole day: the preview plays its
  // first recording of the range, not the day's first minute.
  {
    const CDateTime dayStart = dlg->GetRangeStart();
    ASSERT_EQ(dayStart.GetHour(), 0);
    const int before = dlg->PreviewEngine().ShownPictures();
    dlg->Search().OnTimelineMessage(replon::kTlSelectCamera, 0, 1);
    EXPECT_TRUE(dlg->Search().CameraChecked(0));
    PumpUntil([&] { return dlg->PreviewEngine().ShownPictures() > before; }, 15000);
    EXPECT_EQ(dlg->PreviewEngine().GetOpenChannelCount(), 1);
    EXPECT_GT(dlg->PreviewEngine().ShownPictures(), before) << "the preview shows a picture of camera 0";
    dlg->Search().OnTimelineMessage(replon::kTlSelectCamera, 0, 0);
    // Closed on the engine's thread: only a preview the drag opens counts below.
    ASSERT_TRUE(PumpUntil([&] { return dlg->PreviewEngine().GetOpenChannelCount() == 0; }, 15000));
  }

  // A drag across camera 0's first start on the whole day: the range starts
  // there, camera 0 alone is chosen and previewed in the dialog's engine.
  dlg->Diagram()->ZoomSlider().setValue(0);
  ASSERT_EQ(tl.HoursShown(), 24);
  const CDateTime first = ops0.front().logTime;
  const auto [x0, x1] = recorderrun::DragAcross(tl, days[0].m_Date, first);
  QTest::mousePress(dlg->Diagram(), Qt::LeftButton, Qt::NoModifier, QPoint(x0, 32));
  QTest::mouseRelease(dlg->Diagram(), Qt::LeftButton, Qt::NoModifier, QPoint(x1, 32));
  EXPECT_EQ(tl.m_selStart, first);
  EXPECT_EQ(dlg->GetRangeStart(), first);
  EXPECT_EQ(dlg->GetRangeEnd(), tl.m_selEnd);
  EXPECT_LT(dlg->GetRangeStart(), dlg->GetRangeEnd()) << "the drag's end, not the range's old one";
  EXPECT_TRUE(dlg->Search().CameraChecked(0));
  EXPECT_FALSE(dlg->Search().CameraChecked(1));
  // The release previews the camera chosen, then again at the range: the
  // engine closes and opens twice on its own thread, so the preview's
  // time is read where one of them stands open.
  std::string previewTime;
  EXPECT_TRUE(PumpUntil(
      [&] {
        previewTime = dlg->Search().OnTimer(CDateTime::GetPresentTime());
        return !previewTime.empty() && dlg->PreviewEngine().GetOpenChannelCount() == 1;
      },
      15000));
  EXPECT_EQ(dlg->PreviewEngine().GetCameraMask(), 1u);
  EXPECT_EQ(previewTime.substr(0, 10), QDateOf(today).toString("yyyy/MM/dd").toStdString());

  // Refresh asks the recorder again and keeps the camera and the range,
  // in the timeline and the range controls.
  {
    const CDateTime chosenStart = dlg->GetRangeStart(), chosenEnd = dlg->GetRangeEnd();
    const size_t calls = ui.Calls().size();
    dlg->OnCommand(CDateTimeSearchDlg::kCmdRefresh);
    EXPECT_EQ(ui.Calls().size(), calls) << ui.Calls().back();
    EXPECT_TRUE(dlg->Search().CameraChecked(0));
    EXPECT_TRUE(tl.Marked(0));
    EXPECT_FALSE(tl.Marked(1));
    EXPECT_EQ(dlg->GetRangeStart(), chosenStart);
    EXPECT_EQ(dlg->GetRangeEnd(), chosenEnd);
    auto* shownStart = dlg->findChild<QTimeEdit*>("1021");
    ASSERT_NE(shownStart, nullptr);
    EXPECT_EQ(shownStart->time(), QTime(chosenStart.GetHour(), chosenStart.GetMinute(), chosenStart.GetSecond()));
    EXPECT_FALSE(tl.RecordBars(0).empty()) << "the bars asked again";

    // A start still being typed (its field not left, so not finished):
    // Refresh keeps it.
    const CDateTime typed = chosenStart + CDateTimeSpan(0, 0, 1, 0);
    shownStart->setTime(QTime(typed.GetHour(), typed.GetMinute(), typed.GetSecond()));
    dlg->OnCommand(CDateTimeSearchDlg::kCmdRefresh);
    EXPECT_EQ(shownStart->time(), QTime(typed.GetHour(), typed.GetMinute(), typed.GetSecond()));
    EXPECT_EQ(dlg->GetRangeStart(), typed);
    shownStart->setTime(QTime(chosenStart.GetHour(), chosenStart.GetMinute(), chosenStart.GetSecond()));
    dlg->OnCommand(CDateTimeSearchDlg::kCmdRefresh);
  }

  // The first run's files typed into the range controls, then OK.
  RecordTime from = files.front().entry.start, to = files.back().entry.end;
  from.ms = 0;
  to.ms = 0;  // the controls hold whole seconds
  const CDateTime begin = storedays::TimeOf(from);
  const CDateTime end = storedays::TimeOf(to) + CDateTimeSpan(0, 0, 0, 1);
  auto* startDate = dlg->findChild<QDateEdit*>("1019");
  auto* endDate = dlg->findChild<QDateEdit*>("1020");
  auto* startTime = dlg->findChild<QTimeEdit*>("1021");
  auto* endTime = dlg->findChild<QTimeEdit*>("1022");
  ASSERT_TRUE(startDate && endDate && startTime && endTime);
  startDate->setDate(QDateOf(from));
  endDate->setDate(QDate(end.GetYear(), end.GetMonth(), end.GetDay()));
  startTime->setTime(QTime(begin.GetHour(), begin.GetMinute(), begin.GetSecond()));
  endTime->setTime(QTime(end.GetHour(), end.GetMinute(), end.GetSecond()));
  dlg->accept();
  ASSERT_EQ(dlg->result(), QDialog::Accepted) << (ui.Calls().empty() ? "" : ui.Calls().back());
  EXPECT_EQ(dlg->GetRangeStart(), begin);
  EXPECT_EQ(dlg->GetRangeEnd(), end);
  EXPECT_EQ(dlg->GetCameraMask(), 1u);
  EXPECT_EQ(dlg->GetServerIndex(), index);
  EXPECT_EQ(app.GetCurrentServerIndex(), index);
  PumpUntil([&] { return dlg->PreviewEngine().GetOpenChannelCount() == 0; }, 10000);
  EXPECT_EQ(dlg->PreviewEngine().GetOpenChannelCount(), 0) << "OK closes the preview";
  EXPECT_TRUE(viewer.IsRemote());
  EXPECT_EQ(viewer.GetServerAddress(), "127.0.0.1");
  EXPECT_EQ(viewer.GetServerPort(), rig.daemon.playbackPort);

  // What the viewer's open-record does with the result: every recorded
  // packet of camera 0, in order, with its time.
  replon::PlaybackRequest req;
  req.begin = dlg->GetRangeStart();
  req.end = dlg->GetRangeEnd();
  req.cameraMask = dlg->GetCameraMask();
  req.showProgress = 0;
  viewer.OpenPlayback(req);
  viewer.RunCommands();
  ASSERT_EQ(viewer.GetOpenChannelCount(), 1) << viewer.GetErrorCode();
  std::vector<std::string> bytes;
  std::vector<int32_t> times;
  ReadAll(viewer.GetChannelSlot(0)->Source(), bytes, times);
  std::vector<std::string> recorded = rectest::AllPackets(files);
  while (!recorded.empty()) {  // audio after the last video packet travels with no frame
    WORD type = 0;
    memcpy(&type, recorded.back().data() + 2, 2);
    if (IsVideoPacketType(type)) break;
    recorded.pop_back();
  }
  std::string handed, want;
  for (const std::string& b : bytes) handed += b;
  for (const std::string& p : recorded) want += p;
  ASSERT_EQ(want.size(), handed.size());
  EXPECT_TRUE(want == handed) << "frame bytes differ from the recorded packets";
  EXPECT_EQ(playertest::RecordedTimes(files, rectest::EpochMs(from)), times);
  viewer.CloseChannel(-1);
  viewer.RunCommands();

  // The recorder goes away under a preview: the entry is logged out and
  // the dialog says so with the entry's name.
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  dlg->Search().OnConnectionLost();
  EXPECT_EQ(entry->loggedIn, 0);
  bool told = false;
  for (const std::string& call : ui.Calls())
    told |= call.find("Please login again or change the server. [Store]") != std::string::npos;
  EXPECT_TRUE(told);
  dlg.reset();
}

namespace {

// A camera's first recording goes on while the dialog is open: a camera
// without a file has no bars, and once the recorder has closed the file
// the shown day's bars and periods take it on the dialog's own timer,
// without Refresh; the choice and the view stay.
TEST(DateTimeSearchTyped, BarsFollowAFileClosedWhileTheDialogIsOpen) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, rectest::Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(2));

  clienttest::CTempFolder module("replon-datesearch-follow");
  int index = 0;
  replon::ServerEntry* entry = RecorderEntry(rig, module, index);
  replon::CReplonApp& app = replon::ReplonApp();
  clienttest::CRecordingUiServices ui;
  replon::CH264Player viewer;
  auto dlg = std::make_unique<CDateTimeSearchDlg>(AppServices(app, viewer));
  dlg->OnInitDialog();
  dlg->resize(1000, 600);
  dlg->show();
  QCoreApplication::processEvents();
  dlg->OnCommand(CDateTimeSearchDlg::kCmdServerFirst + index);
  ASSERT_EQ(entry->loggedIn, 1) << rig.daemon.Output();
  ASSERT_TRUE(rectest::ChannelFiles(rig.Store(), 0, false).empty()) << "the first file closed early";
  replon::CRecordTimeline& tl = dlg->Search().Timeline();
  EXPECT_TRUE(tl.RecordBars(0).empty()) << Bars(tl.RecordBars(0));
  const bool day = !dlg->Search().DayList().empty();
  if (day) {
    // Camera 1 chosen by its name, its periods shown.
    QTest::mouseClick(dlg->Diagram(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 32));
    dlg->Search().SetShowRecords(true);
  }
  const int firstHour = tl.FirstHourShown();

  // The camera's stream ends: the recorder closes the file.
  rig.StopServer(server);
  std::vector<RecordedFile> files;
  for (int waited = 0; waited < 60000 && files.empty(); waited += 100) {
    files = rectest::ChannelFiles(rig.Store(), 0, false);
    Pump(100);
  }
  ASSERT_FALSE(files.empty()) << rig.daemon.Output();
  const CDateTime from = storedays::TimeOf(files.back().entry.start), to = storedays::TimeOf(files.back().entry.end);
  const auto covers = [&](const std::vector<replon::CRecordTimeline::Bar>& bars) {
    for (const replon::CRecordTimeline::Bar& b : bars) {
      if (!(from < b.start) && !(b.end < to)) return true;
    }
    return false;
  };
  // Within the timer's check of five seconds, and a read.
  EXPECT_TRUE(PumpUntil([&] { return covers(tl.RecordBars(0)); }, 8000))
      << Text(from) << "-" << Text(to) << " against " << Bars(tl.RecordBars(0));
  if (day) {
    EXPECT_TRUE(covers(tl.RecordPeriods(0))) << Bars(tl.RecordPeriods(0));
    EXPECT_TRUE(dlg->Search().CameraChecked(0));
    EXPECT_EQ(tl.FirstHourShown(), firstHour);
  }
  EXPECT_TRUE(dlg->isVisible());
  dlg.reset();
}

TEST(DateTimeSearchTyped, TypedRangeIsKeptAndOnlyRecordedChannelsHaveBars) {
  CRecorderRig rig(20);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  // Channel 1 records; channels 2 and 3 are set to record always from a
  // camera that never answers, so they record nothing.
  rig.AddCamera(1, rectest::Transport::kTcp, server);
  for (int ch = 2; ch <= 3; ++ch) rig.AddCamera(ch, rectest::Transport::kTcp, -1, 1);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());
  const RecordTime today = storedays::DayBefore(0);
  if (files.front().entry.start.day != today.day) GTEST_SKIP() << "recorded across midnight";
  ASSERT_TRUE(rectest::ChannelFiles(rig.Store(), 1).empty());
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));

  clienttest::CTempFolder module("replon-datesearch-typed");
  int index = 0;
  replon::ServerEntry* entry = RecorderEntry(rig, module, index);
  replon::CReplonApp& app = replon::ReplonApp();
  clienttest::CRecordingUiServices ui;
  replon::CH264Player viewer;
  replon::DateTimeSearchServices s = AppServices(app, viewer);
  replon::DateTimeSearchMemory memory;  // the viewer's
  s.memory = &memory;

  auto dlg = std::make_unique<CDateTimeSearchDlg>(s);
  dlg->OnInitDialog();
  dlg->resize(1000, 600);
  dlg->show();
  QCoreApplication::processEvents();
  dlg->OnCommand(CDateTimeSearchDlg::kCmdServerFirst + index);
  ASSERT_EQ(entry->loggedIn, 1) << rig.daemon.Output();
  ASSERT_EQ(dlg->Search().DayList().size(), 1u);
  replon::CRecordTimeline& tl = dlg->Search().Timeline();
  ASSERT_EQ(tl.CameraCount(), 3);
  EXPECT_FALSE(tl.RecordBars(0).empty());
  for (int row = 1; row < 3; ++row) EXPECT_TRUE(tl.RecordBars(row).empty()) << "channel " << row + 1;
  // The view opens on the recording's hour (as far as 16 hours of 24
  // shown can go).
  const int hour = files.front().entry.start.hour;
  EXPECT_LE(tl.FirstHourShown(), hour);
  EXPECT_GT(tl.FirstHourShown() + tl.HoursShown(), hour);
  EXPECT_EQ(tl.FirstHourShown(), std::min(hour, 24 - tl.HoursShown()));
  // The camera column holds the whole of a long name, past the row's mark.
  const std::string shortName = entry->cameraNames[0];
  entry->cameraNames[0] = "Bundled test camera";
  dlg->Diagram()->Sync();
  EXPECT_GE(tl.NameWidth(), 20 + dlg->Diagram()->fontMetrics().horizontalAdvance("Bundled test camera"));
  EXPECT_EQ(dlg->Diagram()->HBar().geometry().left(), tl.NameWidth());
  entry->cameraNames[0] = shortName;
  dlg->Diagram()->Sync();
  EXPECT_EQ(tl.NameWidth(), replon::CRecordTimeline::kNameWidth) << "short names keep the column's width";

  // The range typed with the keyboard: the start time, Return, the end
  // date as it is, Return, the end time, Return.
  QApplication::setActiveWindow(dlg.get());
  auto* startTime = dlg->findChild<QTimeEdit*>("1021");
  auto* endDate = dlg->findChild<QDateEdit*>("1020");
  auto* endTime = dlg->findChild<QTimeEdit*>("1022");
  ASSERT_TRUE(startTime && endDate && endTime);
  const RecordTime from = files.front().entry.start;
  // The end 90 s after the start's whole minute, into the next hour if need
  // be: a start inside its recording (2 s in, below) stays before it.
  const CDateTime begin(from.year, from.month, from.day, from.hour, from.minute, 0);
  const CDateTime end = begin + CDateTimeSpan(0, 0, 1, 30);
  char typed[2][40];
  snprintf(typed[0], sizeof typed[0], "%02d:%02d", from.hour, from.minute);
  snprintf(typed[1], sizeof typed[1], "%02d:%02d:%02d", end.GetHour(), end.GetMinute(), end.GetSecond());
  startTime->setFocus();
  QTest::mouseClick(startTime, Qt::LeftButton, Qt::NoModifier, QPoint(6, startTime->height() / 2));
  QTest::keyClicks(startTime, typed[0]);
  QTest::keyClick(startTime, Qt::Key_Return);
  ASSERT_TRUE(dlg->isVisible()) << "Return in a field is no OK";
  EXPECT_TRUE(endDate->hasFocus()) << "Return goes on to the next field";
  QTest::keyClick(endDate, Qt::Key_Return);
  EXPECT_TRUE(endTime->hasFocus());
  QTest::keyClicks(endTime, typed[1]);
  QTest::keyClick(endTime, Qt::Key_Return);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(startTime->time(), QTime(from.hour, from.minute, 0)) << startTime->text().toStdString();
  EXPECT_EQ(endTime->time(), QTime::fromString(typed[1], "HH:mm:ss")) << endTime->text().toStdString();
  EXPECT_EQ(dlg->GetRangeStart(), begin);
  EXPECT_EQ(dlg->GetRangeEnd(), end);
  EXPECT_EQ(tl.m_selStart, begin);

  // Camera 1 chosen by its name; a start typed inside its recording then
  // moves the preview there.
  QTest::mouseClick(dlg->Diagram(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 32));
  ASSERT_TRUE(dlg->Search().CameraChecked(0));
  {
    RecordTime second = from;
    second.ms = 0;  // the field holds whole seconds
    const CDateTime inside = storedays::TimeOf(second) + CDateTimeSpan(0, 0, 0, 2);
    startTime->setTime(QTime(inside.GetHour(), inside.GetMinute(), inside.GetSecond()));
    dlg->OnRangeEdited();
    ASSERT_EQ(dlg->GetRangeStart(), inside);
    EXPECT_TRUE(PumpUntil(
        [&] {
          return dlg->PreviewEngine().GetOpenChannelCount() == 1 && dlg->PreviewEngine().GetBeginDateTime() == inside;
        },
        10000))
        << Text(dlg->PreviewEngine().GetBeginDateTime());
  }
  // OK; the next opening offers the same.
  dlg->accept();
  ASSERT_EQ(dlg->result(), QDialog::Accepted) << (ui.Calls().empty() ? "" : ui.Calls().back());
  const CDateTime chosenStart = dlg->GetRangeStart(), chosenEnd = dlg->GetRangeEnd();
  dlg.reset();
  dlg = std::make_unique<CDateTimeSearchDlg>(s);
  dlg->OnInitDialog();
  EXPECT_EQ(dlg->GetRangeStart(), chosenStart);
  EXPECT_EQ(dlg->GetRangeEnd(), chosenEnd);
  EXPECT_EQ(dlg->findChild<QTimeEdit*>("1021")->time(),
            QTime(chosenStart.GetHour(), chosenStart.GetMinute(), chosenStart.GetSecond()));
  EXPECT_TRUE(dlg->Search().CameraChecked(0));
  dlg->accept();
  EXPECT_EQ(dlg->result(), QDialog::Accepted) << "the kept choice is good for OK as it stands";
  dlg.reset();
}

}  // namespace
