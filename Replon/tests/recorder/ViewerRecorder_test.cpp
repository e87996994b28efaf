// The viewer of a playback control against the real recorder: the log-in
// at start with the page's account (once, the server's settings loaded,
// the page told), a recorded range opened on the instance's engine and
// played to its end with the buttons following, the recorder stopping in
// the middle of a play (message 311, logged out, the grid's caches
// cleared), two controls in one process each with its own viewer,
// engine, switches and session, and the page's "openrecord" playing the
// range the date and time search chose. With the viewer's own video grid: the range
// shows each picture in its cell with the OSD line the viewer's statistics
// feed, full screen and back, and two controls each drawing in its own grid.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDialog>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "Replon/viewer/FullScreenWnd.h"
#include "Replon/viewer/OsdStatistics.h"
#include "Replon/viewer/PageButtons.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/QvScreenWnd.h"
#include "Replon/viewer/ViewerGridOwner.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/render/D3DDevice.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"
#include "support/TestRoot.h"

using namespace replon;
using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;
namespace ck = clientkit;

namespace {

// The viewer's own loop only: Qt's events would let its timers move a
// paused picture the OSD checks compare against.
bool PumpUntil(ck::CMessageLoop& loop, const std::function<bool()>& done, int ms) {
  return recorderrun::PumpUntil(loop, done, ms, false);
}

// A grid that takes the renderer's frames and counts what the viewer asks.
class CCountingGrid : public QWidget, public IViewerGrid, public ck::IRenderWindow {
 public:
  explicit CCountingGrid(QWidget* parent) : QWidget(parent) {}
  QWidget* Widget() override { return this; }
  void SetInstance(int) override {}
  void Place(const QRect& r) override { setGeometry(r); }
  ck::IRenderWindow* RenderWindow() override { return this; }
  ck::HWND MessageWindow() override { return 0; }
  void ClearDrawingCaches() override { ++cleared; }
  void Repaint() override {}
  QSize ClientSize() const override { return QSize(320, 240); }
  void Present(const QImage&) override {}
  int cleared = 0;
};

struct Fired {
  std::string name;
  std::vector<CtlValue> args;
};

struct Page {
  std::unique_ptr<CReplonCtrl> control;
  std::vector<Fired> events;

  int Count(const std::string& name) const {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const Fired& f) { return f.name == name; }));
  }
  bool Heard(const std::string& button, int status) const {
    for (const Fired& f : events) {
      if (f.name == "ButtonStatusChanged" && f.args[0].s == button && f.args[1].n == status) return true;
    }
    return false;
  }
  std::string LastNotice() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->name == "StatusWndChanged") return it->args[2].s;
    }
    return std::string();
  }
  std::string LastState() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->name == "StatusWndChanged") return it->args[6].s;
    }
    return std::string();
  }
};

std::unique_ptr<Page> MakePage(int port) {
  auto page = std::make_unique<Page>();
  page->control = recorderrun::MakeControl(
      port,
      [](int, const char* name, const std::vector<CtlValue>& args, void* ctx) {
        static_cast<Page*>(ctx)->events.push_back({name, args});
      },
      page.get());
  if (!page->control) return nullptr;
  return page;
}

CDateTime TimeOf(const RecordTime& t, int addSeconds) {
  CDateTime d(t.year, t.month, t.day, t.hour, t.minute, t.second);
  return d + CDateTimeSpan(0, 0, 0, addSeconds);
}

bool SessionAlive(int port, DWORD session) {
  CQVPPClient client;
  client.SetPort(port);
  std::vector<std::string> names;
  std::vector<DWORD> ids;
  return client.GetCamInfo("qvpp://127.0.0.1/", session, names, ids);
}

// The requests the recorder's playback server read, in order, a run of
// frame reads as one line: what a failed wait for the viewer shows.
std::string RequestsTold(coretest::CDaemonProcess& daemon) {
  const std::string out = daemon.Output(), mark = "RequestLine=";
  std::string told, last;
  int run = 0;
  const auto flush = [&] {
    if (run > 0) told += "  " + last + (run > 1 ? " x" + std::to_string(run) : std::string()) + "\n";
  };
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const size_t from = at + mark.size(), space = out.find(' ', from);
    const std::string method = out.substr(from, space == std::string::npos ? std::string::npos : space - from);
    if (method == last) {
      ++run;
      continue;
    }
    flush();
    last = method;
    run = 1;
  }
  flush();
  return told;
}

// When each condition of a wait first held, counted from the wait's start:
// what a failed wait shows.
class CMilestones {
 public:
  CMilestones() : m_start(std::chrono::steady_clock::now()) {}
  bool Note(const std::string& name, bool held) {
    if (held && m_held.insert(name).second) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
      m_seen += name + " " + std::to_string(ms) + " ms; ";
    }
    return held;
  }
  std::string Text() const { return m_seen.empty() ? "none held" : m_seen; }

 private:
  std::chrono::steady_clock::time_point m_start;
  std::set<std::string> m_held;
  std::string m_seen;
};

struct ViewerRig : ::testing::Test {
  ViewerRig() {
    clienttest::EnsureQtApp();
    ReplonApp().InitInstance(module.Path());
    SetViewerGridFactory([this](QWidget* parent, const std::string&) {
      grid = new CCountingGrid(parent);
      return grid;
    });
  }
  ~ViewerRig() override { SetViewerGridFactory(nullptr); }

