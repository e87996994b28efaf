// The viewer window against the real vigil daemon on loopback: the
// recorder model logs in, two of the daemon's cameras play in a 2x2
// layout of the viewer's pane window, with the overlay over them, and a
// click in move mode sends the camera a "Move" through the recorder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <array>
#include <atomic>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "base/QvClock.h"
#include "clientkit/platform/MessageBus.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "Vistel/tests/recorder/ViewerRecorderSupport.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;
using clienttest::CRelay;
using viewerrectest::PumpUntil;

namespace {

// The page's StatusWndChanged events, as the control's sink receives them.
struct StatusEvents {
  std::mutex lock;
  std::vector<std::array<std::string, 4>> seen;
  static void Sink(const char* host, const char* camera, const char* state, const char* bitrate, void* ctx) {
    auto* self = static_cast<StatusEvents*>(ctx);
    std::lock_guard<std::mutex> hold(self->lock);
    self->seen.push_back({host, camera, state, bitrate});
  }
  bool Saw(const std::array<std::string, 4>& texts) {
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& s : seen)
      if (s[0] == texts[0] && s[1] == texts[1] && s[2] == texts[2]) return true;
    return false;
  }
};

// A sum over the inside of a pane of the last frame; 0 when black.
long PaneSum(const QImage& f, const ck::RECT& r) {
  if (f.isNull()) return 0;
  long sum = 0;
  for (int y = r.top + 20; y < r.bottom - 20; y += 2)
    for (int x = r.left + 4; x < r.right - 4; x += 2) sum += static_cast<long>(f.pixel(x, y) & 0xFFFFFF) % 9973;
  return sum;
}

}  // namespace

