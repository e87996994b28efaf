// The Gemtek driver and its receivers: the gpio poller, the multipart JPEG
// sub-stream, the connect's stream address and codec, frame typing, motion
// packets and the sub-stream trailer, and the family through the camera
// monitor with the GStreamer RTSP server (main stream, both sub-stream
// transports, input and supervision).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Gemtek/GemtekFake.h"
#include "IPCamNAS/Gemtek/GemtekIPCam.h"
#include "IPCamNAS/Gemtek/GemtekIPCamInfo.h"
#include "IPCamNAS/Gemtek/GemtekReceivers.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace gemtektest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

int AssertLines() {
  std::ifstream in(QvAssertLogPath());
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find("ASSERT fail") != std::string::npos;
  return n;
}

// The driver as a connect would leave it.
class CGemtekProbe : public CGemtekIPCam {
 public:
  void Ready(eCompressType type, long id = 3) {
    strcpy(m_HostIP, "127.0.0.1");
    m_ModelIndex = 3;
    m_ID = id;
    m_CompressType = type;
    SetChStatus(qvCamConnected);
  }
  void SetModelIndex(int index) { m_ModelIndex = index; }
  BOOL LastMotion() const { return m_bLastMotionStatus; }
};

class GemtekDriverTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model = "FB-100A", LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_GEMTEK, protocol);
    p.Brand = LITE_BRAND_BRICKCOM;
    p.ID = id;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CGemtekFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(GemtekDriverTest, IOPollerReportsEveryAnsweredPollAndBacksOffAfterAFailure) {
  // The recorder's count past the first interval: the first poll comes at once.
  CQvManualClock clock(camkittest::MonotonicForMsCount(5000));
  CQvClockOverride use(&clock);
  m_cam.Page("/cgi-bin/gpio.cgi", "di1.status=1\r\ndo1.status=0\r\n");
  CGemtekIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetBase64Auth(camkittest::Base64("admin:secret").c_str());
  EXPECT_FALSE(io.Create(0, 1));
  ASSERT_TRUE(io.Create(1, 0));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 1; }));
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/gpio.cgi").at(0).target, "/cgi-bin/gpio.cgi?action=get");
  // The same answer is reported again at the next poll.
  clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 2; }));
  // A letter is no state: input off, and an assertion line.
  const int asserts = AssertLines();
  m_cam.Page("/cgi-bin/gpio.cgi", "di1.status=x\r\ndo1.status=1\r\n");
  clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 3; }));
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:1/0", "dio:1/0", "dio:0/1"}));
  EXPECT_EQ(AssertLines(), asserts + 1);
  // A failed poll reports nothing and the next one waits 30 s.
  m_cam.SetFault("/cgi-bin/gpio.cgi", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "", -1, true, 1});
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/gpio.cgi", 4, 10000));
  clock.Advance(2001);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/gpio.cgi"), 4u);
  clock.Advance(28000);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 4; }));
  io.Release();
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/gpio.cgi"), 5u);
}

TEST_F(GemtekDriverTest, MjpegReceiverSkipsOtherPartsAndFeedsEveryThirdPicture) {
  const std::string a = "\xFF\xD8" + std::string(8, 'a'), b = "\xFF\xD8" + std::string(9, 'b'),
                    c = "\xFF\xD8" + std::string(10, 'c');
  m_cam.PushParts({{"text/plain", "hello"}, {"image/jpeg", a}, {"image/jpeg", b}, {"image/jpeg", c}}, 2);
  CGemtekMjpegReceiver r;
  const std::string auth = camkittest::Base64("admin:secret");
  ASSERT_TRUE(r.Connect("127.0.0.1", auth.c_str(), m_cam.Port(), 2073600, CCallbackRecorder::Cif,
                        CCallbackRecorder::Qcif, &m_events));
  EXPECT_FALSE(r.Connect("127.0.0.1", auth.c_str(), m_cam.Port(), 2073600, CCallbackRecorder::Cif,
                         CCallbackRecorder::Qcif, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 12; }));
  r.Disconnect();
  std::vector<std::string> cif, qcif;
  for (const std::string& e : m_events.Events()) (e.rfind("cif:", 0) == 0 ? cif : qcif).push_back(e);
  // Pictures 1, 4, 7 ... (always the 10-byte one) reach the every-third sink.
  ASSERT_GE(cif.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(cif.begin(), cif.begin() + 4),
            (std::vector<std::string>{"cif:10", "cif:11", "cif:12", "cif:10"}));
  EXPECT_EQ(qcif.size(), (cif.size() + 2) / 3);
  for (const std::string& q : qcif) EXPECT_EQ(q, "qcif:10");
  const FakeRequest request = m_cam.LogOf("/channel2").at(0);
  EXPECT_EQ(request.raw.substr(0, request.raw.find("\r\n")), "GET /channel2 HTTP/1.0");
  EXPECT_EQ(request.Header("Authorization"), "Basic " + auth);

  // Texts that do not end within their fields are refused.
  const std::string longHost(140, '1');
  EXPECT_FALSE(r.Connect(longHost.c_str(), "", m_cam.Port(), 2073600, CCallbackRecorder::Cif, nullptr, &m_events));
}