  clienttest::CTempFolder module{"replon-viewer-rec"};
  ck::CMessageLoop loop;
  CCountingGrid* grid = nullptr;
};

}  // namespace

TEST_F(ViewerRig, LogsInPlaysToTheEndAndLosesTheRecorder) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(8));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());
  // A second run serves the first one's recording.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  const int port = rig.daemon.playbackPort;

  // The server's own settings wait in its folder.
  {
    CViewerSettingsStore store([](std::string& a) {
      a = "127.0.0.1";
      return true;
    });
    store.Values().nextInterval = 7;
    store.SaveSettingsXml();
  }
  // The control is made with the local machine's entry current.
  ReplonApp().SetCurrentServerIndex(0);
  ASSERT_NE(ReplonApp().GetServer(0)->address, "127.0.0.1");
  std::unique_ptr<Page> page = MakePage(port);
  ASSERT_TRUE(page);
  CReplonCtrl* c = page->control.get();
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  clienttest::CRecordingUiServices ui;
  CViewerDlg* viewer = c->Viewer();
  EXPECT_EQ(viewer->Settings()->Values().nextInterval, 1u) << "not this server's before the login";
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->Count("LoginUserAccount") > 0; }, 60000))
      << rig.daemon.Output();
  ServerEntry* entry = ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->loggedIn, 1);
  EXPECT_EQ(viewer->Settings()->Values().nextInterval, 7u);
  EXPECT_TRUE(page->Heard("BUTTON_BROWSE_MODE", 3));
  EXPECT_TRUE(page->Heard("BUTTON_VIEW2x2", 3));
  EXPECT_FALSE(page->Heard("BUTTON_PLAY", 1)) << "nothing loaded yet";

  // The range opened as the search dialog will: one channel, a 1x1 grid,
  // the transport buttons on.
  const CDateTime begin = TimeOf(files.front().entry.start, 0), end = TimeOf(files.back().entry.end, 1);
  CH264Player* engine = c->Engine();
  viewer->ArmPlaybackOpened();
  engine->SetServerInfo(true, "127.0.0.1", port);
  engine->SetSessionNo(entry->sessionNo);
  PlaybackRequest req;
  req.begin = begin;
  req.end = end;
  req.cameraMask = 1;
  ASSERT_EQ(engine->OpenPlayback(req), 1) << rig.daemon.Output();
  // The opened range's buttons and the cleared grid come in turn on the
  // window's loop, the play button first.
  ASSERT_TRUE(PumpUntil(
      loop,
      [&] {
        return page->Heard("BUTTON_PLAY", 1) && page->Heard("BUTTON_VIEW1x1", 3) && page->Heard("BUTTON_SEEK", 1) &&
               grid->cleared >= 1;
      },
      30000));
  EXPECT_TRUE(page->Heard("BUTTON_VIEW1x1", 3));
  EXPECT_TRUE(page->Heard("BUTTON_SEEK", 1));
  const int cleared = grid->cleared;
  EXPECT_GE(cleared, 1);

  // Played to its end: state 0, and the buttons follow on the next tick.
  engine->Play(-1, TRUE);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->LastState() == "PLAY"; }, 30000));
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->LastState() == "STOP"; }, 60000))
      << engine->GetPlayTime();
  EXPECT_EQ(engine->GetPlayState(), 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return viewer->Buttons().EnabledValue("BUTTON_STOP") == 0; }, 5000));
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_PAUSE"), 0);
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_NEXT"), 0);
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_PLAY"), 1);

  // Back to the start from the page's timeline, playing; the recorder
  // stops meanwhile.
  EXPECT_TRUE(c->SeekToPosition(kTimelineSlider, 0));
  engine->Play(-1, TRUE);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->LastState() == "PLAY"; }, 30000));
  rig.daemon.Signal(SIGINT);
  const auto saw311 = [&] {
    for (const std::string& call : ui.Calls()) {
      if (call.find("The connection is terminated or timeout.") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(PumpUntil(loop, saw311, 60000));
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  EXPECT_EQ(entry->loggedIn, 0);
  EXPECT_GT(grid->cleared, cleared);
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_PLAY"), 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine->GetOpenChannelCount() == 0; }, 10000));
  EXPECT_EQ(page->Count("LoginUserAccount"), 1) << "logged in once";
  c->LeavePage();
}

TEST_F(ViewerRig, ARecorderStoppedAndGoingOnLogsInAgainAndPlaysOnByItself) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, rig.AddServer(), 1, 20, &files));
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  const int port = rig.daemon.playbackPort;

  std::unique_ptr<Page> page = MakePage(port);
  ASSERT_TRUE(page);
  CReplonCtrl* c = page->control.get();
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  clienttest::CRecordingUiServices ui;
  CViewerDlg* viewer = c->Viewer();
  // Qt's events too: the login worker's result comes as one.
  const auto pump = [&](const std::function<bool()>& done, int ms) {
    return recorderrun::PumpUntil(loop, done, ms, true);
  };
  ASSERT_TRUE(pump([&] { return page->Count("LoginUserAccount") > 0; }, 60000)) << rig.daemon.Output();
  ServerEntry* entry = ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  const DWORD firstSession = entry->sessionNo;

  CH264Player* engine = c->Engine();
  viewer->ArmPlaybackOpened();
  engine->SetServerInfo(true, "127.0.0.1", port);
  engine->SetSessionNo(entry->sessionNo);
  PlaybackRequest req;
  req.begin = TimeOf(files.front().entry.start, 0);
  req.end = TimeOf(files.back().entry.end, 1);
  req.cameraMask = 1;
  ASSERT_EQ(engine->OpenPlayback(req), 1) << rig.daemon.Output();
  ASSERT_TRUE(pump([&] { return page->Heard("BUTTON_PLAY", 1); }, 30000));
  engine->Play(-1, TRUE);
  ASSERT_TRUE(pump([&] { return page->LastState() == "PLAY" && engine->GetPlayTime() > 3000; }, 30000));

  // Stopped: the channels close and the box tells of it.
  rig.daemon.Signal(SIGSTOP);
  const auto boxes = [&] {
    int n = 0;
    for (const std::string& call : ui.Calls()) {
      if (call.find("The connection is terminated or timeout.") != std::string::npos) ++n;
    }
    return n;
  };
  CMilestones lost;
  ASSERT_TRUE(pump(
      [&] {
        const bool told = lost.Note("box", boxes() > 0);
        return lost.Note("closed", engine->GetOpenChannelCount() == 0) && told;
      },
      90000))
      << lost.Text() << "\n"
      << RequestsTold(rig.daemon);
  const int lostAt = engine->GetPlayTime();
  EXPECT_EQ(entry->loggedIn, 0);
  pump([] { return false; }, 5000);
  EXPECT_EQ(engine->GetOpenChannelCount(), 0) << "nothing while the recorder is stopped";

  // Going on: logged in again with the same account, the range open again
  // at the picture it showed, playing; no login dialog, no second box.
  rig.daemon.Signal(SIGCONT);
  const auto back = std::chrono::steady_clock::now();
  CMilestones again;
  ASSERT_TRUE(pump(
      [&] {
        const bool in = again.Note("logged in", entry->loggedIn == 1);
        return again.Note("open", engine->GetOpenChannelCount() == 1) && in;
      },
      30000))
      << again.Text() << "\n"
      << RequestsTold(rig.daemon);
  EXPECT_NE(entry->sessionNo, firstSession);
  EXPECT_TRUE(pump(
      [&] {
        const bool playing = again.Note("playing", page->LastState() == "PLAY");
        return again.Note("on from the loss", engine->GetPlayTime() > lostAt) && playing;
      },
      30000))
      << engine->GetPlayTime() << " lost at " << lostAt << "; " << again.Text() << "\n"
      << RequestsTold(rig.daemon);
  EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::seconds(15 + 15));
  EXPECT_GE(engine->GetPlayTime(), lostAt - 1500) << "from the picture it showed, not the range's start";
  EXPECT_EQ(boxes(), 1);
  EXPECT_EQ(page->Count("LoginUserAccount"), 1) << "no login dialog";
  c->LeavePage();
}

