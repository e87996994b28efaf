// The viewer's camera connections against the real vigil daemon on
// loopback: the recorder model logs in (the login dialog and its worker are
// not part of this), the camera list becomes the page's items, Connect All
// plays every camera, a camera whose stream goes away waits in its pane and
// comes back through the re-connection pass, and the profiles follow the
// recorder's pushed list and the pane size.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "base/Sanitizers.h"
#include "support/CpuClock.h"
#include "Vistel/live/LayoutTypes.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/tests/recorder/TurnClock.h"
#include "Vistel/tests/recorder/ViewerRecorderSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/LoginDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "clientkit/ui/SnapShotDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/ServerErrorText.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;
using clientkit::CSnapShotDlg;
using clientkit::CSnapshotModel;
using clientkit::SnapRect;
using clientkit::SnapshotTexts;
using clienttest::CRelay;
using viewerrectest::PumpUntil;
using viewerrectest::SetupAnswered;
using viewerrectest::Setups;

namespace {

#if VIGIL_TSAN()
// Under ThreadSanitizer on two loaded cores one turn of the window's thread
// took up to 231 ms, and 246 ms on a core; the waits these tests guard
// against hold it for a whole exchange with the recorder, 1.2 s and more.
constexpr long kHeldBoundMs = 600;
#else
constexpr long kHeldBoundMs = 200;
#endif

// The page's view of the viewer: the last status word of every item (a
// camera list rebuilds the tree with the words it gives), the camera lists
// it was told and the skin buttons' last states.
struct CPage {
  std::map<int, std::string> status;
  std::vector<std::string> cameraInfo;
  std::map<std::string, int> buttons;
  static void OnStatus(int id, const char* word, void* ctx) { static_cast<CPage*>(ctx)->status[id] = word; }
  static void OnInfo(int count, const char* info, void* ctx) {
    auto* page = static_cast<CPage*>(ctx);
    page->cameraInfo.push_back(std::to_string(count) + " " + info);
    page->status.clear();
    const std::string text = info;
    for (size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1) {
      const size_t comma = text.find(',', at);
      if (comma < end) page->status[std::stoi(text.substr(at, comma - at))] = text.substr(comma + 1, end - comma - 1);
    }
  }
  static void OnButton(const char* name, clientkit::ButtonStatus state, void* ctx) {
    static_cast<CPage*>(ctx)->buttons[name] = static_cast<int>(state);
  }
};

// The daemon with its cameras, a live engine, the recorder model logged
// in through a relay, and a viewer window on them.
class CViewerOnRecorder {
 public:
  explicit CViewerOnRecorder(int cameras, const std::string& dualStreaming = "", int fps = 10)
      : rig(120, 1, fps), m_count(cameras) {
    clienttest::EnsureQtApp();
    if (!rig.Ready()) return;
    for (int i = 0; i < cameras; ++i) rig.AddCamera(i + 1, Transport::kTcp, rig.AddServer());
    rig.WriteConfig();
    if (!dualStreaming.empty()) std::ofstream(rig.root.Path("/etc/nvr/dualstreaming.ini")) << dualStreaming;
  }
  ~CViewerOnRecorder() {
    // The window's re-connection pass, which drives the engine, ends
    // first, as when the window closes; the engine stops drawing into the
    // window before the window goes.
    if (dlg) dlg->Cameras().StopReconnectPasses();
    engine.Uninitialize();
    dlg.reset();
    viewerrectest::ClearInstance(kInstance);
    if (m_started) {
      rig.daemon.Signal(SIGINT);
      rig.daemon.WaitExit();
    }
  }