TEST_F(GemtekDriverTest, ConnectPicksTheStreamAddressAndCodec) {
  camkittest::CRtspRecorder rtsp(0);  // closes each connection: the start fails
  m_cam.Page("/cgi-bin/rtsp.cgi", "rtsp.port=" + std::to_string(rtsp.Port()) + "\r\n");
  m_cam.Param("video.format.codecType", "MJPEG");
  m_cam.Param("audio.format.codecType", "AMR");
  struct Case {
    const char* model;
    LITE_PROTOCOL protocol;
    bool toRecorder;  // the recorder got the DESCRIBE
    bool tunnelled;   // a tunnel request went to the web port
  } cases[] = {{"FB-100A", LITE_PROTOCOL_TCP, true, false},
               {"WFB-100A", LITE_PROTOCOL_UDP, true, false},
               {"FB-100A", LITE_PROTOCOL_HTTP, false, true},
               // No tunnel on this model: no address at all.
               {"WFB-100A", LITE_PROTOCOL_HTTP, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.protocol));
    const size_t lines = rtsp.Lines().size();
    m_cam.ClearLog();
    CGemtekProbe cam;
    LITE_CONNECT_PARAM p = Record(c.model, c.protocol);
    EXPECT_FALSE(cam.OnConnect(&p));
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_EQ(m_cam.LogOf("/cgi-bin/channels.cgi").at(0).query, "action=getChannel&index=1");
    if (c.toRecorder) {
      ASSERT_EQ(rtsp.Lines().size(), lines + 1);
      EXPECT_EQ(rtsp.Lines().back(), "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/channel1 RTSP/1.0");
    } else {
      EXPECT_EQ(rtsp.Lines().size(), lines);
    }
    bool tunnel = false;
    for (const FakeRequest& r : m_cam.Log()) tunnel = tunnel || r.target == "/stream/bidirect/channel1";
    EXPECT_EQ(tunnel, c.tunnelled);
    // The channel page typed the stream before the start failed.
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(cam.GetAudioPacketType(&type));
    EXPECT_EQ(type, kPACKET_TYPE_GAMR_12200);
    EXPECT_TRUE(cam.GetVideoPacketType(&type, 0ul));
    EXPECT_EQ(type, kPACKET_TYPE_I);
  }

  // Unknown texts: an assertion line each, MPEG-4 without audio.
  m_cam.Param("video.format.codecType", "XVID");
  m_cam.Param("audio.format.codecType", "AAC");
  CGemtekProbe cam;
  LITE_CONNECT_PARAM p = Record();
  const int asserts = AssertLines();
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(AssertLines(), asserts + 2);
  EXPECT_EQ(cam.GetCompressType(), COMPRESS_MPEG4);
  PacketType type = kPACKET_TYPE_I;
  EXPECT_FALSE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);

  // An unreadable channel page asks nothing more.
  m_cam.ClearLog();
  m_cam.SetFault("/cgi-bin/channels.cgi", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 401 Unauthorized"});
  CGemtekProbe refused;
  EXPECT_FALSE(refused.OnConnect(&p));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/rtsp.cgi"), 0u);
  EXPECT_EQ(refused.GetChStatus(), qvCamDisconnect);
  // Unknown model: nothing asked.
  LITE_CONNECT_PARAM other = Record("FB-100");
  CGemtekProbe unknown;
  EXPECT_FALSE(unknown.OnConnect(&other));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/channels.cgi"), 1u);
  // Connecting already: TRUE without a request.
  CGemtekProbe busy;
  busy.Ready(COMPRESS_H264);
  EXPECT_TRUE(busy.OnConnect(&p));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/channels.cgi"), 1u);
}