namespace {

// Requests of the method the recorder's playback server has read so far
// (its trace).
int RequestsRead(coretest::CDaemonProcess& daemon, const char* method = "USERLOGIN") {
  const std::string out = daemon.Output(), mark = std::string("RequestLine=") + method + " ";
  int n = 0;
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) ++n;
  return n;
}

// The stalls of the recorder the regain test rides out, in seconds:
// REPLON_TEST_STALLS ("10,25,65,...") measures others by hand.
std::vector<int> StallSeconds() {
  std::vector<int> out;
  const char* env = getenv("REPLON_TEST_STALLS");
  std::string text = env != nullptr && *env != '\0' ? env : "25";
  for (size_t at = 0; at < text.size();) {
    const size_t comma = text.find(',', at);
    out.push_back(std::stoi(text.substr(at, comma - at)));
    at = comma == std::string::npos ? text.size() : comma + 1;
  }
  return out;
}

// A control logged in to a rig that serves one camera's recording, its
// range open and playing; another viewer holds a session of its own.
struct PlayingControl {
  std::vector<RecordedFile> files;
  std::unique_ptr<Page> page;
  ServerEntry* entry = nullptr;
  CH264Player* engine = nullptr;
};

void StartPlaying(CRecorderRig& rig, const std::string& playbackSettings, int seconds,
                  const std::function<bool(const std::function<bool()>&, int)>& pump, PlayingControl& out) {
  rig.daemon.playbackSettings = playbackSettings;
  rig.daemon.WriteServerSettings();
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, rig.AddServer(), 1, seconds, &out.files));
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  const int port = rig.daemon.playbackPort;
  ASSERT_NE(rectest::PlaybackLogin(port), 0u) << "the other viewer";
  out.page = MakePage(port);
  ASSERT_TRUE(out.page);
  CReplonCtrl* c = out.page->control.get();
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  ASSERT_TRUE(pump([&] { return out.page->Count("LoginUserAccount") > 0; }, 60000)) << rig.daemon.Output();
  out.entry = ReplonApp().GetCurrentServer();
  ASSERT_NE(out.entry, nullptr);
  out.engine = c->Engine();
  c->Viewer()->ArmPlaybackOpened();
  out.engine->SetServerInfo(true, "127.0.0.1", port);
  out.engine->SetSessionNo(out.entry->sessionNo);
  PlaybackRequest req;
  req.begin = TimeOf(out.files.front().entry.start, 0);
  req.end = TimeOf(out.files.back().entry.end, 1);
  req.cameraMask = 1;
  ASSERT_EQ(out.engine->OpenPlayback(req), 1) << rig.daemon.Output();
  ASSERT_TRUE(pump([&] { return out.page->Heard("BUTTON_PLAY", 1); }, 30000));
  out.engine->Play(-1, TRUE);
  ASSERT_TRUE(pump([&] { return out.page->LastState() == "PLAY" && out.engine->GetPlayTime() > 3000; }, 30000));
}

}  // namespace

