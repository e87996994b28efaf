// The viewer of a playback control against the real recorder: the log-in
// at start with the page's account (once, the server's settings loaded,
// the page told), a recorded range opened on the instance's engine and
// played to its end with the buttons following, the recorder stopping in
// the middle of a play (message 311, logged out, the grid's caches
// cleared), two controls in one process each with its own viewer,
// engine, switches and session, and the page's "openrecord" playing the
// range the date and time search chose.
#include <gtest/gtest.h>
#include <signal.h>

#include <QRect>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Replon/control/InstanceTables.h"
#include "Replon/control/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/control/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/viewer/PageButtons.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/render/D3DDevice.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

using namespace replon;
using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;
namespace ck = clientkit;

namespace {

// A grid that takes the renderer's frames and counts what the viewer asks.
class CCountingGrid : public QWidget, public IViewerGrid, public ck::IRenderWindow {
 public:
  explicit CCountingGrid(QWidget* parent) : QWidget(parent) {}
  QWidget* Widget() override { return this; }
  void SetInstance(int) override {}
  void Place(const QRect& r) override { setGeometry(r); }
  ck::IRenderWindow* RenderWindow() override { return this; }
  ck::HWND MessageWindow() override { return 0; }
  CD3DSystem2::DrawOverlayFn DrawCallback() override { return nullptr; }
  CD3DSystem2::DeviceLostFn TextureCallback() override { return nullptr; }
  void* CallbackContext() override { return this; }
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
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Fired& f) { return f.name == name; }));
  }
  bool Heard(const std::string& button, int status) const {
    for (const Fired& f : events) {
      if (f.name == "ButtonStatusChanged" && f.args[0].s == button && f.args[1].n == status) return true;
    }
    return false;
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
  std::string error;
  std::unique_ptr<IScriptControl> c = CreateReplonControl("REPLON.ReplonCtrl.1", error);
  EXPECT_TRUE(c) << error;
  if (!c) return nullptr;
  for (const auto& p : std::vector<std::pair<std::string, std::string>>{
           {"IP", "127.0.0.1"}, {"Port", std::to_string(port)}, {"UserName", "viewer"}, {"Password", "secret"}})
    EXPECT_TRUE(c->SetObjectParam(p.first, p.second));
  c->SetEventSink(
      [](int, const char* name, const std::vector<CtlValue>& args, void* ctx) {
        static_cast<Page*>(ctx)->events.push_back({name, args});
      },
      page.get());
  page->control.reset(static_cast<CReplonCtrl*>(c.release()));
  return page;
}

// Runs the loop until done or ms passed.
bool PumpUntil(ck::CMessageLoop& loop, const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    const int wait = loop.NextTimerMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(wait < 0 || wait > 10 ? 10 : wait));
  }
  return true;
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
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->Count("LoginUserAccount") > 0; }, 60000)) << rig.daemon.Output();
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
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->Heard("BUTTON_PLAY", 1); }, 30000));
  EXPECT_TRUE(page->Heard("BUTTON_VIEW1x1", 3));
  EXPECT_TRUE(page->Heard("BUTTON_SEEK", 1));
  const int cleared = grid->cleared;
  EXPECT_GE(cleared, 1);

  // Played to its end: state 0, and the buttons follow on the next tick.
  engine->Play(-1, TRUE);
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->LastState() == "PLAY"; }, 30000));
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->LastState() == "STOP"; }, 60000)) << engine->GetPlayTime();
  EXPECT_EQ(engine->GetPlayState(), 0);
  ASSERT_TRUE(PumpUntil(loop, [&] { return viewer->Buttons().EnabledValue("BUTTON_STOP") == 0; }, 5000));
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_PAUSE"), 0);
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_NEXT"), 0);
  EXPECT_EQ(viewer->Buttons().EnabledValue("BUTTON_PLAY"), 1);

  // Back to the start from the page's timeline, playing; the recorder
  // stops meanwhile.
  EXPECT_TRUE(c->SeekToPosition(kTimelineSlider, 0));
  engine->Play(-1, TRUE);
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->LastState() == "PLAY"; }, 30000));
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
  ASSERT_TRUE(PumpUntil(loop, [&] { return engine->GetOpenChannelCount() == 0; }, 10000));
  EXPECT_EQ(page->Count("LoginUserAccount"), 1) << "logged in once";
  c->LeavePage();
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
  ASSERT_TRUE(PumpUntil(loop, [&] { return a->Count("LoginUserAccount") > 0; }, 60000));
  ASSERT_EQ(b->control->CreateControlWindow(320, 240), 0);
  const int bIndex = ReplonApp().GetCurrentServerIndex();
  ASSERT_TRUE(PumpUntil(loop, [&] { return b->Count("LoginUserAccount") > 0; }, 60000));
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
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->Count("LoginUserAccount") > 0; }, 60000)) << rig.daemon.Output();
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
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->Heard("BUTTON_PLAY", 1); }, 30000)) << rig.daemon.Output();
  EXPECT_EQ(c->Engine()->GetOpenChannelCount(), 1);
  EXPECT_TRUE(page->Heard("BUTTON_VIEW1x1", 3));

  c->SendWebCmd("play");
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->LastState() == "PLAY" && c->Engine()->GetPlayTime() > 0; }, 30000));
  c->SendWebCmd("next");
  ASSERT_TRUE(PumpUntil(loop, [&] { return page->LastState() == "STOP"; }, 30000)) << c->Engine()->GetPlayTime();
  EXPECT_EQ(c->Engine()->GetOpenChannelCount(), 1) << "stopped, still loaded";
  SetViewerDialogs(ViewerDialogs());
  c->LeavePage();
}
