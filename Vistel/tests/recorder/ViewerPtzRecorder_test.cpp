// PTZ of the viewer window against the real vigil daemon on loopback: a
// fake Vivotek speed dome records the moves each skin button asks for, of
// the window and of the page through vistel-host; the recorder answers
// every press and release, the focus menu's command reaches the camera,
// and a lens position changed on the recorder comes back to the viewer as
// the camera's fisheye mount.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <chrono>
#include <cstring>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelTypes.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/tests/control/HostProcess.h"
#include "Vistel/tests/recorder/ViewerRecorderSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "clientkit/platform/MessageBus.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;
using clienttest::CRelay;
using viewerrectest::PumpUntil;

namespace {

constexpr const char* kCamCtrl = "/cgi-bin/viewer/camctrl.cgi";

// The camera's PTZ requests since the log was cleared, their queries in order.
std::vector<std::string> Moves(const vivotest::CVivoFakeCamera& cam) {
  std::vector<std::string> out;
  for (const auto& r : cam.LogOf(kCamCtrl)) out.push_back(r.query);
  return out;
}

size_t Count(const std::string& text, const std::string& what, size_t from) {
  size_t n = 0;
  for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Channel 1: a speed dome of the 8000 series (pan, tilt, zoom and focus)
// that answers every PTZ request; the rig's account may steer it.
vivotest::CVivoFakeCamera& AddDome(CRecorderRig& rig) {
  const int server = rig.AddServer();
  vivotest::CVivoFakeCamera& cam = rig.AddCamera(1, Transport::kTcp, server);
  cam.Answer("/cgi-bin/sysinfo.cgi",
             camkittest::HttpAnswer(200, "OK",
                                    "Model=SD81X1-VVTK-0100a\r\nRTSPPort=" + std::to_string(rig.Server(server).Port()) +
                                        "\r\nPTZEnabled=61\r\n"));
  cam.Answer(kCamCtrl, camkittest::HttpAnswer(200, "OK", ""));
  rig.WriteConfig();
  std::string ini = vigiltest::ReadFile(rig.root.Path("/etc/nvr/camera.ini"));
  const size_t at = ini.find("ModelName=IP8161");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) ini.replace(at, std::strlen("ModelName=IP8161"), "ModelName=SD81X1");
  vigiltest::WriteFile(rig.root.Path("/etc/nvr/camera.ini"), ini);
  vigiltest::WriteFile(rig.root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;0\n");
  vigiltest::WriteFile(rig.root.Path("/etc/nvr/lenssetting.ini"), "[Camera01]\nEnable=0\nCameraPosition=Wall\n");
  return cam;
}

// Each skin button: its page member, the viewer's words on press and
// release (null: none) and the dome's last request.
struct SkinButton {
  const char* member;
  const char* button;
  const char* press;
  const char* release;
  const char* move;
};
const SkinButton kButtons[] = {
    {"PTZUp", "BUTTON_PTZ_UP", "TiltUp", "TiltStop", "move=up"},
    {"PTZUpRight", "BUTTON_PTZ_UPRIGHT", "UpRight", "TiltPanStop", "move=right"},
    {"PTZRight", "BUTTON_PTZ_RIGHT", "PanRight", "PanStop", "move=right"},
    {"PTZDownRight", "BUTTON_PTZ_DOWNRIGHT", "DownRight", "TiltPanStop", "move=right"},
    {"PTZDown", "BUTTON_PTZ_DOWN", "TiltDown", "TiltStop", "move=down"},
    {"PTZDownLeft", "BUTTON_PTZ_DOWNLEFT", "DownLeft", "TiltPanStop", "move=left"},
    {"PTZLeft", "BUTTON_PTZ_LEFT", "PanLeft", "PanStop", "move=left"},
    {"PTZUpLeft", "BUTTON_PTZ_UPLEFT", "UpLeft", "TiltPanStop", "move=left"},
    {"PTZZoomTele", "BUTTON_PTZ_ZOOM_TELE", "ZoomTele", "ZoomStop", "zoom=tele"},
    {"PTZZoomWide", "BUTTON_PTZ_ZOOM_WIDE", "ZoomWide", "ZoomStop", "zoom=wide"},
    {"PTZHome", "BUTTON_PTZ_HOME", "Home", nullptr, "move=home"},
};

// Whether the traffic since from holds the press word once, the release
// word once and a 200 answer for each.
bool WordsAnswered(const std::string& traffic, size_t from, const SkinButton& b) {
  const size_t words = b.release != nullptr ? 2 : 1;
  return Count(traffic, std::string("Control: ") + b.press + "\r\n", from) == 1 &&
         (b.release == nullptr || Count(traffic, std::string("Control: ") + b.release + "\r\n", from) == 1) &&
         Count(traffic, " 200 OK", from) >= words;
}

}  // namespace

TEST(ViewerPtzRecorder, SkinButtonsFocusAndLensPositionThroughTheRecorder) {
  clienttest::EnsureQtApp();
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  vivotest::CVivoFakeCamera& cam = AddDome(rig);
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  ck::CMessageLoop loop;
  const int instance = 64;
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
  {
    CLiveViewerDlg dlg;
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.m_nInitialLayout = 0;
    dlg.SetClientRect(0, 0, 320, 240);
    ASSERT_TRUE(dlg.Create(183, 0));
    // The text session's notices come to this window.
    SetInstanceViewer(instance, dlg.GetSafeHwnd());
    int result = -1;
    ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
    ASSERT_EQ(result, 0) << rig.daemon.Output();
    std::vector<int> cameras;
    ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
    ASSERT_FALSE(cameras.empty());
    const int camera = cameras[0];
    ASSERT_TRUE(mgr.IsCameraPTZ(1, camera)) << "the recorder reports the dome's PTZ";
    mgr.QueryPTZPresets(1, camera);
    EXPECT_TRUE(mgr.IsHomeSupported(1, camera));

    // The camera in pane 0 on live channel 0, selected.
    CViewMgr* v = engine.GetViewMgr(0);
    auto* g = new GridInfo;
    g->CameraKey = camera;
    g->ServerKey = 1;
    g->DuplicateViewIndex = 1;
    v->NotifyVirtualCamera(g);
    v->AssignCameraToPane(0, 0, 0);
    auto* item = new TreeItemInfo;
    item->nServerId = 1;
    item->nCameraId = camera;
    item->nItemId = 300;
    item->nDisplay2 = 1;
    item->nKind = 0;
    item->nStream = 1;
    items.AddItem(item);
    mgr.SetCameraChannel(1, camera, 0);
    dlg.GetScreenWnd()->Model().SelectPane(0);

    // Each button pressed and released as the page does: the recorder
    // answers both words with 200, the dome logs the move.
    for (const SkinButton& b : kButtons) {
      cam.ClearLog();
      const size_t from = relay.Traffic().size();
      dlg.OnButtonDown(b.button);
      dlg.OnButtonUp(b.button);
      EXPECT_TRUE(PumpUntil(
          loop, [&] { return WordsAnswered(relay.Traffic(), from, b); }, 10000))
          << b.button << "\n"
          << relay.Traffic().substr(from);
      EXPECT_TRUE(PumpUntil(
          loop,
          [&] {
            const auto m = Moves(cam);
            return !m.empty() && m.back().find(b.move) != std::string::npos;
          },
          10000))
          << b.button << ": " << cam.Wire();
    }

    // The focus menu: "Focus Near" chosen.
    cam.ClearLog();
    std::vector<std::string> offered;
    dlg.m_trackPopup = [&](const std::vector<PopupItem>& menu, int, int) {
      for (const PopupItem& i : menu) offered.push_back(i.text);
      return static_cast<int>(kFocusNearCommand);
    };
    dlg.ShowFocusMenu();
    EXPECT_EQ(offered, (std::vector<std::string>{"Auto Focus", "", "Focus Near", "Focus Far"}));
    EXPECT_TRUE(cam.WaitCount(kCamCtrl, 1, 10000)) << cam.Wire();
    EXPECT_NE(cam.Wire().find("focus=near"), std::string::npos) << cam.Wire();

    // A ceiling mount set on the recorder reaches the viewer's camera and
    // its channel's de-warping state.
    EXPECT_FALSE(mgr.IsCameraIMV(1, camera));
    vigiltest::WriteFile(rig.root.Path("/etc/nvr/lenssetting.ini"), "[Camera01]\nEnable=1\nCameraPosition=Ceiling\n");
    std::string out;
    ASSERT_EQ(0, vigiltest::RunCommand("'" + std::string(VIGILCTL_BINARY) + "' -k " + std::to_string(rig.daemon.Key()) +
                                           " -c 1 LENSUPDATED 2>&1",
                                       &out))
        << out;
    EXPECT_TRUE(PumpUntil(
        loop, [&] { return mgr.IsCameraIMV(1, camera); }, 15000))
        << rig.daemon.Output();
    int values[15];
    ASSERT_TRUE(engine.GetImmerVisionViewPosition(0, values));
    IMVViewPosition state;
    std::memcpy(&state, values, sizeof state);
    EXPECT_EQ(state.nHeader0, 1);
    EXPECT_EQ(state.nMount, 1);

    engine.Uninitialize();
  }
  SetInstanceViewer(instance, 0);
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
  mgr.RemoveAllServers();
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}

// The same buttons as the page presses them through vistel-host: logged in
// and playing from the page's parameters, each member with 1 and then 0
// sends the button's word and its stop, both answered 200, and the dome
// logs the move.
TEST(ViewerPtzRecorder, SkinButtonsThroughTheHost) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  vivotest::CVivoFakeCamera& cam = AddDome(rig);
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  CRelay relay(rig.daemon.livePort);

