// The recorder model against the real vigil daemon on loopback recording two
// fake cameras: a queued login on the model's worker, the pushes of the
// daemon's text session reaching the model and the viewer's window, the
// keep-alive, logout and a lost connection.
#include <gtest/gtest.h>
#include <signal.h>

#include "../model/ModelTestSupport.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "recorder/RecorderRig.h"

using rectest::CRecorderRig;
using rectest::Transport;
using namespace modeltest;
using namespace vistel;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(ModelRecorder, LoginPushesKeepAliveLogoutAndLoss) {
  EnsureTranslator();
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.AddCamera(2, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();

  CPostWindow window;
  CClockScope clock;
  CRemoteServerMgr mgr;
  mgr.SetInstance(7);
  SetInstanceViewer(7, window.hwnd);
  SetInstanceServerMgr(7, &mgr);
  for (int id : {1, 2}) {
    CRemoteServer record("127.0.0.1");
    record.m_nServerId = id;
    record.m_nPort = rig.daemon.livePort;
    mgr.AddServer(record);
  }

  int result = -1;
  ASSERT_TRUE(mgr.LoginServer(2, "viewer", "wrong", result));
  EXPECT_EQ(result, 602);
  EXPECT_FALSE(mgr.IsServerLogin(2));
  CRemoteServer copy;
  ASSERT_TRUE(mgr.GetServer(2, copy));
  EXPECT_EQ(copy.m_pTextSession, nullptr) << "a refused login leaves no session";

  ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
  ASSERT_EQ(result, 0) << rig.daemon.Output();
  EXPECT_TRUE(mgr.IsServerLogin(1));
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_GE(cameras.size(), 2u);
  for (int id : {cameras[0], cameras[1]}) {
    std::string uri;
    mgr.GetCameraText(1, id, uri);
    EXPECT_EQ(uri, "qvsp://127.0.0.1/live#" + std::to_string(id) + "_Original") << "from its profiles";
    EXPECT_TRUE(mgr.HasProfiles(1, id));
    EXPECT_EQ(mgr.GetCameraUpdateMark(1, id), 1);
  }
  std::vector<RemoteIOPin> pins;
  ASSERT_TRUE(mgr.GetIOPins(1, pins));
  EXPECT_TRUE(pins.empty()) << "this recorder reports no I/O devices";
  DWORD session = 0;
  mgr.GetSessionNo(1, session);
  EXPECT_EQ(mgr.LoginServer(1, "viewer", "secret", result), true);
  DWORD again = 0;
  mgr.GetSessionNo(1, again);
  EXPECT_EQ(again, session) << "a second login sends nothing";

  // The daemon's command queue reaches the viewer's window.
  ASSERT_TRUE(rig.daemon.SendAndSync(1, "STARTMANUREC"));
  bool manual = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const Posted& p : window.Take())
          if (p.msg == WM_TS_MANUAL_RECORDING && p.wParam == 1) manual = true;
        return manual;
      },
      10000));

  // A profile push chooses the address again.
  ASSERT_TRUE(mgr.SetActiveProfile(1, cameras[0], "Bogus", false));
  std::string uri;
  mgr.GetCameraText(1, cameras[0], uri);
  EXPECT_TRUE(EndsWith(uri, "_Bogus")) << uri;
  ASSERT_TRUE(rig.daemon.SendAndSync(256, "SSUPDATED"));
  EXPECT_TRUE(WaitUntil(
      [&] {
        mgr.GetCameraText(1, cameras[0], uri);
        return EndsWith(uri, "_Original");
      },
      10000))
      << uri;

  ASSERT_TRUE(mgr.GetServer(1, copy));
  ASSERT_NE(copy.m_pTextSession, nullptr);
  clock.clock.Advance(60000);
  EXPECT_TRUE(WaitUntil([&] { return copy.m_pTextSession->GetLastAck() == "KEEPALIVE 200"; }, 10000));
  copy.m_pTextSession = nullptr;

  // The daemon knows the session until the logout ends it there too.
  clientkit::CQVSPClient probe;
  probe.SetPort(rig.daemon.livePort);
  QvString profiles;
  EXPECT_TRUE(probe.GetProfiles("qvsp://127.0.0.1/", session, profiles));
  EXPECT_TRUE(mgr.LogoutServer(1));
  EXPECT_FALSE(mgr.IsServerLogin(1));
  EXPECT_FALSE(probe.GetProfiles("qvsp://127.0.0.1/", session, profiles));
  ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
  ASSERT_EQ(result, 0);
  EXPECT_EQ(mgr.GetCameraUpdateMark(1, cameras[0]), 0) << "kept by the new login";

  // The recorder goes away: the loss is listed once.
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  std::vector<int> lost;
  EXPECT_TRUE(WaitUntil(
      [&] {
        mgr.GetServersLostTextSession(lost);
        return !lost.empty();
      },
      10000));
  EXPECT_EQ(lost, std::vector<int>{1});
  mgr.GetServersLostTextSession(lost);
  EXPECT_TRUE(lost.empty());
  SetInstanceViewer(7, 0);
  SetInstanceServerMgr(7, nullptr);
}