  // Starts the daemon, logs in and builds the window; false on failure.
  bool Start(int layout) {
    std::vector<int> channels;
    for (int i = 0; i < m_count; ++i) channels.push_back(i);
    // The daemon supervises its cameras four times as often.
    if (!rig.daemon.StartServing({"VIGIL_TEST_SUPERVISION_DIVISOR=4"})) return false;
    m_started = true;
    if (!rectest::WaitConnected(rig.daemon, channels)) return false;
    int result = -1;
    if (!viewerrectest::LogInThroughRelay(kInstance, rig.daemon.livePort, engine, mgr, items, relay, nullptr, result) ||
        result != 0)
      return false;
    dlg = std::make_unique<CLiveViewerDlg>();
    dlg->SetMgrIndex(kInstance);
    dlg->m_nDeferLogin = 1;
    dlg->m_nInitialLayout = layout;
    dlg->m_timings = timings;
    dlg->SetClientRect(0, 0, 320, 240);
    dlg->SetTreeItemStatusCallback(&CPage::OnStatus, &page);
    dlg->SetCameraInfoCallback(&CPage::OnInfo, &page);
    dlg->SetButtonStatusCallback(&CPage::OnButton, &page);
    if (!dlg->Create(102, 0)) return false;
    Cameras().SetReconnectDelay(100);
    Cameras().RefreshServerCameras(1);
    std::vector<TreeItemInfo*> all;
    items.GetAllItems(all);
    for (TreeItemInfo* t : all) {
      ids.push_back(t->nItemId);
      cameras.push_back(t->nCameraId);
      delete t;
    }
    // The recorder lists all its channels, the rig's cameras first.
    return static_cast<int>(ids.size()) >= m_count;
  }
  CViewerCameras& Cameras() { return dlg->Cameras(); }
  bool Pump(const std::function<bool()>& f, int ms) { return PumpUntil(loop, f, ms); }
  // Starts in 1x1 with Connect All and re-connection passes every second,
  // until the first camera plays; false on failure.
  bool StartConnectAll() {
    timings.reconnectMs = 1000;
    if (!Start(1)) return false;
    Cameras().SetReconnectDelay(500);
    Cameras().OnConnectAll();
    return Pump([&] { return page.status[ids[0]] == "CameraPlay"; }, 60000);
  }
  // Every camera of the rig plays.
  bool AllPlay() {
    for (int i = 0; i < m_count; ++i)
      if (page.status[ids[static_cast<size_t>(i)]] != "CameraPlay") return false;
    return true;
  }
  int Channel(size_t i) { return mgr.GetCameraChannel(1, cameras[i]); }
  // The camera's stream address without its profile.
  std::string Stream(size_t i) {
    std::string uri;
    mgr.GetCameraText(1, cameras[i], uri);
    return uri.substr(0, uri.rfind('_'));
  }
  // The status text of the pane that shows item i ("" for none).
  std::string StatusText(size_t i) {
    TreeItemInfo t;
    items.GetItem(ids[i], t);
    CViewMgr* vm = engine.GetViewMgr(0);
    ck::RECT r;
    if (!vm->GetLayoutPaneRect(vm->GetLayoutIndex(), vm->FindPaneOfCamera(t.nDisplay1), &r)) return "no pane";
    for (const auto& s : dlg->GetScreenWnd()->Model().BuildScene(0).status)
      if (s.pane.left == r.left && s.pane.top == r.top && s.pane.right == r.right && s.pane.bottom == r.bottom)
        return s.text;
    return "";
  }

  static constexpr int kInstance = 62;
  CRecorderRig rig;
  ck::CMessageLoop loop;
  CLiveView engine;
  CRemoteServerMgr mgr;
  CTreeItemMgr items;
  std::unique_ptr<CRelay> relay;
  std::unique_ptr<CLiveViewerDlg> dlg;
  ViewerTimings timings;  // the window's, set before Start
  CPage page;
  std::vector<int> ids, cameras;

 private:
  int m_count;
  bool m_started = false;
};

}  // namespace

TEST(ViewerConnectRecorder, ConnectAllPlaysEveryCameraAndALostOneComesBackWithTheNextPass) {
  CViewerOnRecorder v(3);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(v.Start(1)) << v.rig.daemon.Output();
  std::string info;
  for (int id : v.ids) info += std::to_string(id) + ",CameraDisConnect;";
  EXPECT_EQ(v.page.cameraInfo, std::vector<std::string>{std::to_string(v.ids.size()) + " " + info});

  v.Cameras().OnConnectAll();
  ASSERT_TRUE(v.Pump([&] { return v.AllPlay(); }, 60000)) << v.rig.daemon.Output();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(v.StatusText(i), "") << i;

  // The first camera's stream goes away: it says "Lost" in its pane, the
  // others play on. The pass runs every second here (timer 2's 30 s).
  v.rig.StopServer(0);
  const auto stopped = std::chrono::steady_clock::now();
  const int others[2] = {v.engine.FrameCount(v.Channel(1)), v.engine.FrameCount(v.Channel(2))};
  auto last = std::chrono::steady_clock::now();
  auto pass = [&] {
    if (std::chrono::steady_clock::now() - last < std::chrono::seconds(1)) return;
    last = std::chrono::steady_clock::now();
    v.Cameras().ReconnectLostCameras();
  };
  ASSERT_TRUE(v.Pump(
      [&] {
        pass();
        return v.StatusText(0) == "Lost" && v.page.status[v.ids[0]] != "CameraPlay";
      },
      150000))
      << v.rig.daemon.Output();
  const auto told = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
  // Without a signal-lost rule the recorder tells the viewer only by ending
  // the stream after 45 s without packets.
  std::printf("camera lost told after %lld ms\n", static_cast<long long>(told.count()));
  EXPECT_EQ(v.page.status[v.ids[1]], "CameraPlay");
  EXPECT_EQ(v.page.status[v.ids[2]], "CameraPlay");
  EXPECT_TRUE(v.Pump(
      [&] {
        return v.engine.FrameCount(v.Channel(1)) > others[0] + 10 && v.engine.FrameCount(v.Channel(2)) > others[1] + 10;
      },
      30000))
      << "the others play on";

  ASSERT_TRUE(v.rig.RestartServer(0));
  EXPECT_TRUE(v.Pump(
      [&] {
        pass();
        return v.page.status[v.ids[0]] == "CameraPlay" && v.StatusText(0).empty();
      },
      150000))
      << v.rig.daemon.Output();
  const int back = v.Channel(0);
  ASSERT_GE(back, 0);
  const int frames = v.engine.FrameCount(back);
  EXPECT_TRUE(v.Pump([&] { return v.engine.FrameCount(back) > frames + 10; }, 30000)) << "it plays again";

  v.Cameras().OnDisconnectAll();
  EXPECT_TRUE(v.Pump(
      [&] {
        for (int id : v.ids)
          if (v.page.status[id] != "CameraDisConnect") return false;
        return true;
      },
      10000));
  for (size_t i = 0; i < v.ids.size(); ++i) EXPECT_EQ(v.Channel(i), -1);
}

