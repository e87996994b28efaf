// The Appro driver against the fake camera: connection settling, Pelco-D
// PTZ and presets, packet typing, and the family through the camera monitor.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Appro/ApproFake.h"
#include "IPCamNAS/Appro/ApproIPCam.h"
#include "IPCamNAS/Appro/ApproIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace approtest {
namespace {

using camkittest::CFakeConn;
using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=--b\r\n\r\n--b\r\n";

std::string Part(const std::string& type, const std::string& data, int alarm = -1) {
  return "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(data.size()) + "\r\n" +
         (alarm >= 0 ? "X-Alarm: " + std::to_string(alarm) + "\r\n" : std::string()) + "\r\n" + data +
         "\r\n\r\n--b\r\n";
}

// A stream that repeats its parts every gapMs until the connection goes.
void Repeat(CApproFakeCamera& cam, const std::string& path, std::vector<std::string> parts, int gapMs = 30) {
  cam.Stream(path, [parts, gapMs](const FakeRequest&, CFakeConn& conn) {
    if (!conn.Send(kHead)) return;
    for (;;) {
      for (const std::string& p : parts) {
        if (!conn.Pause(gapMs) || !conn.Send(p)) return;
      }
    }
  });
}

class ApproDriverTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_APPRO);
    p.Brand = kApproModels.BrandAt(ApproGetModelIndex(model));
    p.ID = id;
    return p;
  }
  std::vector<std::string> Frames() {
    std::vector<std::string> out;
    for (const std::string& c : m_cam.Commands()) {
      const size_t at = c.find("rs485write=");
      if (at != std::string::npos) out.push_back(c.substr(at + 11));
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CApproFakeCamera m_cam;
};

// The driver as a connect would leave it, for the commands.
class CApproProbe : public CApproIPCam {
 public:
  void Ready(long port, int model, eCompressType type = COMPRESS_MJPEG) {
    strcpy(m_HostIP, "127.0.0.1");
    strcpy(m_UserName, "admin");
    strcpy(m_Password, "secret");
    m_Port = port;
    m_ModelIndex = model;
    m_CompressType = type;
    m_bIFrameNoHeaderB6 = m_bIFrameNoHeaderB0 = type == COMPRESS_MPEG4;
    SetChStatus(qvCamConnected);
  }
};

TEST_F(ApproDriverTest, PelcoFramesAndPresets) {
  EXPECT_EQ(CApproIPCam::PelcoFrame(0x00, 0x0C, 0x0C, 0x0C), "FF01000C0C0C25");
  CApproIPCam idle;
  EXPECT_EQ(idle.GetPTZCapabilty(), 0u);
  idle.PanLeft();
  EXPECT_TRUE(m_cam.Log().empty());

  CApproProbe cam;
  cam.Ready(m_cam.Port(), 0);
  cam.Move(160, 120);
  EXPECT_TRUE(Frames().empty());  // no PTZ capability yet: the probe did not connect
  LITE_CONNECT_PARAM p = Record("GLC-1601");
  m_cam.Param("format", "0");
  m_cam.Param("audioenable", "1");
  m_cam.Param("supportmpeg4", "0");
  m_cam.Param("supportavc", "0");
  Repeat(m_cam, "/ipcam/sjpeg.cgi", {Part("image/jpeg", "jpeg")});
  CApproIPCam real;
  ASSERT_TRUE(real.OnConnect(&p));
  EXPECT_EQ(real.GetPTZCapabilty(), 125u);
  m_cam.ClearLog();
  real.Move(160, 120);
  EXPECT_TRUE(Frames().empty());
  real.Move(0, 0);
  const std::vector<FakeRequest> move = m_cam.LogOf("/vb.htm");
  real.GoToPreset(0);
  real.SetPreset(9, "Door");
  real.SetPreset(3, "");
  real.PanRight();
  EXPECT_EQ(Frames(), (std::vector<std::string>{"FF01000C0C0C25", "FF010000000001", "FF010007000109", "FF010003000A0E",
                                                "FF0100020C000F"}));
  ASSERT_EQ(move.size(), 2u);
  EXPECT_GE(move[1].atMs - move[0].atMs, 200u);
  EXPECT_EQ(move[0].query, "login=admin:secret&rs485write=FF01000C0C0C25");
  EXPECT_STREQ(real.GetPresetName(9), "Door");
  m_cam.Set("command", "NG\r\n");
  real.ClearPreset(9);
  EXPECT_STREQ(real.GetPresetName(9), "Door");  // refused: kept
  EXPECT_STREQ(real.GetPresetName(10), "");
  m_cam.Set("command", "OK\r\n");
  m_cam.ClearLog();
  EXPECT_TRUE(real.OnDisconnect());
  EXPECT_EQ(m_cam.Commands(), std::vector<std::string>{"logout=1"});
  m_cam.ClearLog();
  EXPECT_TRUE(real.OnDisconnect());
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(ApproDriverTest, ConnectSettlesTheStream) {
  Repeat(m_cam, "/avc.cgi", {Part("image/h264", std::string("\0\0\0\1\x65\x88", 6))});
  Repeat(m_cam, "/ipcam/sjpeg.cgi", {Part("image/jpeg", "jpeg")});
  m_cam.Param("format", "0");
  m_cam.Param("audioenable", "0");
  m_cam.Param("supportmpeg4", "0");
  m_cam.Param("supportavc", "1");
  struct Case {
    const char* avcc;
    const char* path;
  } cases[] = {{"0", "/avc.cgi"}, {"1", "/ipcam/sjpeg.cgi"}};
  for (const Case& c : cases) {
    m_cam.Param("avccenable", c.avcc);
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record("GLC-1602H");
    CApproIPCam cam;
    ASSERT_TRUE(cam.OnConnect(&p));
    EXPECT_TRUE(cam.OnConnect(&p));  // connecting: nothing more
    EXPECT_TRUE(m_cam.WaitCount(c.path, 1, 5000)) << c.avcc;
    EXPECT_EQ(cam.GetCompressType(), strcmp(c.avcc, "0") == 0 ? COMPRESS_H264 : COMPRESS_MJPEG);
    cam.OnDisconnect();
  }
  // The four-channel server never asks for H.264.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM server = Record("GLS-2104");
  {
    CApproIPCam cam;
    ASSERT_TRUE(cam.OnConnect(&server));
    cam.OnDisconnect();
  }
  for (const FakeRequest& r : m_cam.LogOf("/vb.htm")) EXPECT_EQ(r.query.find("supportavc"), std::string::npos);
  // MPEG-4 offered and desired while the camera streams MJPEG: refused.
  m_cam.Param("supportavc", "0");
  m_cam.Param("supportmpeg4", "1");
  m_cam.Param("mpeg4desired", "1");
  m_cam.ClearLog();
  LITE_CONNECT_PARAM p = Record("GLC-1601");
  CApproIPCam cam;
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(m_cam.CountOf("/ipcam/sjpeg.cgi"), 0u);
}

TEST_F(ApproDriverTest, PacketTyping) {
  CApproProbe cam;
  cam.Ready(m_cam.Port(), 0, COMPRESS_MPEG4);
  PacketType type = kPACKET_TYPE_NONE;
  const BYTE intra[] = {0, 0, 1, 0xB6, 0x3F}, predicted[] = {0, 0, 1, 0xB6, 0x40}, object[] = {0, 0, 1, 0x05, 0};
  EXPECT_TRUE(cam.GetVideoPacketType(&type, intra, 5));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, predicted, 5));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, object, 5));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0x12345678u));
  EXPECT_FALSE(cam.GetAudioPacketType(&type));  // the codec is the connected model's
}