TEST_F(GemtekDriverTest, TypingStaticsPtzAndOutputs) {
  EXPECT_EQ(CGemtekIPCam::GetBrandCount(), 2);
  EXPECT_EQ(CGemtekIPCam::GetBrand(1), LITE_BRAND_NETWORKCAMERA);
  const int asserts = AssertLines();
  EXPECT_EQ(CGemtekIPCam::GetBrand(2), LITE_BRAND_NONE);
  EXPECT_EQ(AssertLines(), asserts + 1);
  EXPECT_EQ(CGemtekIPCam::GetModelCount(), 23);
  EXPECT_STREQ(CGemtekIPCam::GetModelName(22), "B0100");
  EXPECT_EQ(CGemtekIPCam::GetModelName(23), nullptr);
  EXPECT_EQ(CGemtekIPCam::GetModelBrand(14), LITE_BRAND_FORENIX);
  EXPECT_EQ(CGemtekIPCam::GetModelIndex("FB-100A"), 3);
  EXPECT_EQ(CGemtekIPCam::GetModelIndex("FB-100"), -1);

  CGemtekProbe cam;
  cam.Ready(COMPRESS_H264);
  // H.264 is judged on its first 512 bytes.
  std::vector<BYTE> late(700, 0x11);
  const BYTE idr[] = {0, 0, 0, 1, 0x65, 0x88};
  std::copy(idr, idr + 6, late.begin() + 600);
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(cam.GetVideoPacketType(&type, late.data(), static_cast<int>(late.size())));
  EXPECT_EQ(type, kPACKET_TYPE_P);  // no start code seen
  std::copy(idr, idr + 6, late.begin() + 100);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, late.data(), static_cast<int>(late.size())));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0ul));  // only MJPEG is typed by its first bytes
  CGemtekProbe mpeg4;
  mpeg4.Ready(COMPRESS_MPEG4);
  const BYTE vopI[] = {0, 0, 1, 0xB6, 0x12, 0x35}, vopP[] = {0, 0, 1, 0xB6, 0x52, 0x35};
  ASSERT_TRUE(mpeg4.GetVideoPacketType(&type, vopI, 6));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  ASSERT_TRUE(mpeg4.GetVideoPacketType(&type, vopP, 6));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  // A model index outside the table types nothing.
  mpeg4.SetModelIndex(23);
  type = kPACKET_TYPE_I;
  EXPECT_FALSE(mpeg4.GetVideoPacketType(&type, vopI, 6));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);

  // PTZ, presets and outputs never reach the camera.
  cam.PanLeft();
  cam.Move(10, -10);
  cam.TiltPanStop();
  cam.ZoomTele();
  cam.SetPreset(1, "Door");
  cam.GoToPreset(1);
  cam.SetDOLevel(0, true);
  EXPECT_EQ(cam.GetDOStatus(), 0u);
  EXPECT_EQ(cam.GetPTZCapabilty(), 0u);
  int max = -1;
  BOOL byIndex = TRUE;
  cam.GetPresetParam(max, byIndex);
  EXPECT_EQ(max, 0);
  EXPECT_FALSE(byIndex);
  EXPECT_STREQ(cam.GetPresetName(1), "");
  EXPECT_TRUE(cam.SyncPresetPoint());
  EXPECT_FALSE(CGemtekProbe().SyncPresetPoint());
  EXPECT_TRUE(m_cam.Log().empty());
}

const ManufactorModuleItem kGemtekFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_GEMTEK, CGemtekIPCam);

class GemtekMonitorTest : public camkittest::MonitorTestOn<GemtekDriverTest> {
 protected:
  camkittest::CFamilyRegistration m_gemtek{kGemtekInfoRow, &kGemtekFactoryRow, {LITE_BRAND_BRICKCOM}};
};