// With a signal-lost rule the recorder pushes the camera's loss as it
// notices it (its supervision here four times as fast as its 20 s), and the
// pane says "Lost" at once, long before the stream's 45 s end.
TEST(ViewerConnectRecorder, ALostCameraIsLostAsSoonAsTheRecorderTellsIt) {
  CViewerOnRecorder v(2);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  std::ofstream(v.rig.root.Path("/etc/nvr/eventaction.ini"))
      << "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=50\nEnable=1\nAlwaysActivate=1\nActionCount=0\n";
  ASSERT_TRUE(v.Start(4)) << v.rig.daemon.Output();
  // The session posts to the viewer once the window is there, as in the
  // control, which makes the window before it logs in.
  SetInstanceViewer(CViewerOnRecorder::kInstance, v.dlg->GetSafeHwnd());
  ASSERT_TRUE(v.mgr.LogoutServer(1));
  int result = -1;
  ASSERT_TRUE(v.mgr.LoginServer(1, "viewer", "secret", result));
  ASSERT_EQ(result, 0);
  v.Cameras().OnConnectAll();
  ASSERT_TRUE(v.Pump([&] { return v.AllPlay(); }, 60000)) << v.rig.daemon.Output();
  v.rig.StopServer(0);
  const auto stopped = std::chrono::steady_clock::now();
  // The pane says so of its own once the pictures stop; the tree hears
  // the recorder's loss.
  ASSERT_TRUE(v.Pump([&] { return v.page.status[v.ids[0]] == "CameraLost"; }, 60000)) << v.rig.daemon.Output();
  const auto told = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
  std::printf("camera lost told after %lld ms\n", static_cast<long long>(told.count()));
  EXPECT_LT(told.count(), 25000);
  EXPECT_EQ(v.StatusText(0), "Lost");
  EXPECT_EQ(v.page.status[v.ids[1]], "CameraPlay");
  SetInstanceViewer(CViewerOnRecorder::kInstance, 0);
}

TEST(ViewerConnectRecorder, ProfilesFollowThePushedListAndThePaneSize) {
  CViewerOnRecorder v(3);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(v.Start(7)) << v.rig.daemon.Output();
  v.Cameras().OnConnectAll();
  ASSERT_TRUE(v.Pump([&] { return v.AllPlay(); }, 60000)) << v.rig.daemon.Output();
  std::vector<std::string> profiles;
  v.mgr.GetCameraProfiles(1, v.cameras[0], profiles);
  EXPECT_EQ(profiles, std::vector<std::string>{"Original"});

  // Sub-streams turned on: the recorder pushes the new lists and the pane
  // menu offers them.
  {
    std::ofstream ini(v.rig.root.Path("/etc/nvr/dualstreaming.ini"));
    for (int c = 1; c <= 3; ++c) ini << "[Camera0" << c << "]\nEnable=1\n";
  }
  ASSERT_EQ(v.rig.daemon.Send(1, "SSUPDATED"), 0);
  ASSERT_TRUE(v.Pump(
      [&] {
        v.mgr.GetCameraProfiles(1, v.cameras[0], profiles);
        return profiles.size() == 3;
      },
      20000))
      << v.rig.daemon.Output();
  EXPECT_EQ(profiles, (std::vector<std::string>{"Original", "Low", "Minimum"}));
  CQvScreenModel& grid = v.dlg->GetScreenWnd()->Model();
  ck::RECT pane0 = grid.GetPaneRect(0);
  const std::vector<std::string> menu =
      DescribeMenu(grid.RButtonUp((pane0.left + pane0.right) / 2, (pane0.top + pane0.bottom) / 2));
  for (const char* item : {"34008 Original", "34009 Low", "34010 Minimum"})
    EXPECT_NE(
        std::find_if(menu.begin(), menu.end(), [&](const std::string& l) { return l.find(item) != std::string::npos; }),
        menu.end())
        << item;

  // "Auto" in 5x5 asks for the last profile. The other two go on playing
  // their stream, their choice left to the viewer too.
  grid.SelectPane(0);
  v.Cameras().OnStreamProfile(kStreamProfileAuto);
  EXPECT_TRUE(v.Pump([&] { return SetupAnswered(v.relay->Conversations(), v.Stream(0), "Minimum"); }, 20000))
      << Setups(v.relay->Conversations());
  for (size_t i = 1; i < 3; ++i) {
    v.mgr.SetActiveProfile(1, v.cameras[i], "Original", true);
    EXPECT_EQ(v.mgr.GetCameraState(1, v.cameras[i]), 1);
  }

  // To 1x1: the shown camera asks for the second profile, the others are
  // given up.
  v.dlg->View1x1();
  EXPECT_TRUE(v.Pump([&] { return SetupAnswered(v.relay->Conversations(), v.Stream(0), "Low"); }, 20000));
  std::string active;
  bool autoOn = false;
  v.mgr.GetActiveProfile(1, v.cameras[0], active, autoOn);
  EXPECT_EQ(active, "Low");
  EXPECT_TRUE(autoOn);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(v.mgr.GetCameraState(1, v.cameras[i]), 0) << "not shown: given up";
    EXPECT_FALSE(SetupAnswered(v.relay->Conversations(), v.Stream(i), "Low"));
  }
}