// Stalls of the recorder while the control plays (SIGSTOP, as a slow disk
// or a paused machine holds it): the control is back within 10 s of the
// resume with one login of its own, never refused for sessions it left
// behind, and the other viewers get in as before up to "MaxUser".
TEST_F(ViewerRig, RecorderStallsLeaveOneLoginOfItsOwnAndRoomForTheOthers) {
  const std::vector<int> stalls = StallSeconds();
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const auto pump = [&](const std::function<bool()>& done, int ms) {
    return recorderrun::PumpUntil(loop, done, ms, true);
  };
  PlayingControl pc;
  // The other viewer, the control and a third: "MaxUser" 3.
  ASSERT_NO_FATAL_FAILURE(StartPlaying(rig, "MaxUser=3\n", 20 + 4 * static_cast<int>(stalls.size()), pump, pc));
  // After the control's window, which installs the desktop's own.
  clienttest::CRecordingUiServices ui;
  const int port = rig.daemon.playbackPort;
  for (const int stall : stalls) {
    const DWORD before = pc.entry->sessionNo;
    const int logins = RequestsRead(rig.daemon), ranges = RequestsRead(rig.daemon, "SETUPFILEINFO");
    const int shown = pc.engine->Channel(0).ShownTime();
    const auto stopped = std::chrono::steady_clock::now();
    rig.daemon.Signal(SIGSTOP);
    pump([&] { return std::chrono::steady_clock::now() - stopped >= std::chrono::seconds(stall); },
         stall * 1000 + 1000);
    const bool lost = pc.entry->loggedIn == 0;
    const int pictures = pc.engine->ShownPictures();
    rig.daemon.Signal(SIGCONT);
    const auto resumed = std::chrono::steady_clock::now();
    // Back: logged in, the range open again (when it was lost), playing
    // and showing pictures again (a second of them).
    CMilestones milestones;
    ASSERT_TRUE(pump(
        [&] {
          // Each noted every turn, so a failure tells which came and when.
          const bool in = milestones.Note("logged in", pc.entry->loggedIn == 1);
          const bool asked =
              milestones.Note("range asked", !lost || RequestsRead(rig.daemon, "SETUPFILEINFO") > ranges);
          const bool open = milestones.Note("open", pc.engine->GetOpenChannelCount() == 1);
          const bool playing = milestones.Note("playing", pc.page->LastState() == "PLAY");
          const bool showing = milestones.Note("showing", pc.engine->ShownPictures() >= pictures + 10);
          return in && asked && open && playing && showing;
        },
        60000))
        << "stall of " << stall << " s, " << (lost ? "lost" : "ridden out") << ": " << milestones.Text() << "\n"
        << RequestsTold(rig.daemon);
    const double back = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
    printf("stall %d s: %s, playing again %.1f s after the resume\n", stall, lost ? "session lost" : "rode it out",
           back);
    fflush(stdout);
    EXPECT_LT(back, 10.0) << "stall of " << stall << " s";
    // One login answered at once, none refused and asked again.
    EXPECT_EQ(RequestsRead(rig.daemon) - logins, lost ? 1 : 0) << "stall of " << stall << " s";
    if (lost) EXPECT_FALSE(SessionAlive(port, before)) << "the lost session was logged out";
    EXPECT_GE(pc.engine->Channel(0).ShownTime(), shown - 1500) << "on from the picture it showed";
  }
  EXPECT_NE(rectest::PlaybackLogin(port), 0u) << "the third viewer gets in";
  EXPECT_EQ(rectest::PlaybackLogin(port), 0u) << "the fourth is one too many";
  pc.page->control->LeavePage();
}