const ManufactorModuleItem kApproFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_APPRO, CApproIPCam);

class ApproMonitorTest : public camkittest::MonitorTestOn<ApproDriverTest> {
 protected:
  camkittest::CFamilyRegistration m_appro{kApproInfoRow, &kApproFactoryRow, {LITE_BRAND_ENEO, LITE_BRAND_APPRO}};
};

TEST_F(ApproMonitorTest, MjpegAndH264ThroughTheMonitor) {
  m_cam.Param("format", "0");
  m_cam.Param("audioenable", "1");
  m_cam.Param("supportmpeg4", "0");
  m_cam.Param("supportavc", "0");
  Repeat(m_cam, "/ipcam/sjpeg.cgi",
         {Part("image/jpeg", std::string(3000, 'j'), 6), Part("audio/basic", std::string(160, 'a'), 6)});
  CIPCamMonitor* monitor = m_harness.Monitor();
  LITE_CONNECT_PARAM mjpeg = Record("GLC-1701/IR", 0);
  ASSERT_TRUE(monitor->CreateIPCam(&mjpeg, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  // The sub-streams come from the main stream, paced on the recorder's clock.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  bool fed = false;
  for (int i = 0; i < 20 && !fed; ++i) {
    m_clock.Advance(1001);
    fed = WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 250);
  }
  EXPECT_TRUE(fed);

  // H.264 on a second channel, its parts in QBox containers.
  m_cam.Param("supportavc", "1");
  m_cam.Param("avccenable", "0");
  const std::string sps("\x67\x42\x00\x1e", 4), idr("\x65\x88\x84", 3), slice("\x41\x9a", 2);
  auto box = [](const std::vector<std::string>& units) {
    std::string payload;
    for (const std::string& u : units) {
      const uint32_t n = static_cast<uint32_t>(u.size());
      payload += std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                             static_cast<char>(n)} +
                 u;
    }
    const uint32_t size = static_cast<uint32_t>(24 + payload.size());
    return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                       static_cast<char>(size)} +
           "qbox" + std::string(4, '\0') + std::string{'\0', 2} + std::string(10, '\0') + payload;
  };
  Repeat(m_cam, "/avc.cgi", {Part("image/h264", box({sps, idr})), Part("image/h264", box({slice}))});
  LITE_CONNECT_PARAM h264 = Record("GLC-1602H", 1);
  ASSERT_TRUE(monitor->CreateIPCam(&h264, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(1));
  EXPECT_TRUE(WaitUntil([] {
    const std::vector<int> types = RecordedTypes(1);
    return types.size() >= 3 && types[0] == kPACKET_TYPE_I;
  }));

  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

}  // namespace
}  // namespace approtest