namespace {
// The page's status window: the last texts the viewer reported.
struct CStatusPage {
  std::vector<std::string> last;
  int events = 0;
  static void OnStatus(const char* a, const char* b, const char* c, const char* d, void* ctx) {
    auto* p = static_cast<CStatusPage*>(ctx);
    p->last = {a, b, c, d};
    ++p->events;
  }
};
}  // namespace

TEST(ViewerConnectRecorder, SnapshotOfTheSelectedPaneAndItsBitRate) {
  CViewerOnRecorder v(1);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  v.timings.statusMs = 100;
  ASSERT_TRUE(v.Start(1)) << v.rig.daemon.Output();
  CStatusPage status;
  v.dlg->SetStatusWndCallback(&CStatusPage::OnStatus, &status);
  v.Cameras().OnConnectAll();
  ASSERT_TRUE(v.Pump([&] { return v.AllPlay(); }, 60000)) << v.rig.daemon.Output();
  const int channel = v.Channel(0);
  ASSERT_GE(channel, 0);
  TreeItemInfo item;
  ASSERT_TRUE(v.items.GetItem(v.ids[0], item));
  CQvScreenModel& grid = v.dlg->GetScreenWnd()->Model();
  const int pane = v.engine.GetViewMgr(0)->FindPaneOfCamera(item.nDisplay1);
  ASSERT_GE(pane, 0);
  grid.SelectPane(pane);
  std::string server, camera;
  v.mgr.GetServerName(1, server);
  v.mgr.GetCameraName(1, v.cameras[0], camera);

  // Timer 8: the bytes the stream brings over each period.
  ASSERT_TRUE(
      v.Pump([&] { return status.last.size() == 4 && status.last[3] != "0.0 kbps" && !status.last[3].empty(); }, 30000))
      << (status.last.size() == 4 ? status.last[3] : "no event");
  EXPECT_EQ(status.last[0], server);
  EXPECT_EQ(status.last[1], camera);
  EXPECT_EQ(status.last[2], "Playing");
  const std::string rate = status.last[3];
  ASSERT_GT(rate.size(), 5u);
  EXPECT_EQ(rate.substr(rate.size() - 5), " kbps");
  EXPECT_GT(std::stod(rate), 1.0) << rate;

  // Snapshot from the pane menu: the decoded picture with the pane's texts.
  int w = 0, h = 0;
  ASSERT_TRUE(v.Pump([&] { return v.engine.GetSnapshot(channel, nullptr, &w, &h) == 1 && w > 0 && h > 0; }, 30000));
  int windows = 0;
  std::string title, info;
  int shotW = 0, shotH = 0;
  bool fullSizeOnly = false;
  std::vector<BYTE> source;
  v.dlg->m_runSnapshot = [&](CSnapShotDlg& dlg) {
    ++windows;
    dlg.InitDialog();
    shotW = dlg.Model().Width();
    shotH = dlg.Model().Height();
    fullSizeOnly = dlg.Model().FullSizeOnly();
    info = dlg.Model().InfoText();
    title = dlg.Model().CameraName();
    source = dlg.Model().Source();
  };
  grid.Owner()->OnMenuCommand(33993);
  ASSERT_EQ(windows, 1);
  EXPECT_EQ(shotW, w);
  EXPECT_EQ(shotH, h);
  EXPECT_TRUE(fullSizeOnly) << "the pane is not zoomed";
  EXPECT_EQ(title, camera);
  EXPECT_EQ(info, server + " - " + camera + " (" + std::to_string(w) + " x " + std::to_string(h) + ")");
  ASSERT_EQ(source.size(), static_cast<size_t>(w) * h * 3);
  EXPECT_NE(std::count(source.begin(), source.end(), 0), static_cast<long>(source.size())) << "a real picture";

  // Zoomed in: the window offers the pane's region. The pane's zoom window
  // is placed on the picture's size, which the render thread gives it on its
  // next turn after the change.
  v.dlg->DigitalZoomIn();
  ASSERT_TRUE(v.Pump(
      [&] {
        float z[3];
        return v.engine.GetPaneZoom(0, pane, z) && z[2] < 1.0f;
      },
      30000));
  v.dlg->SaveImage();
  ASSERT_EQ(windows, 2);
  EXPECT_FALSE(fullSizeOnly);
}