// The user opened something else while the recorder was held: the session
// that comes back leaves it alone and holds no place on the recorder.
TEST_F(ViewerRig, ALocalFileOpenedMeanwhileStaysWhenTheRecorderComesBack) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const auto pump = [&](const std::function<bool()>& done, int ms) {
    return recorderrun::PumpUntil(loop, done, ms, true);
  };
  PlayingControl pc;
  // The other viewer and the control.
  ASSERT_NO_FATAL_FAILURE(StartPlaying(rig, "MaxUser=2\n", 20, pump, pc));
  clienttest::CRecordingUiServices ui;
  const int port = rig.daemon.playbackPort;
  clienttest::CTempFolder local("replon-regain-local");
  const std::string copy = local.Path() + "/clip.dat";
  ASSERT_TRUE(vigiltest::WriteFile(copy, vigiltest::ReadFile(pc.files.front().path)));
  const int logouts = RequestsRead(rig.daemon, "USERLOGOUT");

  const auto stopped = std::chrono::steady_clock::now();
  rig.daemon.Signal(SIGSTOP);
  ASSERT_TRUE(pump([&] { return pc.entry->loggedIn == 0 && pc.engine->GetOpenChannelCount() == 0; }, 60000));
  ASSERT_TRUE(pump([&] { return pc.page->LastNotice().find("connection is terminated") != std::string::npos; }, 5000));
  ui.AnswerFileDialog(copy);
  ui.AnswerFileDialog("");
  pc.page->control->Viewer()->OnOpenFile();
  ASSERT_EQ(pc.engine->GetOpenChannelCount(), 1);
  const auto opened = std::chrono::steady_clock::now();
  // Where the local file stood when last seen open (it is not played:
  // "OpenWhenPlay" is off), watched from its open on: a failure tells
  // whether it reached its end or was closed over.
  std::string seen = "never closed";
  int played = 0, length = 0;
  bool ended = false;
  const auto watch = [&] {
    if (pc.engine->GetOpenChannelCount() == 1) {
      played = pc.engine->GetPlayTime();
      length = pc.engine->GetEndTime();
      ended = pc.engine->Channel(0).EndOfData();
    } else if (seen == "never closed") {
      seen = "closed " +
             std::to_string(
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened)
                     .count()) +
             " ms after its open, last seen at " + std::to_string(played) + " of " + std::to_string(length) + " ms" +
             (ended ? ", at its end" : "");
    }
  };
  const auto watching = [&](const std::function<bool()>& done, int ms) {
    return pump(
        [&] {
          watch();
          return done();
        },
        ms);
  };
  // The recorder's loss is not said over the local file.
  EXPECT_TRUE(
      watching([&] { return pc.page->LastNotice().find("connection is terminated") == std::string::npos; }, 5000))
      << pc.page->LastNotice();
  const int ranges = RequestsRead(rig.daemon, "SETUPFILEINFO");
  watching([&] { return std::chrono::steady_clock::now() - stopped >= std::chrono::seconds(25); }, 26000);
  rig.daemon.Signal(SIGCONT);
  // The lost session's logout is served; what came after it has had its
  // time to show.
  ASSERT_TRUE(watching([&] { return RequestsRead(rig.daemon, "USERLOGOUT") > logouts; }, 30000)) << rig.daemon.Output();
  watching([] { return false; }, 5000);
  watch();
  EXPECT_EQ(pc.engine->GetOpenChannelCount(), 1) << seen;
  printf("local file %s, at %d of %d ms\n", seen.c_str(), played, length);
  fflush(stdout);
  EXPECT_EQ(RequestsRead(rig.daemon, "SETUPFILEINFO"), ranges) << "the lost range not opened over the local file";
  EXPECT_EQ(pc.entry->loggedIn, 0);
  EXPECT_NE(rectest::PlaybackLogin(port), 0u) << "no place held for the control";
  pc.page->control->LeavePage();
}

TEST_F(ViewerRig, TwoControlsLogOutOnlyTheirOwnEntry) {
  CRecorderRig rig(20);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  const int port = rig.daemon.playbackPort;

  // Each logs in with its own entry current.
  std::unique_ptr<Page> a = MakePage(port), b = MakePage(port);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->control->CreateControlWindow(320, 240), 0);
  const int aIndex = ReplonApp().GetCurrentServerIndex();
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return a->Count("LoginUserAccount") > 0; }, 60000));
  ASSERT_EQ(b->control->CreateControlWindow(320, 240), 0);
  const int bIndex = ReplonApp().GetCurrentServerIndex();
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return b->Count("LoginUserAccount") > 0; }, 60000));
  ServerEntry* ea = ReplonApp().GetServer(aIndex);
  ServerEntry* eb = ReplonApp().GetServer(bIndex);
  ASSERT_NE(aIndex, bIndex);
  ASSERT_TRUE(ea->loggedIn && eb->loggedIn);
  const DWORD sa = ea->sessionNo, sb = eb->sessionNo;
  EXPECT_NE(sa, sb);
  EXPECT_NE(a->control->Viewer(), b->control->Viewer());
  EXPECT_NE(a->control->Engine(), b->control->Engine());
  EXPECT_NE(GetInstanceSwitches(a->control->Instance()), GetInstanceSwitches(b->control->Instance()));
  EXPECT_EQ(GetInstanceSwitches(a->control->Instance())->maxPlaybackChannels, 1) << "a recorder plays one";
  EXPECT_TRUE(SessionAlive(port, sa));
  EXPECT_TRUE(SessionAlive(port, sb));

  a->control->LeavePage();
  EXPECT_EQ(ea->loggedIn, 0);
  EXPECT_FALSE(SessionAlive(port, sa)) << "its session ended on the recorder";
  EXPECT_EQ(eb->loggedIn, 1);
  EXPECT_TRUE(SessionAlive(port, sb)) << "the other's stays";
  b->control->LeavePage();
  EXPECT_FALSE(SessionAlive(port, sb));
}

// The page's words against the recorder: "openrecord" opens the range the
// search chose (as the search dialog would, it points the engine at its
// server), "play" plays it, "next" beyond its end stops it.
TEST_F(ViewerRig, OpenRecordPlaysTheChosenRange) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  const int port = rig.daemon.playbackPort;

  std::unique_ptr<Page> page = MakePage(port);
  ASSERT_TRUE(page);
  CReplonCtrl* c = page->control.get();
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  clienttest::CRecordingUiServices ui;
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->Count("LoginUserAccount") > 0; }, 60000))
      << rig.daemon.Output();
  ServerEntry* entry = ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->loggedIn, 1);
  EXPECT_EQ(entry->serverKind, 1) << "a recorder: its cameras are asked for by device id";

  int asked = 0;
  ViewerDialogs dialogs;
  dialogs.dateTimeSearch = [&](CViewerDlg&, int instance, bool, DateTimeChoice& choice) {
    ++asked;
    EXPECT_EQ(instance, c->Instance());
    c->Engine()->SetServerInfo(true, entry->address, port);
    c->Engine()->SetSessionNo(entry->sessionNo);
    choice.begin = TimeOf(files.front().entry.start, 0);
    choice.end = TimeOf(files.back().entry.end, 1);
    choice.cameraMask = 1;
    return ck::IDOK;
  };
  SetViewerDialogs(dialogs);
  c->SendWebCmd("openrecord");
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->Heard("BUTTON_PLAY", 1); }, 30000))
      << rig.daemon.Output();
  EXPECT_EQ(c->Engine()->GetOpenChannelCount(), 1);
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return page->Heard("BUTTON_VIEW1x1", 3); }, 10000));

  c->SendWebCmd("play");
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->LastState() == "PLAY" && c->Engine()->GetPlayTime() > 0; }, 30000));
  c->SendWebCmd("next");
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->LastState() == "STOP"; }, 30000))
      << c->Engine()->GetPlayTime();
  EXPECT_EQ(c->Engine()->GetOpenChannelCount(), 1) << "stopped, still loaded";
  SetViewerDialogs(ViewerDialogs());
  c->LeavePage();
}