  controltest::CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(relay.Port()), "--param",
                          "UserName=viewer", "--param", "Password=secret", "--param", "ConnAllFromParam=1", "--param",
                          "ViewType=1"}));
  // The selected pane's camera plays and offers pan and tilt.
  std::vector<std::string> seen;
  const std::string enabled =
      host.ReadUntil(R"({"event":"EnablePTZControl","dispid":1,"args":[true,true,)", &seen, 120000);
  ASSERT_FALSE(enabled.empty()) << rig.daemon.Output();
  int id = 0;
  auto call = [&](const SkinButton& b, int down) {
    ++id;
    const std::string head = "{\"id\":" + std::to_string(id) + ",";
    EXPECT_TRUE(host.Send(head + "\"member\":\"" + b.member + "\",\"args\":[" + std::to_string(down) + "]}"));
    EXPECT_EQ(host.ReadUntil(head, nullptr, 30000), head + "\"ok\":true,\"result\":null}") << b.member;
  };
  for (const SkinButton& b : kButtons) {
    cam.ClearLog();
    const size_t from = relay.Traffic().size();
    call(b, 1);
    call(b, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!WordsAnswered(relay.Traffic(), from, b) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(WordsAnswered(relay.Traffic(), from, b)) << b.member << "\n" << relay.Traffic().substr(from);
    EXPECT_TRUE(cam.WaitCount(kCamCtrl, 1, 10000)) << b.member;
    const auto moves = Moves(cam);
    EXPECT_TRUE(!moves.empty() && moves.back().find(b.move) != std::string::npos) << b.member << ": " << cam.Wire();
  }
  ++id;
  ASSERT_TRUE(host.Send("{\"id\":" + std::to_string(id) + ",\"member\":\"LeavePage\"}"));
  host.ReadUntil("{\"id\":" + std::to_string(id) + ",", nullptr, 30000);
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0);
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}