namespace {
// The preview's drawing, passed through to the window's own, notes the
// thread it runs on.
struct CPreviewThreadNote {
  ck::CD3DSystem::DrawCallback draw = nullptr;
  void* context = nullptr;
  std::atomic<pid_t> tid{0};
  static void Draw(int monitor, ck::CSoftDevice* device, BOOL first, void* note) {
    auto* self = static_cast<CPreviewThreadNote*>(note);
    self->tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (self->draw != nullptr) self->draw(monitor, device, first, self->context);
  }
};

// The window's thread as a page sees it, watched while it runs its
// messages: the longest time one turn of its loop held it (a turn that
// waits for the network or for a lock a worker holds over it holds every
// request of the page; the time the loaded machine left the thread without
// a core is not counted) and the longest time the pane went without a new
// picture painted. A freeze is counted as the turn's hold is: not the time
// the thread that had the next picture in hand stood ready with no core
// (the preview's while a decoded picture waited to be drawn, the window's
// while a drawn one waited to be painted). The wait for the camera's next
// picture counts whole.
struct CWindowWatch {
  std::chrono::milliseconds held{0}, frozen{0};
  std::chrono::milliseconds frozenWall{0};  // by the wall clock alone
  viewerrectest::Turn longest;              // the turn that held it longest
  std::string frozenSeen;                   // what the longest freeze was made of
  int painted = 0;
  // Runs the loop for ms, or until done.
  void Run(CViewerOnRecorder& v, int ms, const std::function<bool()>& done = nullptr) {
    using Clock = std::chrono::steady_clock;
    using viewerrectest::SchedTimes;
    CQvScreenWnd* pane = v.dlg->GetScreenWnd();
    ck::CD3DSystem* render = v.engine.Preview()->RenderSystem(0);
    CPreviewThreadNote note;
    note.draw = render->m_pfnDraw;
    note.context = render->m_pDrawContext;
    v.engine.Preview()->SetDrawCallback(&CPreviewThreadNote::Draw, &note, 0);
    const auto start = Clock::now(), end = start + std::chrono::milliseconds(ms);
    int frames = pane->PaintedFrames();
    auto lastPicture = Clock::now();
    // Since the last paint: the time ready with no core of the thread that
    // had the next picture, and the pictures decoded.
    long long starvedNs = 0, previewStarvedNs = 0;
    int decodedSince = 0;
    int decoded = v.engine.FrameCount(v.Channel(0)), decodedAtPresent = decoded;
    int presented = pane->PresentedFrames(), presentedAtPaint = presented;
    SchedTimes mine = viewerrectest::ReadOwnSchedTimes(), preview;
    viewerrectest::CTurnClock clock;
    while (Clock::now() < end && !(done && done())) {
      clock.Begin();
      v.loop.DispatchPending();
      QApplication::processEvents();
      const viewerrectest::Turn turn = clock.End();
      const auto now = Clock::now();
      if (turn.Held() > held) {
        held = turn.Held();
        longest = turn;
      }
      // Whose turn it was since the last look, from what was waiting then.
      const SchedTimes mineNow = viewerrectest::ReadOwnSchedTimes();
      const pid_t previewTid = note.tid.load();
      const SchedTimes previewNow = previewTid > 0 ? viewerrectest::ReadSchedTimes(previewTid) : SchedTimes();
      if (presented > presentedAtPaint) {
        starvedNs += mineNow.queuedNs - mine.queuedNs;
      } else if (decoded > decodedAtPresent && preview.kernel && previewNow.kernel) {
        starvedNs += previewNow.queuedNs - preview.queuedNs;
        previewStarvedNs += previewNow.queuedNs - preview.queuedNs;
      }
      mine = mineNow;
      preview = previewNow;
      const int decodedNow = v.engine.FrameCount(v.Channel(0)), presentedNow = pane->PresentedFrames();
      decodedSince += std::max(0, decodedNow - decoded);
      decoded = decodedNow;
      if (presentedNow != presented) decodedAtPresent = decoded;
      presented = presentedNow;
      const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPicture);
      frozenWall = std::max(frozenWall, wall);
      const auto counted = wall - std::chrono::milliseconds(starvedNs / 1000000);
      if (counted > frozen) {
        frozen = counted;
        frozenSeen =
            std::to_string(wall.count()) + " ms by the wall clock from " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(lastPicture - start).count()) +
            " ms into the watch, " + (previewTid > 0 ? "" : "the preview's thread not yet known, ") +
            std::to_string(previewStarvedNs / 1000000) + " ms of it the preview ready with no core and " +
            std::to_string((starvedNs - previewStarvedNs) / 1000000) +
            " ms the window's thread with a drawn picture; " + std::to_string(decodedSince) +
            " pictures decoded meanwhile";
      }
      if (pane->PaintedFrames() != frames) {
        painted += pane->PaintedFrames() - frames;
        frames = pane->PaintedFrames();
        lastPicture = now;
        presentedAtPaint = presented;
        starvedNs = previewStarvedNs = 0;
        decodedSince = 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Unless the window set its own meanwhile.
    if (render->m_pfnDraw == &CPreviewThreadNote::Draw) v.engine.Preview()->SetDrawCallback(note.draw, note.context, 0);
    std::printf("window watch: longest turn %s; longest freeze %lld ms: %s\n", longest.Describe().c_str(),
                static_cast<long long>(frozen.count()), frozenSeen.c_str());
  }
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

// Connect All on a recorder with one camera among its channels: the empty
// ones fail and wait for the re-connection pass, which runs every second
// here (timer 2's 30 s) with its real wait before each camera. The
// window's thread never waits on the network meanwhile, and the camera's
// pictures keep coming.
TEST(ViewerConnectRecorder, ConnectAllWithEmptyChannelsNeverHoldsTheWindow) {
  CViewerOnRecorder v(1);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  v.timings.reconnectMs = 1000;
  ASSERT_TRUE(v.Start(IndexOfViewType(4))) << v.rig.daemon.Output();
  v.Cameras().SetReconnectDelay(500);
  ASSERT_GE(v.ids.size(), 4u) << "the recorder lists channels without a camera";

  const auto start = std::chrono::steady_clock::now();
  v.Cameras().OnConnectAll();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  CWindowWatch first;
  first.Run(v, 60000, [&] { return v.page.status[v.ids[0]] == "CameraPlay"; });
  ASSERT_EQ(v.page.status[v.ids[0]], "CameraPlay") << v.rig.daemon.Output();
  EXPECT_LT(first.held.count(), kHeldBoundMs) << first.longest.Describe();

  // Long enough for several passes over the empty channels.
  const size_t describes = Count(v.relay->Traffic(), "DESCRIBE ");
  CWindowWatch w;
  w.Run(v, 8000);
  EXPECT_GE(Count(v.relay->Traffic(), "DESCRIBE "), describes + v.ids.size() - 1) << "a whole pass or more";
  EXPECT_LT(w.held.count(), kHeldBoundMs) << "the window's thread was held: " << w.longest.Describe();
  EXPECT_LT(w.frozen.count(), 500) << "the picture froze: " << w.frozenSeen;
  EXPECT_GT(w.painted, 8 * 5) << "a 10 fps camera";
  EXPECT_EQ(v.page.status[v.ids[0]], "CameraPlay");
  std::printf(
      "connect all, %zu channels: window held %lld ms at most, picture frozen %lld ms at most (%lld by the wall "
      "clock), %d painted\n",
      v.ids.size(), static_cast<long long>(w.held.count()), static_cast<long long>(w.frozen.count()),
      static_cast<long long>(w.frozenWall.count()), w.painted);
}

// The recorder stops answering (stopped, as a hung box or a dead link)
// under a view of a camera among empty channels, whose re-connections go on
// every second here: it is told lost within seconds (its unanswered
// keep-alive), the window's thread is never held meanwhile; once the
// recorder goes on and has its camera back, the pane plays again.
TEST(ViewerConnectRecorder, AStoppedRecorderNeverHoldsTheWindowAndPlaysAgainWhenItGoesOn) {
  clienttest::CRecordingUiServices boxes;
  CViewerOnRecorder v(1);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(v.StartConnectAll()) << v.rig.daemon.Output();

  v.rig.daemon.Signal(SIGSTOP);
  const auto stop = std::chrono::steady_clock::now();
  // A box that leaves the window its input: pane and strip say "Lost" too.
  const std::string lostBox = "MessageBox|Error|" + ck::GetServerErrorText(606) + "(Server: 127.0.0.1)|" +
                              std::to_string(ck::MB_ICONERROR | ck::MB_MODELESS);
  long long toldMs = -1;
  std::string shown;
  CWindowWatch stopped;
  stopped.Run(v, 25000, [&] {
    if (toldMs < 0 && !boxes.Calls().empty() && boxes.Calls().back() == lostBox) {
      toldMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop).count();
      shown = v.StatusText(0);
    }
    return false;
  });
  EXPECT_LT(stopped.held.count(), kHeldBoundMs) << "the window's thread was held: " << stopped.longest.Describe();
  EXPECT_GE(toldMs, 0) << testing::PrintToString(boxes.Calls());
  EXPECT_LT(toldMs, 10000) << "told lost";
  EXPECT_EQ(shown, "Lost") << "the pane keeps no frozen picture without a word";
  EXPECT_FALSE(v.mgr.IsServerLogin(1)) << "logged out, waiting for the re-login";
  std::printf("stopped recorder: told lost after %lld ms, the pane showing \"%s\"\n", toldMs, shown.c_str());

