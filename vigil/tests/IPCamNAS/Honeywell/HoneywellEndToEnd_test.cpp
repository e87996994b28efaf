// Honeywell cameras through the camera monitor with the family's test
// registration, streaming from the GStreamer test server on their RTSP
// port 554: a megapixel MDIP camera after its cookie login, with motion
// from the alarm text and its MJPEG sub-stream; the output model with its
// input and output; the PTZ model, which only keeps its login alive.
// Supervision reconnects, and no thread is left.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Honeywell/HoneywellFake.h"
#include "IPCamNAS/Honeywell/HoneywellIOHandler.h"
#include "IPCamNAS/Honeywell/HoneywellIPCam.h"
#include "IPCamNAS/Honeywell/HoneywellIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace honeywelltest {
namespace {

using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kHoneywellFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_HONEYWELL, CHoneywellIPCam);

// Packets the frame path put into a sub-stream pool of channel 0.
DWORD Puts(eLiveSourceType source) { return g_pQvspServer->GetLiveSource(source)->PutCount(0); }

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The thread count once it is down to expected (a joined thread can stay
// listed for a moment), waiting up to 2 s.
int ThreadsSettledAt(int expected) {
  int n = ThreadCount();
  for (int i = 0; i < 200 && n > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadCount();
  }
  return n;
}

// The form logins among the bodies posted to path.
size_t Logins(const CHoneywellFakeCamera& cam, const std::string& path) {
  const std::vector<std::string> bodies = cam.Bodies(path);
  return static_cast<size_t>(std::count_if(bodies.begin(), bodies.end(),
                                           [](const std::string& b) { return b.compare(0, 8, "lstUser=") == 0; }));
}

// The GStreamer server on 127.0.0.1:554, where the driver looks for the
// stream (on the camera's own address: the RTSP client takes media only
// from there), once the port is free (another run of this test may hold
// it for a while); null when it never was.
std::unique_ptr<rtspgst::GstServer> ServerOnPort554() {
  for (int tries = 0; tries < 60; ++tries) {
    auto server = std::make_unique<rtspgst::GstServer>(
        "basic", 60, "/mpeg4,/jpeg", "admin", "secret",
        std::vector<std::string>{"--alias", "PRES=/mpeg4", "--alias", "mjpeg=/jpeg"}, 554);
    if (server->WaitReady()) return server;
    server.reset();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return nullptr;
}

class HoneywellCameraBase : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
};

class HoneywellMonitorTest : public camkittest::MonitorTestOn<HoneywellCameraBase> {
 protected:
  void Create(long ch, const char* model, const CHoneywellFakeCamera& cam) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera(model, cam.Port(), LITE_MANUFACTORER_HONEYWELL, LITE_PROTOCOL_UDP);
    p.Brand = LITE_BRAND_HONEYWELL;
    p.ID = ch;
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  camkittest::CFamilyRegistration m_family{kHoneywellInfoRow, &kHoneywellFactoryRow, {LITE_BRAND_HONEYWELL}};
};

TEST_F(HoneywellMonitorTest, StreamsAfterTheLoginWithAlarmsSubStreamAndKeepAlive) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  const int threads = ThreadCount();
  std::unique_ptr<rtspgst::GstServer> server = ServerOnPort554();
  ASSERT_TRUE(server) << "port 554 of 127.0.0.1 stayed taken";
  auto camera = std::make_unique<CHoneywellFakeCamera>();
  CHoneywellFakeCamera& cam = *camera;
  cam.Document("AudioConfiguration", "<AudioConfiguration><AudioUpStream>Disable</AudioUpStream></AudioConfiguration>");
  cam.Document("AudioSettings", "<AudioSettings><AudioUpStream>0</AudioUpStream></AudioSettings>");
  cam.Document("AlarmSettings",
               "<AlarmSettings><AlarmInput>1</AlarmInput><AlarmOutput>1</AlarmOutput></AlarmSettings>");
  cam.Document("PTZSettings", "<PTZSettings><CamAddress>3</CamAddress><PTZspeed>20</PTZspeed></PTZSettings>");
  cam.Document("CodecParams", "<CodecParams><width>640</width><height>480</height></CodecParams>");
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, "HD4MDIP", cam);
  Create(1, "HCD554IP", cam);
  Create(2, "ACUIX", cam);
  for (long ch = 0; ch < 3; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_TRUE(WaitUntil([ch] { return RecordedTypes(ch).size() >= 3; }, 20000));
    EXPECT_TRUE(camkittest::SeesKeyPicture(ch));
    EXPECT_TRUE(camkittest::BecomesConnected(monitor, ch));
    EXPECT_GT(camkittest::g_recordCalls[ch].load(), 0);
    EXPECT_TRUE(RecordedTypes(ch, true).empty());  // the cameras' audio is off
  }
  // Each stream after its line's login; the MDIP session's cookie let its
  // XML through.
  EXPECT_EQ(cam.Bodies("/goform/loginHTTPAction").at(0), "lstUser=admin&txtPassword=secret");
  EXPECT_EQ(cam.Bodies("/goform/loginHTTPAction").at(1), "<AudioConfiguration/>");
  const size_t plays = server->Count("REQUEST PLAY");
  EXPECT_GE(plays, 3u);
  // The PTZ model read its Pelco-D address and speed.
  EXPECT_EQ(monitor->GetPTZCapabilty(2), 0x7Fu);
  EXPECT_EQ(monitor->GetPTZCapabilty(0), 0u);
  const std::vector<std::string> cgi = cam.Bodies("/cgi-bin/loginHTTPAction");
  EXPECT_NE(std::find(cgi.begin(), cgi.end(), "<PTZSettings/>"), cgi.end());

  // Motion of the MDIP camera and the output model's input and output from
  // the alarm text (each alarm connection gets every text).
  ASSERT_TRUE(cam.WaitCount("/goform/alarmHTTPAction", 1, 15000));
  ASSERT_TRUE(cam.WaitCount("/cgi-bin/alarmHTTPAction", 1, 15000));
  EXPECT_EQ(monitor->GetDOStatus(1), 0u);
  cam.PushAlarm("MD<3> ON");
  cam.PushAlarm("INPUT ALARM ON");
  cam.PushAlarm("ALARM OUTPUT STATE 0");
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }, 15000));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(1) == 1 && monitor->GetDOStatus(1) == 1; }, 15000));
  cam.PushAlarm("MD<3> OFF");
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) == FALSE; }, 15000));
  EXPECT_EQ(cam.CountOf("/cgi-bin/alarmHTTPAction"), 1u);  // the PTZ model has no alarms

  // Both sub-streams from the one MJPEG stream configured on the camera:
  // every picture to CIF, every third to QCIF.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return Puts(kLiveSourceCIF) >= 10 && Puts(kLiveSourceQCIF) >= 3; }, 20000));
  const std::vector<std::string> mdip = cam.Bodies("/goform/loginHTTPAction");
  EXPECT_NE(std::find_if(mdip.begin(), mdip.end(),
                         [](const std::string& b) {
                           return b.find("<PresentationName>MJPEG</PresentationName>") != std::string::npos &&
                                  b.find("<width>640</width><height>368</height>") != std::string::npos;
                         }),
            mdip.end());
  EXPECT_GT(server->Count("REQUEST PLAY"), plays);
  // The CIF kind ends the stream; the counts then stand still.
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  const DWORD cif = Puts(kLiveSourceCIF);
  EXPECT_EQ(Puts(kLiveSourceQCIF), (cif + 2) / 3);
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));

  // The output model's alarm connection stays open, so only the PTZ model
  // keeps its login alive: once the interval has passed, and no more once
  // it is gone.
  const size_t logins = camkittest::SettledCount([&] { return Logins(cam, "/cgi-bin/loginHTTPAction"); });
  m_clock.Advance(CHoneywellIOHandler::kKeepAliveLoginMs + 1);
  EXPECT_TRUE(WaitUntil([&] { return Logins(cam, "/cgi-bin/loginHTTPAction") == logins + 1; }, 15000));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));
  ASSERT_TRUE(monitor->DestroyIPCam(2, TRUE));
  const size_t after = camkittest::SettledCount([&] { return Logins(cam, "/cgi-bin/loginHTTPAction"); });
  m_clock.Advance(CHoneywellIOHandler::kKeepAliveLoginMs + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Logins(cam, "/cgi-bin/loginHTTPAction"), after);

  // Supervision reconnects a stream that went away, with a new login.
  const size_t played = server->Count("REQUEST PLAY");
  const size_t mdipLogins = Logins(cam, "/goform/loginHTTPAction");
  ASSERT_TRUE(server->Restart());
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server->Count("REQUEST PLAY") > played; }));
  EXPECT_GT(Logins(cam, "/goform/loginHTTPAction"), mdipLogins);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));

  // Every thread of the cameras ended with them.
  camera.reset();
  server.reset();
  EXPECT_EQ(ThreadsSettledAt(threads), threads);
}

}  // namespace
}  // namespace honeywelltest