namespace {

// Records `seconds` of the given cameras, then serves the recordings;
// false (with a skip) without the rig's tools.
struct RecordedRange {
  CDateTime begin, end;
};

bool RecordAndServe(CRecorderRig& rig, int cameras, int seconds, RecordedRange& range) {
  const int server = rig.AddServer();
  for (int c = 1; c <= cameras; ++c) rig.AddCamera(c, Transport::kTcp, server);
  rig.WriteConfig();
  std::vector<int> channels;
  for (int c = 0; c < cameras; ++c) channels.push_back(c);
  if (!rig.daemon.StartServing() || !rectest::WaitConnected(rig.daemon, channels)) return false;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  rig.daemon.Signal(SIGINT);
  if (rig.daemon.WaitExit() != 0) return false;
  for (int c = 0; c < cameras; ++c) {
    const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), c, false);
    if (files.empty()) return false;
    const CDateTime b = TimeOf(files.front().entry.start, 0), e = TimeOf(files.back().entry.end, 1);
    if (c == 0 || b < range.begin) range.begin = b;
    if (c == 0 || range.end < e) range.end = e;
  }
  // A second run serves the first one's recordings.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  rig.daemon.SetOutputAside();
  return rig.daemon.StartServing();
}

// The page's viewer with its own video grid (no test grid).
struct ViewerGridRig : ::testing::Test {
  ViewerGridRig() {
    clienttest::EnsureQtApp();
    ReplonApp().InitInstance(module.Path());
  }

  // Opens the cameras of mask over the range as the search dialog will and
  // waits for the viewer to take it.
  static bool Open(Page& page, int port, const RecordedRange& range, DWORD mask, ck::CMessageLoop& loop) {
    CReplonCtrl* c = page.control.get();
    const ServerEntry* entry = ReplonApp().GetServer(ReplonApp().GetCurrentServerIndex());
    CH264Player* engine = c->Engine();
    c->Viewer()->ArmPlaybackOpened();
    engine->SetServerInfo(true, "127.0.0.1", port);
    engine->SetSessionNo(entry->sessionNo);
    PlaybackRequest req;
    req.begin = range.begin;
    req.end = range.end;
    req.cameraMask = mask;
    if (engine->OpenPlayback(req) != 1) return false;
    return PumpUntil(
        loop, [&] { return page.Heard("BUTTON_PLAY", 1); }, 30000);
  }

  // Asks the engine for a repaint and waits until the grid presented it.
  // The count is read before the request: the engine thread may present
  // before this thread looks again, and a paused engine presents nothing
  // more.
  static bool Repainted(ck::CMessageLoop& loop, CH264Player* engine, CQvScreenWnd* grid, int ms = 10000) {
    const int seen = grid->PresentedFrames();
    engine->Repaint();
    return PumpUntil(
        loop, [&] { return grid->PresentedFrames() > seen; }, ms);
  }

  clienttest::CTempFolder module{"replon-viewer-grid"};
  ck::CMessageLoop loop;
};

struct OsdInMagenta {
  ck::COLORREF saved = ck::CameraOsdFormat().m_crBkColor;
  OsdInMagenta() { ck::CameraOsdFormat().m_crBkColor = ck::RGB(255, 0, 255); }
  ~OsdInMagenta() { ck::CameraOsdFormat().m_crBkColor = saved; }
};

}  // namespace