  v.rig.daemon.Signal(SIGCONT);
  // The recorder has its own camera to get back first.
  CWindowWatch going;
  auto asked = std::chrono::steady_clock::now();
  going.Run(v, 60000, [&] {
    if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(100)) return false;
    asked = std::chrono::steady_clock::now();
    return (rectest::Status(v.rig.daemon).status[0] & 3) == qvCamConnected;
  });
  const auto back = std::chrono::steady_clock::now();
  // Mostly at once (the view logged in again while the recorder got its
  // camera back); a connect tried before the camera was back waits for the
  // next re-connection pass, every 30 s.
  going.Run(v, 40000, [&] { return v.page.status[v.ids[0]] == "CameraPlay" && v.StatusText(0).empty(); });
  const auto playing = std::chrono::steady_clock::now() - back;
  EXPECT_EQ(v.page.status[v.ids[0]], "CameraPlay") << v.rig.daemon.Output();
  EXPECT_LT(going.held.count(), kHeldBoundMs) << going.longest.Describe();
  const int painted = v.dlg->GetScreenWnd()->PaintedFrames();
  EXPECT_TRUE(v.Pump([&] { return v.dlg->GetScreenWnd()->PaintedFrames() > painted + 10; }, 10000))
      << "it plays: " << v.dlg->GetScreenWnd()->PaintedFrames() - painted << " painted, "
      << v.engine.FrameCount(v.Channel(0)) << " frames";
  std::printf("stopped recorder: window held %lld ms at most, playing %lld ms after it had its camera back\n",
              static_cast<long long>(stopped.held.count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(playing).count()));
}