TEST(ViewerRecorder, TwoCamerasPlayWithTheirOverlayAndAMoveReachesTheRecorder) {
  clienttest::EnsureQtApp();
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.AddCamera(2, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  {
    // The rig's account, with the right to steer cameras.
    std::ofstream access(rig.root.Path("/etc/nvr/access"), std::ios::trunc);
    access << "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;0\n";
  }
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();

  ck::CMessageLoop loop;
  const int instance = 63;
  SetSoundDeviceForTest(nullptr);
  CLiveView engine;
  engine.Initialize(1);
  engine.Start();
  CRemoteServerMgr mgr;
  mgr.SetInstance(instance);
  CTreeItemMgr items;
  CRelay relay(rig.daemon.livePort);
  SetInstanceEngine(instance, &engine);
  SetInstanceServerMgr(instance, &mgr);
  SetInstanceTreeItemMgr(instance, &items);
  {
    CRemoteServer record("127.0.0.1");
    record.m_nServerId = 1;
    record.m_nPort = relay.Port();
    mgr.AddServer(record);
  }
  int result = -1;
  ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
  ASSERT_EQ(result, 0) << rig.daemon.Output();
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_GE(cameras.size(), 2u);

  // Camera 0 in pane 0 and camera 1 in pane 3 of the 2x2 layout.
  CViewMgr* v = engine.GetViewMgr(0);
  const int panes[2] = {0, 3};
  for (int i = 0; i < 2; ++i) {
    auto* g = new GridInfo;
    g->CameraKey = cameras[static_cast<size_t>(i)];
    g->ServerKey = 1;
    g->DuplicateViewIndex = 1;
    v->NotifyVirtualCamera(g);
    v->AssignCameraToPane(1, i, panes[i]);
    v->SetCameraEntry(1, cameras[static_cast<size_t>(i)], i);
    auto* item = new TreeItemInfo;
    item->nServerId = 1;
    item->nCameraId = cameras[static_cast<size_t>(i)];
    item->nItemId = 200 + i;
    item->nDisplay1 = i;
    item->nDisplay2 = 1;
    item->nKind = 0;
    item->nStream = 1;
    items.AddItem(item);
    // Connecting until the engine reports the camera's first video.
    mgr.SetCameraState(1, cameras[static_cast<size_t>(i)], 2);
    mgr.SetCameraChannel(1, cameras[static_cast<size_t>(i)], i);
    mgr.SetCameraReconnecting(1, cameras[static_cast<size_t>(i)], false);
  }

  CLiveViewerDlg dlg;
  dlg.SetMgrIndex(instance);
  dlg.m_nDeferLogin = 1;
  dlg.m_nInitialLayout = 1;
  dlg.SetClientRect(0, 0, 320, 240);
  ASSERT_TRUE(dlg.Create(183, 0));
  CQvScreenWnd* screen = dlg.GetScreenWnd();
  ASSERT_NE(screen, nullptr);
  StatusEvents status;
  dlg.SetStatusWndCallback(&StatusEvents::Sink, &status);
  // Pane 3 is selected before its camera plays, so its first video
  // reports the status of the selected pane.
  QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, QPoint(240, 180));
  ASSERT_EQ(screen->Model().GetSelectedPane(), 3);
  std::string serverName, cameraName;
  mgr.GetServerName(1, serverName);
  mgr.GetCameraName(1, cameras[1], cameraName);
  EXPECT_FALSE(cameraName.empty());

  DWORD session = 0;
  mgr.GetSessionNo(1, session);
  std::string type;
  int version[4] = {};
  mgr.GetServerVersion(1, type, version);
  for (int i = 0; i < 2; ++i) {
    std::string uri;
    mgr.GetCameraText(1, cameras[static_cast<size_t>(i)], uri);
    engine.SetServerInfo(i, type.c_str(), version);
    engine.Connect(static_cast<int>(session), i, uri.c_str(), rig.daemon.livePort, 0, 0, 0, 1);
  }
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine.CheckVideoArrived(0) && engine.CheckVideoArrived(1); }, 30000))
      << rig.daemon.Output();
  // The selected pane's camera now plays: the page hears "Playing" with
  // the recorder's server and camera names.
  EXPECT_TRUE(PumpUntil(
      loop,
      [&] {
        return status.Saw({serverName, cameraName, "Playing", ""});
      },
      10000))
      << "server '" << serverName << "' camera '" << cameraName << "'";
  // Each camera's first picture is handled on the window's loop, in turn: the
  // other camera's may come a little after the selected one's status.
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return mgr.GetCameraState(1, cameras[0]) == 1 && mgr.GetCameraState(1, cameras[1]) == 1; }, 10000))
      << "states " << mgr.GetCameraState(1, cameras[0]) << " and " << mgr.GetCameraState(1, cameras[1]);

  ck::RECT r[4];
  for (int p = 0; p < 4; ++p) v->GetLayoutPaneRect(1, p, &r[p]);
  // Both panes show a picture that changes; the empty panes stay dark.
  long first[2] = {0, 0};
  ASSERT_TRUE(PumpUntil(
      loop,
      [&] {
        const QImage f = screen->LastFrame();
        first[0] = PaneSum(f, r[0]);
        first[1] = PaneSum(f, r[3]);
        return first[0] != 0 && first[1] != 0;
      },
      30000));
  EXPECT_TRUE(PumpUntil(
      loop,
      [&] {
        const QImage f = screen->LastFrame();
        return PaneSum(f, r[0]) != first[0] && PaneSum(f, r[3]) != first[1];
      },
      30000))
      << "the pictures move";
  EXPECT_EQ(PaneSum(screen->LastFrame(), r[1]), 0);

  // OSD line 0 carries the recorder's date and time (one machine here).
  screen->RefreshScene();
  OverlayScene scene = screen->Model().BuildScene(0);
  ASSERT_EQ(scene.lines.size(), 2u);
  ASSERT_FALSE(scene.lines[0].osd.empty());
  const std::u16string line0 = scene.lines[0].osd[0];
  const std::string line(line0.begin(), line0.end());
  const tm now = QvLocalNow();
  char date[16];
  std::strftime(date, sizeof date, "%Y/%m/%d", &now);
  EXPECT_NE(line.find(date), std::string::npos) << line;
  EXPECT_NE(line.find(':'), std::string::npos) << line;
  EXPECT_TRUE(scene.status.empty()) << "playing cameras show no status";
  // The overlay reaches the frames: the separator of the 2x2 grid.
  EXPECT_TRUE(PumpUntil(
      loop,
      [&] {
        const QRgb p = screen->LastFrame().pixel(159, 60);
        return qRed(p) == 56 && qGreen(p) == 52 && qBlue(p) == 49;
      },
      10000));

  // Move mode: select pane 3, then a click there moves the camera.
  QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, QPoint(240, 180));
  EXPECT_EQ(screen->Model().GetSelectedPane(), 3);
  dlg.SetMoveEnabled(1);
  QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  // The text goes out as the daemon's PTZCONTROL, which answers 200:
  // "Move 80 60" is the click in the pane's 320 x 240 grid.
  EXPECT_TRUE(PumpUntil(
      loop,
      [&] {
        const std::string t = relay.Traffic();
        const size_t request = t.find("PTZCONTROL");
        return request != std::string::npos && t.find("Move 80 60", request) != std::string::npos &&
               t.find(" 200 ", request) != std::string::npos;
      },
      10000))
      << relay.Traffic().substr(relay.Traffic().size() > 2000 ? relay.Traffic().size() - 2000 : 0);

  engine.Uninitialize();
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}