TEST_F(ViewerGridRig, PlaysARangeInItsGridWithOsdAndFullScreen) {
  CRecorderRig rig(50);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  RecordedRange range;
  ASSERT_TRUE(RecordAndServe(rig, 3, 6, range)) << rig.daemon.Output();
  const int port = rig.daemon.playbackPort;
  std::unique_ptr<Page> page = MakePage(port);
  ASSERT_TRUE(page);
  CReplonCtrl* c = page->control.get();
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->Count("LoginUserAccount") > 0; }, 60000))
      << rig.daemon.Output();
  CViewerDlg* viewer = c->Viewer();
  auto* grid = dynamic_cast<CQvScreenWnd*>(viewer->Grid());
  ASSERT_NE(grid, nullptr) << "the viewer's own grid";
  ASSERT_NE(viewer->FullScreen(), nullptr);
  EXPECT_EQ(grid->Model().Owner(), viewer->GridOwner());
  EXPECT_EQ(viewer->FullScreen()->ChildGrid()->Model().Owner(), viewer->GridOwner());
  EXPECT_EQ(grid->Model().Instance(), c->Instance());

  // The OSD: both lines, opaque, their boxes in magenta.
  OsdInMagenta magenta;
  ViewerSettings osd = viewer->Settings()->Values();
  osd.osd.enabled = osd.osd.showDate = osd.osd.showTime = osd.osd.showCameraNumber = osd.osd.showCameraName = 1;
  osd.osd.translucent = 0;
  viewer->GridOwner()->RefreshOsd(osd);

  CH264Player* engine = c->Engine();
  std::mutex mu;
  struct Shown {
    std::string picture;
    int width = 0, height = 0;
  } shown[3];
  engine->SetShowHook([&](int ch, const BYTE* pic, int w, int h, int32_t) {
    if (ch < 0 || ch >= 3) return;
    std::lock_guard<std::mutex> lock(mu);
    shown[ch].picture.assign(reinterpret_cast<const char*>(pic), static_cast<size_t>(w) * h * 3 / 2);
    shown[ch].width = w;
    shown[ch].height = h;
  });
  ASSERT_TRUE(Open(*page, port, range, 0x7, loop)) << rig.daemon.Output();
  ASSERT_EQ(engine->GetOpenChannelCount(), 3);
  EXPECT_TRUE(page->Heard("BUTTON_VIEW2x2", 3)) << "three channels: 2x2";

  // Played for a while, then paused: the frame the grid holds has each
  // channel's last picture in its cell and its OSD at the cell's top left.
  engine->Play(-1, TRUE);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->LastState() == "PLAY"; }, 30000));
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine->GetPlayTime() > 1500; }, 30000));
  engine->Pause(-1);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine->GetPlayState() == 1; }, 10000));
  // The decoders may still be finishing the pictures up to where the pause
  // fell: the grid settles on them.
  QImage settled;
  for (int turn = 0; turn < 50; ++turn) {
    ASSERT_TRUE(Repainted(loop, engine, grid));
    if (grid->LastFrame() == settled) break;
    settled = grid->LastFrame();
    PumpUntil(
        loop, [] { return false; }, 100);
  }
  const QImage f = grid->LastFrame();
  ASSERT_EQ(f.size(), grid->size());
  const int cw = f.width() / 2, ch = f.height() / 2;
  {
    std::lock_guard<std::mutex> lock(mu);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("channel " + std::to_string(k));
      const Shown& s = shown[k];
      ASSERT_FALSE(s.picture.empty());
      const QPoint cell((k % 2) * cw, (k / 2) * ch);
      const QRect inPicture(s.width / 20, s.height / 4, s.width * 9 / 10, s.height * 2 / 3);
      const QRect inCell(cell + QPoint(cw / 20, ch / 4), QSize(cw * 9 / 10, ch * 2 / 3));
      const playertest::Rgb want = playertest::PictureMean(s.picture, s.width, s.height, inPicture);
      const playertest::Rgb got = playertest::FrameMean(f, inCell);
      EXPECT_NEAR(got.r, want.r, 4);
      EXPECT_NEAR(got.g, want.g, 4);
      EXPECT_NEAR(got.b, want.b, 4);
      EXPECT_EQ(f.pixel(cell + QPoint(2, 2)), qRgb(255, 0, 255)) << "the OSD box at the top left";
    }
  }
  EXPECT_EQ(playertest::MagentaRows(f, QRect(cw + 2, ch + 2, 40, 30)), 0) << "the empty pane has no OSD";

  // The date line comes from the frame times the viewer's statistics
  // holder keeps: it shows only with them. Rows the OSD changes against
  // the same paused picture without OSD, so the video's own colours do
  // not count.
  GridCameraStats stats;
  ASSERT_TRUE(viewer->GridOwner()->CameraStats(engine->GetChannelSlot(0)->Camera(), stats));
  EXPECT_TRUE(stats.timeValid);
  EXPECT_EQ(stats.time.tm_year + 1900, range.begin.GetYear());
  const auto frameWith = [&](bool date, bool camera) {
    ViewerSettings v = osd;
    v.osd.enabled = date || camera ? 1 : 0;
    v.osd.showDate = v.osd.showTime = date ? 1 : 0;
    v.osd.showCameraNumber = v.osd.showCameraName = camera ? 1 : 0;
    viewer->GridOwner()->RefreshOsd(v);
    // Twice: a turn drawn before the refresh may still be presented first.
    for (int turn = 0; turn < 2; ++turn) {
      EXPECT_TRUE(Repainted(loop, engine, grid));
    }
    return grid->LastFrame();
  };
  const QImage bare = frameWith(false, false), dateOnly = frameWith(true, false), both = frameWith(true, true);
  viewer->GridOwner()->RefreshOsd(osd);
  const auto rowsChanged = [&](const QImage& a) {
    int rows = 0;
    for (int y = 0; y < ch / 2; ++y) {
      bool differs = false;
      for (int x = 0; x < cw && !differs; ++x) differs = a.pixel(x, y) != bare.pixel(x, y);
      rows += differs ? 1 : 0;
    }
    return rows;
  };
  const int dateLine = rowsChanged(dateOnly);
  EXPECT_GT(dateLine, 4) << "the date line";
  EXPECT_GT(rowsChanged(both), dateLine + 4) << "the date line and the camera line";

  // Full screen from the viewer: rendering moves to the second grid, the
  // viewer hides; Escape there comes back.
  CViewerFullScreen* fs = viewer->FullScreen();
  CQvScreenWnd* child = fs->ChildGrid();
  fs->SetMonitors({RECT{0, 0, 1920, 1080}});
  fs->OnFullScreen();
  EXPECT_FALSE(viewer->Window()->isVisible());
  EXPECT_EQ(child->geometry(), QRect(240, 0, 1440, 1080));
  ASSERT_TRUE(Repainted(loop, engine, child));
  const QImage big = child->LastFrame();
  EXPECT_EQ(big.pixel(2, 2), qRgb(255, 0, 255)) << "the overlay follows to the second grid";
  QTest::keyRelease(fs->Window(), Qt::Key_Escape);
  EXPECT_EQ(fs->m_bFullScreen, 0);
  EXPECT_TRUE(viewer->Window()->isVisible());
  ASSERT_TRUE(Repainted(loop, engine, grid));

  // 33119 from each grid's pane menu: there and back.
  const auto choose33119 = [](const std::vector<GridMenuItem>&, const QPoint&) { return 33119; };
  grid->m_showMenu = choose33119;
  child->m_showMenu = choose33119;
  QTest::mouseClick(grid, Qt::RightButton, Qt::NoModifier, QPoint(cw / 2, ch / 2));
  EXPECT_EQ(fs->m_bFullScreen, 1);
  EXPECT_TRUE(child->isVisible());
  QTest::mouseClick(child, Qt::RightButton, Qt::NoModifier, QPoint(child->width() / 4, child->height() / 4));
  EXPECT_EQ(fs->m_bFullScreen, 0);
  EXPECT_TRUE(viewer->Window()->isVisible());
  EXPECT_FALSE(fs->Window()->isVisible());
  ASSERT_TRUE(Repainted(loop, engine, grid)) << "rendering is back in the viewer's grid";

  // Played on to the end: state 0, the buttons follow.
  engine->Play(-1, TRUE);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page->LastState() == "STOP"; }, 60000))
      << engine->GetPlayTime();
  EXPECT_EQ(engine->GetPlayState(), 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return viewer->Buttons().EnabledValue("BUTTON_STOP") == 0; }, 5000));
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_PLAY"), 1);
  engine->SetShowHook(nullptr);
  c->LeavePage();
}