// A stop of the recorder shorter than its own bound for a camera's packets
// but longer than the view's keep-alive: the view is told lost, logs out
// keeping its items and in again when the recorder goes on, the camera's
// stream having lived through it. The re-login's camera list tells every
// item disconnected; right after it the page hears the true state of the
// camera that plays on in its pane, and its buttons stay a playing pane's.
TEST(ViewerConnectRecorder, AfterAShortStopTheTreeTellsTheCameraThatPlaysOnPlaying) {
  clienttest::CRecordingUiServices boxes;
  CViewerOnRecorder v(1);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(v.StartConnectAll()) << v.rig.daemon.Output();
  const int channel = v.Channel(0);

  // A box that leaves the window its input: pane and strip say "Lost" too.
  const std::string lostBox = "MessageBox|Error|" + ck::GetServerErrorText(606) + "(Server: 127.0.0.1)|" +
                              std::to_string(ck::MB_ICONERROR | ck::MB_MODELESS);
  const auto told = [&] {
    const std::vector<std::string> calls = boxes.Calls();
    return std::find(calls.begin(), calls.end(), lostBox) != calls.end();
  };
  v.rig.daemon.Signal(SIGSTOP);
  CWindowWatch stopped;
  stopped.Run(v, 9000);
  // A loaded machine may tell it a little later; still within the
  // recorder's own bound for a camera's packets.
  CWindowWatch telling;
  telling.Run(v, 6000, [&] { return told() && !v.mgr.IsServerLogin(1); });
  const size_t lists = v.page.cameraInfo.size();
  // Read while the recorder is still held: once it goes on, the view may
  // log in again before the test's next look. No ASSERT here: the recorder
  // must go on whatever the view said.
  EXPECT_TRUE(told()) << testing::PrintToString(boxes.Calls());
  EXPECT_FALSE(v.mgr.IsServerLogin(1)) << "logged out, waiting for the re-login";
  v.rig.daemon.Signal(SIGCONT);

  ASSERT_TRUE(v.Pump([&] { return v.mgr.IsServerLogin(1) && v.page.cameraInfo.size() > lists; }, 15000))
      << v.rig.daemon.Output();
  ASSERT_EQ(v.page.cameraInfo.size(), lists + 1);
  const auto in = std::chrono::steady_clock::now();
  EXPECT_TRUE(v.Pump([&] { return v.page.status[v.ids[0]] == "CameraPlay"; }, 5000)) << v.page.status[v.ids[0]];
  std::printf(
      "short stop: the tree told playing %lld ms after the re-login's camera list\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - in).count()));
  EXPECT_EQ(v.Channel(0), channel) << "the stream that lived through the stop";
  const int painted = v.dlg->GetScreenWnd()->PaintedFrames();
  EXPECT_TRUE(v.Pump([&] { return v.dlg->GetScreenWnd()->PaintedFrames() > painted + 10; }, 10000)) << "it plays";
  EXPECT_EQ(v.page.status[v.ids[0]], "CameraPlay");
  for (size_t i = 1; i < v.ids.size(); ++i) EXPECT_NE(v.page.status[v.ids[i]], "CameraPlay") << "an empty channel";
  EXPECT_EQ(v.page.buttons["BUTTON_STOP"], 1);
  EXPECT_EQ(v.page.buttons["BUTTON_PLAY"], 0);
}

// Logout, then Login with the right password, the recorder holding the
// login's reply a while: the window's thread never waits on it, and the
// camera the view showed plays again in its pane by itself, as after a
// re-login of a lost connection (the page's tree item the same).
TEST(ViewerConnectRecorder, LoggingInAgainBringsBackTheCamerasTheViewShowed) {
  CViewerOnRecorder v(1);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(v.Start(1)) << v.rig.daemon.Output();
  v.Cameras().SetCurrentItem(v.ids[0]);
  v.Cameras().OnConnect();
  ASSERT_TRUE(v.Pump([&] { return v.page.status[v.ids[0]] == "CameraPlay"; }, 60000)) << v.rig.daemon.Output();
  TreeItemInfo before;
  ASSERT_TRUE(v.items.GetItem(v.ids[0], before));

  v.dlg->Logout();
  ASSERT_FALSE(v.mgr.IsServerLogin(1));
  EXPECT_TRUE(v.Pump([&] { return v.page.status[v.ids[0]] == "CameraDisConnect"; }, 10000));
  EXPECT_EQ(v.Channel(0), -1);

  v.dlg->Login();
  CLoginDlg* dialog = nullptr;
  ASSERT_TRUE(v.Pump(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<CLoginDlg*>(w); d != nullptr && d->isVisible()) dialog = d;
        return dialog != nullptr;
      },
      10000));
  dialog->UserEdit()->setText("viewer");
  dialog->PasswordEdit()->setText("secret");
  // The recorder holds the login's reply a while (stopped, as a slow box):
  // the window's thread runs on, the dialog waiting with OK off.
  v.rig.daemon.Signal(SIGSTOP);
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    v.rig.daemon.Signal(SIGCONT);
  });
  QPointer<CLoginDlg> waiting(dialog);
  QTimer::singleShot(0, dialog, [dialog] { QTest::mouseClick(dialog->OkButton(), Qt::LeftButton); });
  bool okOff = false;
  CWindowWatch held;
  held.Run(v, 1200, [&] {
    okOff = okOff || (!waiting.isNull() && waiting->isVisible() && !waiting->OkButton()->isEnabled());
    return false;
  });
  resume.join();
  EXPECT_LT(held.held.count(), kHeldBoundMs) << "the window's thread waited on the login: " << held.longest.Describe();
  EXPECT_TRUE(okOff);
  ASSERT_TRUE(v.Pump([&] { return v.mgr.IsServerLogin(1); }, 20000)) << v.rig.daemon.Output();
  EXPECT_TRUE(v.Pump([&] { return waiting.isNull() || !waiting->isVisible(); }, 10000)) << "closed with OK";
  const auto in = std::chrono::steady_clock::now();
  const int painted = v.dlg->GetScreenWnd()->PaintedFrames();
  EXPECT_TRUE(v.Pump(
      [&] { return v.page.status[v.ids[0]] == "CameraPlay" && v.dlg->GetScreenWnd()->PaintedFrames() > painted + 2; },
      10000))
      << v.page.status[v.ids[0]];
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - in).count();
  std::printf("logged in again: playing %lld ms after the login\n", ms);
  TreeItemInfo after;
  ASSERT_TRUE(v.items.GetItem(v.ids[0], after));
  EXPECT_EQ(v.engine.GetViewMgr(0)->FindPaneOfCamera(after.nDisplay1),
            v.engine.GetViewMgr(0)->FindPaneOfCamera(before.nDisplay1))
      << "in its pane";
}