TEST_F(GemtekMonitorTest, MotionPacketsAndTheSubStreamTrailer) {
  CIPCamMonitor* monitor = m_harness.Monitor();
  CGemtekProbe cam;
  cam.Ready(COMPRESS_MPEG4, 3);
  std::vector<BYTE> packet(20, 0);
  packet[4] = 0x12;
  packet[5] = 0x35;
  packet[11] = 0x01;
  packet[14] = 0x01;
  CGemtekIPCam::GemTekRTSPCallback(packet.data(), 20, FALSE, 0, &cam);
  EXPECT_TRUE(monitor->GetMotionValue(3));
  // The same packet again raises nothing more.
  monitor->SetMotionValue(3, FALSE);
  CGemtekIPCam::GemTekRTSPCallback(packet.data(), 20, FALSE, 0, &cam);
  EXPECT_FALSE(monitor->GetMotionValue(3));
  EXPECT_TRUE(cam.LastMotion());
  // Byte 11 zero: cleared at once; windows without the flag are no motion.
  monitor->SetMotionValue(3, TRUE);
  packet[11] = 0;
  CGemtekIPCam::GemTekRTSPCallback(packet.data(), 20, FALSE, 0, &cam);
  EXPECT_FALSE(monitor->GetMotionValue(3));
  EXPECT_FALSE(cam.LastMotion());
  // A short packet lacks the flags: no motion, and nothing read past it.
  packet[11] = 1;
  CGemtekIPCam::GemTekRTSPCallback(packet.data(), 12, FALSE, 0, &cam);
  EXPECT_FALSE(cam.LastMotion());
  // A 100-byte buffer is a frame whatever its bytes 4 and 5: an I VOP here.
  std::vector<BYTE> frame(100, 0x11);
  const BYTE vop[] = {0, 0, 1, 0xB6, 0x12, 0x35};
  std::copy(vop, vop + 6, frame.begin());
  frame[11] = 1;
  CGemtekIPCam::GemTekRTSPCallback(frame.data(), 100, FALSE, 0, &cam);
  EXPECT_FALSE(cam.LastMotion());
  EXPECT_EQ(RecordedTypes(3), (std::vector<int>{kPACKET_TYPE_I}));

  // Sub-stream frames: a 44- or 46-byte user-data trailer is cut; frames
  // 1, 4, 7 also reach QCIF.
  std::vector<BYTE> plain(100, 0x22);
  std::vector<BYTE> trailer44(plain);
  trailer44.insert(trailer44.end(), {0, 0, 1, 0xB2});
  trailer44.resize(144, 0x33);
  std::vector<BYTE> trailer46(plain);
  trailer46.insert(trailer46.end(), {0, 0, 1, 0xB2});
  trailer46.resize(146, 0x33);
  std::vector<BYTE> tiny(40, 0x44);
  CLivePacketPool* cifPool = g_pQvspServer->GetLiveSource(kLiveSourceCIF);
  CLivePacketPool* qcifPool = g_pQvspServer->GetLiveSource(kLiveSourceQCIF);
  std::vector<DWORD> lengths, qcifCounts;
  for (int i = 0; i < 8; ++i) {
    std::vector<BYTE>& f = i == 7 ? tiny : i % 3 == 0 ? trailer44 : i % 3 == 1 ? trailer46 : plain;
    CGemtekIPCam::DualStreamDataCallback(f.data(), static_cast<int>(f.size()), FALSE, 0, &cam);
    lengths.push_back(cifPool->GetPackets(3).back().GetBufferLen());
    qcifCounts.push_back(qcifPool->PutCount(3));
  }
  for (size_t i = 1; i < 7; ++i) EXPECT_EQ(lengths[i], lengths[0]) << i;
  EXPECT_EQ(lengths[7] + 60, lengths[0]);  // a 40-byte frame is passed whole
  EXPECT_EQ(qcifCounts, (std::vector<DWORD>{1, 1, 1, 2, 2, 2, 3, 3}));
}

TEST_F(GemtekMonitorTest, StreamsOverRtspWithBothSubStreamTransportsInputAndReconnects) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/h264,/jpeg", "admin", "secret",
                            {"--alias", "channel1=/h264", "--alias", "channel2=/jpeg"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Page("/cgi-bin/rtsp.cgi", "rtsp.port=" + std::to_string(server.Port()) + "\r\n");
  m_cam.Page("/cgi-bin/gpio.cgi", "di1.status=1\r\ndo1.status=0\r\n");
  LITE_CONNECT_PARAM p = Record("FB-100A", LITE_PROTOCOL_TCP, 0);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 20000));
  EXPECT_TRUE(camkittest::SeesKeyPicture(0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 15000));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  // The poller's turns come on the recorder's clock.
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return monitor->GetDIStatus(0) == 1;
      },
      15000));

  // The sub-stream over RTSP: one camera stream serves both kinds.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(
      WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 20000));
  const std::vector<std::string> posts = m_cam.Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].substr(0, 60), "action=update&index=2&video.format.codecType=MJPEG&video.for");
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));

  // Over HTTP when the camera says so.
  m_cam.Page("/cgi-bin/channels.cgi?action=get", "CH2.transportType=2\r\n");
  m_cam.PushParts({{"image/jpeg", "\xFF\xD8" + std::string(300, 'j')}}, 20);
  const size_t cif = LivePackets(kLiveSourceCIF, 0);
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(m_cam.WaitCount("/channel2", 1, 10000));
  EXPECT_TRUE(WaitUntil([&] { return LivePackets(kLiveSourceCIF, 0) > cif; }, 15000));
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Destroyed: the poller and both clients are gone.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  m_clock.Advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

}  // namespace
}  // namespace gemtektest