TEST_F(ViewerGridRig, TwoControlsDrawInTheirOwnGrids) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  RecordedRange range;
  ASSERT_TRUE(RecordAndServe(rig, 1, 4, range)) << rig.daemon.Output();
  const int port = rig.daemon.playbackPort;
  std::unique_ptr<Page> a = MakePage(port), b = MakePage(port);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->control->CreateControlWindow(320, 240), 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return a->Count("LoginUserAccount") > 0; }, 60000));
  ASSERT_TRUE(Open(*a, port, range, 1, loop));
  ASSERT_EQ(b->control->CreateControlWindow(320, 240), 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return b->Count("LoginUserAccount") > 0; }, 60000));
  ASSERT_TRUE(Open(*b, port, range, 1, loop));
  auto* ga = dynamic_cast<CQvScreenWnd*>(a->control->Viewer()->Grid());
  auto* gb = dynamic_cast<CQvScreenWnd*>(b->control->Viewer()->Grid());
  ASSERT_TRUE(ga && gb);
  EXPECT_NE(ga, gb);
  EXPECT_EQ(ga->Model().Instance(), a->control->Instance());
  EXPECT_EQ(gb->Model().Instance(), b->control->Instance());
  EXPECT_NE(a->control->Viewer()->FullScreen()->ChildGrid(), b->control->Viewer()->FullScreen()->ChildGrid());

  // Both draw, each into its own grid. a's full screen moves a's rendering
  // off a's grid only.
  a->control->Engine()->Play(-1, TRUE);
  b->control->Engine()->Play(-1, TRUE);
  const int aFrames = ga->PresentedFrames(), bFrames = gb->PresentedFrames();
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return ga->PresentedFrames() > aFrames + 3 && gb->PresentedFrames() > bFrames + 3; }, 30000));
  CViewerFullScreen* fs = a->control->Viewer()->FullScreen();
  CQvScreenWnd* aChild = fs->ChildGrid();
  fs->SetMonitors({RECT{0, 0, 1280, 1024}});
  fs->OnFullScreen();
  EXPECT_EQ(aChild->geometry(), QRect(0, 32, 1280, 960));
  EXPECT_EQ(b->control->Viewer()->FullScreen()->m_bFullScreen, 0);
  EXPECT_TRUE(b->control->Viewer()->Window()->isVisible());
  // Each is asked for its frames: on a loaded machine a late tick draws
  // only the newest picture due, so the few seconds recorded may have
  // played out by now, and a stopped engine draws only when asked.
  const int aMain = ga->PresentedFrames();
  for (int turn = 0; turn < 4; ++turn) {
    ASSERT_TRUE(Repainted(loop, a->control->Engine(), aChild)) << "a in its full-screen grid";
    ASSERT_TRUE(Repainted(loop, b->control->Engine(), gb)) << "b still in its own";
  }
  EXPECT_LE(ga->PresentedFrames(), aMain + 1) << "a's own grid no longer drawn (one frame may be under way)";
  EXPECT_EQ(b->control->Viewer()->FullScreen()->ChildGrid()->PresentedFrames(), 0);
  EXPECT_TRUE(fs->OnEscapeUp());
  a->control->LeavePage();
  b->control->LeavePage();
}
