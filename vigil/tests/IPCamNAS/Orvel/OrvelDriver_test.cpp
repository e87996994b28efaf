// The Orvel driver against the kit's fake camera: ports, the receivers each
// model starts, frame and audio types, sub-streams; and TC-157 through the
// camera monitor as the daemon runs it (frames, audio and "IO_" motion reach
// the recorder; a dropped stream is reconnected by supervision).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/Orvel/OrvelIPCam.h"
#include "IPCamNAS/Orvel/OrvelKestranFake.h"
#include "IPCamNAS/Orvel/OrvelTestUtil.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"
#include "support/camkit/StreamScript.h"

namespace {

using namespace camkittest;

using orveltest::Record;

// The device page naming the fake's KESTRAN ports.
std::string KestranPorts(orveltest::CKestranFake& kestran) {
  return "MD-CONTROL-PORT=" + std::to_string(kestran.ControlPort()) +
         "&MD-STREAM-PORT=" + std::to_string(kestran.StreamPort()) +
         "&IPV-SERVER-PORT=" + std::to_string(kestran.CommandPort()) + "\r\n";
}

std::string Part(const std::string& picture, const std::string& io = "") {
  return "Content-Type: image/jpeg\r\n" + (io.empty() ? "" : io + "\r\n") + "\r\n" + picture +
         "\r\n\r\n--video boundary--\r\n";
}

class OrvelDriverTest : public ::testing::Test {
 protected:
  OrvelDriverTest() {
    std::shared_ptr<CStreamScript> video = m_video;
    std::shared_ptr<CStreamScript> audio = m_audio;
    m_cam.Stream("/mjpeg.cgi", [video](const FakeRequest&, CFakeConn& conn) {
      video->Serve(conn, "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n");
    });
    m_cam.Stream("/audio.cgi", [audio](const FakeRequest&, CFakeConn& conn) {
      audio->Serve(conn, "HTTP/1.0 200 OK\r\nContent-Type: audio/x-wav\r\n\r\n");
    });
    m_cam.Answer("/getDeviceInfo.asp",
                 HttpAnswer(200, "OK", "MD-CONTROL-PORT=6000&MD-STREAM-PORT=6001&IPV-SERVER-PORT=6100\r\n"));
    m_cam.Answer("/iaudio.cgi", HttpAnswer(200, "OK", "Audio=0\r\n"));
  }
  ~OrvelDriverTest() override {
    m_video->Drop();
    m_audio->Drop();
    m_cam.Stop();
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  std::shared_ptr<CStreamScript> m_video = std::make_shared<CStreamScript>();
  std::shared_ptr<CStreamScript> m_audio = std::make_shared<CStreamScript>();
  orveltest::COrvelCamera m_cam;
};

TEST_F(OrvelDriverTest, PortsReceiversAndTypesByModel) {
  // "/system.cgi" answered: the default ports whatever the device page says.
  m_cam.Answer("/system.cgi", HttpAnswer(200, "OK", "CameraName=TC-157\r\n"));
  {
    COrvelIPCam driver;
    LITE_CONNECT_PARAM p = Record("TC-157", m_cam.Port());
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(5000, driver.ControlPort());
    EXPECT_EQ(5001, driver.StreamPort());
    EXPECT_EQ(5100, driver.CommandPort());
    ASSERT_TRUE(m_cam.WaitCount("/mjpeg.cgi", 1, 5000));
    ASSERT_TRUE(m_cam.WaitCount("/audio.cgi", 1, 5000));  // no question about audio
    EXPECT_EQ(0u, m_cam.CountOf("/iaudio.cgi"));
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(driver.GetAudioPacketType(&type));
    EXPECT_EQ(kPACKET_TYPE_16KPCM_16_1CH, type);
    EXPECT_TRUE(driver.GetVideoPacketType(&type, 0xB6010000u));
    EXPECT_EQ(kPACKET_TYPE_I, type);
    EXPECT_TRUE(driver.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
    EXPECT_EQ(qvCamConnecting, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF));
    EXPECT_TRUE(driver.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
    EXPECT_TRUE(driver.OnDualStreamingDisconnectBase(kDUAL_STREAM_QCIF));
    EXPECT_EQ(qvCamDisconnect, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF));
    EXPECT_TRUE(driver.OnDisconnectBase());
  }
  // Without "/system.cgi": the device page's ports; TC-159 asks about audio.
  m_cam.Answer("/system.cgi", HttpAnswer(404, "Not Found", ""));
  m_cam.ClearLog();
  {
    COrvelIPCam driver;
    LITE_CONNECT_PARAM p = Record("TC-159", m_cam.Port());
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(6000, driver.ControlPort());
    EXPECT_EQ(6001, driver.StreamPort());
    EXPECT_EQ(6100, driver.CommandPort());
    ASSERT_TRUE(m_cam.WaitCount("/mjpeg.cgi", 1, 5000));
    EXPECT_EQ(1u, m_cam.CountOf("/iaudio.cgi"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0u, m_cam.CountOf("/audio.cgi"));  // "Audio=0"
    driver.OnDisconnectBase();
  }
  {
    // TC-154: no audio.
    COrvelIPCam plain;
    LITE_CONNECT_PARAM p = Record("TC-154", m_cam.Port());
    m_cam.ClearLog();
    ASSERT_TRUE(plain.OnConnectBase(&p));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0u, m_cam.CountOf("/audio.cgi"));
    plain.OnDisconnectBase();
  }
  // A camera that answers neither page is not connected.
  m_cam.Stop();
  COrvelIPCam gone;
  LITE_CONNECT_PARAM p = Record("TC-157", m_cam.Port());
  EXPECT_FALSE(gone.OnConnectBase(&p));
  EXPECT_TRUE(gone.OnDisconnectBase());
}

TEST_F(OrvelDriverTest, Tc163MotionCommandBeforeItsReceiver) {
  orveltest::CKestranFake kestran;
  m_cam.Answer("/system.cgi", HttpAnswer(404, "Not Found", ""));
  m_cam.Answer("/getDeviceInfo.asp", HttpAnswer(200, "OK", KestranPorts(kestran)));
  COrvelIPCam driver;
  LITE_CONNECT_PARAM p = Record("TC-163", m_cam.Port());
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_EQ(kestran.CommandPort(), driver.CommandPort());
  ASSERT_TRUE(WaitUntil([&] { return kestran.Sequence().size() >= 3; }));
  EXPECT_EQ((std::vector<std::string>{"command:0:1", "login", "stream"}), kestran.Sequence());
  EXPECT_EQ("admin:secret", kestran.Logins()[0].text);
  // MPEG-4 start codes: sequence, group and object are key frames.
  PacketType type = kPACKET_TYPE_NONE;
  for (DWORD code : {0xB0010000u, 0xB3010000u, 0x00010000u}) {
    EXPECT_TRUE(driver.GetVideoPacketType(&type, code));
    EXPECT_EQ(kPACKET_TYPE_I, type);
  }
  EXPECT_TRUE(driver.GetVideoPacketType(&type, 0xB6010000u));
  EXPECT_EQ(kPACKET_TYPE_P, type);
  EXPECT_TRUE(driver.GetAudioPacketType(&type));
  EXPECT_EQ(kPACKET_TYPE_ADPCM8K8bit, type);
  EXPECT_FALSE(driver.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
  EXPECT_EQ(0u, m_cam.CountOf("/mjpeg.cgi"));
  EXPECT_EQ(0u, m_cam.CountOf("/audio.cgi"));
  // The command block the driver sends itself; a closed port reads 82.
  EXPECT_EQ(125u, driver.TCPCommand(KESTRAN_IPV_GET_RESOLUTION, "").reply.Command2);
  EXPECT_TRUE(driver.OnDisconnectBase());
  kestran.Stop();
  EXPECT_EQ(82u, driver.TCPCommand(KESTRAN_IPV_MD_START, "1").request.Command1);
}

class OrvelMonitorTest : public MonitorTestOn<OrvelDriverTest> {};

TEST_F(OrvelMonitorTest, Tc157FramesAudioAndMotionReachTheRecorder) {
  m_cam.Answer("/system.cgi", HttpAnswer(200, "OK", "CameraName=TC-157\r\n"));
  CIPCamMonitor* monitor = m_harness.Monitor();
  LITE_CONNECT_PARAM p = Record("TC-157", m_cam.Port(), 0);
  // The streams' bytes wait in their scripts before the camera is asked:
  // a stream silent for a receive timeout (a second here) ends, and a loaded
  // machine may take that long between the request and a push after it.
  const std::string jpeg = AsString(MakeJpeg(64, 48, 5));
  m_video->Push(Part(jpeg, "IO_MD=1") + Part(jpeg, "IO_MD=1"));
  m_audio->Push(std::string(44, 'h') + std::string(7956, 'a'));
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  // Audio counts once the channel has video: it is fed until some is recorded.
  for (int i = 0; i < 750 && RecordedTypes(0, true).empty(); ++i) {
    m_audio->Push(std::string(8000, 'b'));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ((std::vector<int>{kPACKET_TYPE_I, kPACKET_TYPE_I}), RecordedTypes(0));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(monitor->GetMotionValue(0));
  ASSERT_FALSE(RecordedTypes(0, true).empty());
  EXPECT_EQ(kPACKET_TYPE_16KPCM_16_1CH, RecordedTypes(0, true)[0]);

  // The camera drops the picture stream: supervision reconnects, frames resume.
  // The pictures for the new stream wait behind the drop; the count starts
  // once the audio already sent has come in.
  const int before = static_cast<int>(SettledCount([] { return static_cast<size_t>(g_recordCalls[0].load()); }));
  m_video->Drop();
  m_video->Push(Part(jpeg) + Part(jpeg));
  m_clock.Advance(20001);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  m_clock.Advance(50000);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(m_cam.WaitCount("/mjpeg.cgi", 2, 5000));
  EXPECT_TRUE(WaitUntil([&] { return g_recordCalls[0].load() >= before + 2; }, 15000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