// A 30 fps camera: every picture decoded reaches the pane's paint, one
// after the other, as it comes (not at the next tick of a timer).
TEST(ViewerConnectRecorder, EveryPictureOfA30FpsCameraIsPaintedInOrder) {
  CViewerOnRecorder v(1, "", 30);
  if (!v.rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_TRUE(v.Start(1)) << v.rig.daemon.Output();
  v.Cameras().SetCurrentItem(v.ids[0]);
  v.Cameras().OnConnect();
  CQvScreenWnd* pane = v.dlg->GetScreenWnd();
  ASSERT_TRUE(v.Pump([&] { return v.page.status[v.ids[0]] == "CameraPlay" && pane->PaintedFrames() > 30; }, 60000))
      << v.page.status[v.ids[0]] << " " << pane->PaintedFrames() << " painted, " << pane->PresentedFrames()
      << " presented, " << v.engine.FrameCount(v.Channel(0)) << " decoded";
  const int painted = pane->PaintedFrames(), decoded = v.engine.FrameCount(v.Channel(0));
  int last = pane->LastPaintedNumber();
  bool inOrder = true;
  // A picture waits for the window's thread while the next comes in; the
  // time the loop's turns came late, beyond the pump's own sleep and the
  // thread's own work in them, was time the thread had no core (the
  // kernel's queued figures are not kept on every machine): what it could
  // not paint then says nothing of the code, and is counted apart. Added up
  // over the turns: many turns a little late on a busy machine lose
  // pictures as one long wait does.
  long long lateMs = 0;
  const auto threadMs = [] { return static_cast<long long>(vigiltest::ThreadCpuSeconds() * 1000); };
  auto turnAt = std::chrono::steady_clock::now();
  long long turnCpu = threadMs();
  const auto start = std::chrono::steady_clock::now();
  v.Pump(
      [&] {
        inOrder = inOrder && pane->LastPaintedNumber() >= last;
        last = pane->LastPaintedNumber();
        const auto now = std::chrono::steady_clock::now();
        const long long cpu = threadMs();
        const long long wall = std::chrono::duration_cast<std::chrono::milliseconds>(now - turnAt).count();
        const long long late = wall - viewerrectest::kPumpSleepMs - (cpu - turnCpu);
        if (late > 0) lateMs += late;
        turnAt = now;
        turnCpu = cpu;
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(10);
      },
      20000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double paintedRate = (pane->PaintedFrames() - painted) / seconds;
  const double decodedRate = (v.engine.FrameCount(v.Channel(0)) - decoded) / seconds;
  const double starvedRate = static_cast<double>(lateMs / (1000 / 30)) / seconds;
  std::printf("30 fps camera: %.2f pictures a second decoded, %.2f painted, %.2f the window's thread had no core for\n",
              decodedRate, paintedRate, starvedRate);
  EXPECT_TRUE(inOrder);
  // A tick of 33 ms threw away two to three pictures a second of thirty.
#if VIGIL_TSAN()
  // ThreadSanitizer slows the window's thread several times over: a pane
  // that cannot keep up paints the newest picture, not each one.
  const double lost = decodedRate / 10;
#else
  const double lost = 1.0;
#endif
  EXPECT_GE(paintedRate, decodedRate - lost - starvedRate) << "every picture decoded is painted";
  EXPECT_GT(decodedRate, 20.0);
}
