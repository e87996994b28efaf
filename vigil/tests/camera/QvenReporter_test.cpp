// The central clients' device-status reporter over the camera monitor with
// replay cameras: what a login learns, what a second login repeats, what a
// short blip leaves out, and a thread that runs only while clients are in.
#include <chrono>
#include <thread>

#include "base/Globals.h"
#include "core/IPCamStatus.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "core/UserAccount.h"
#include "support/CameraTestEnv.h"
#include "../base/NetTestPeer.h"

namespace cameratest {
namespace {

typedef std::vector<std::pair<int, int>> States;

States Queued(CEventSession* session) {
  States out;
  for (const CMDeviceStatus& s : session->QueuedDeviceStates()) out.emplace_back(s.iDeviceID, s.iStatus);
  return out;
}

bool WaitStates(CEventSession* session, size_t n, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (Queued(session).size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Queued(session).size() >= n;
}

class ReporterTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    g_pEventManager = &m_engine;
    IODevInfo camera1;
    camera1.szName = "Camera 1";
    camera1.cam_id = 0;
    camera1.DIs[0].dwPinID = 60000;
    m_engine.Registry().AddIODevice(camera1);
    g_systemInfo->UpdateDINum(0, 1);
    m_server.reset(new CQVENServer);
    m_server->Reporter().SetPeriodMs(100);
    g_pQvenServer = m_server.get();
  }
  void TearDown() override {
    m_server.reset();  // its reporter reads the globals below
    g_pQvenServer = nullptr;
    g_pEventManager = nullptr;
    g_statInfo.g_dwDIAlert[0] = 0;
    MonitorTest::TearDown();
  }

  CEventActionManager m_engine;
  std::unique_ptr<CQVENServer> m_server;
};

}  // namespace

TEST_F(ReporterTest, LoginsLearnPinsAndCamerasThatAreOn) {
  auto source = std::make_shared<ReplaySource>();
  for (int i = 0; i < 3; ++i) source->frames.push_back({0xFF, 0xD8, 0xFF, 0xE0, BYTE(i)});
  CReplayIPCam* cam = CreateCamera(1, source, TRUE);
  ASSERT_NE(nullptr, cam);
  ASSERT_TRUE(cam->WaitPlayed(10000));
  ASSERT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(1));
  g_statInfo.g_dwDIAlert[0] = 1;
  EXPECT_FALSE(m_server->Reporter().ThreadExists()) << "no client, no thread";

  CEventSession* first = m_server->CreateSession(16);
  ASSERT_TRUE(WaitStates(first, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Queued(first), (States{{60000, 1}, {10001, 0}})) << "nothing for the disconnected camera 2";

  CEventSession* second = m_server->CreateSession(16);
  ASSERT_TRUE(WaitStates(second, 2));
  EXPECT_EQ(Queued(first), (States{{60000, 1}, {10001, 0}, {60000, 1}, {10001, 0}})) << "told again";

  // An off-on blip between two turns is not seen.
  g_statInfo.g_dwDIAlert[0] = 0;
  g_statInfo.g_dwDIAlert[0] = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(Queued(second).size(), 2u);

  // The last logout ends the thread at once; the next login starts afresh.
  const auto t0 = std::chrono::steady_clock::now();
  m_server->RemoveAllSession();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_FALSE(m_server->Reporter().ThreadExists());
  CEventSession* third = m_server->CreateSession(16);
  ASSERT_TRUE(WaitStates(third, 2));
  EXPECT_EQ(Queued(third), (States{{60000, 1}, {10001, 0}}));
}

}  // namespace cameratest

namespace cameratest {

TEST_F(ReporterTest, CameraListNamesTheEnabledChannels) {
  std::string hash;
  ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  vigiltest::WriteFile(m_root.Path("/etc/shadow"), "admin:" + hash + ":19000:0:99999:7:::\n");
  auto source = std::make_shared<ReplaySource>();
  source->frames.push_back({0xFF, 0xD8, 0xFF, 0xE0, 1});
  CReplayIPCam* cam = CreateCamera(1, source, TRUE);
  ASSERT_NE(nullptr, cam);
  ASSERT_TRUE(cam->WaitPlayed(10000));
  g_CameraName.Set(1, "Lobby");
  g_CameraModel.Set(1, "REPLAY-1");

  const int port = vigiltest::FreeTcpPort();
  m_server->SetPort(port);
  ASSERT_TRUE(m_server->StartService());
  std::string password = "secret";
  CUserAccount::Crypt(&password[0], static_cast<DWORD>(password.size()), nullptr, 0);
  const int fd = nettest::ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  nettest::SendAll(fd, "GETCAMERALIST QVEN/1.0\r\nUsername: admin\r\nPassword-Length: 6\r\n\r\n" + password);
  const std::string reply = nettest::ReadIdle(fd, 500);
  close(fd);

  QvString profile;
  g_pQvspServer->GetProfileString(profile);
  const std::string expected =
      "QVEN/1.0 200 OK\r\nCamera-Count: 1\r\nCamera0-Name: Lobby\r\nCamera0-ID: 10001\r\nCamera0-Model: "
      "REPLAY-1\r\nCamera0-PTZ: " +
      std::to_string(m_monitor->GetPTZCapabilty(1) & 1) +
      "\r\nCamera0-Index: 1\r\nCamera0-IsSupportAudio: " + std::to_string(m_monitor->IsSupportAudio(1) ? 1 : 0) +
      "\r\nContent-Length: " + std::to_string(profile.size()) + "\r\n\r\n" + profile;
  EXPECT_EQ(reply, expected);
  m_server->StopService();
  g_CameraName.Clear();
  g_CameraModel.Clear();
}

}  // namespace cameratest
