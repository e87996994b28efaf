// The IQeye JPEG receiver, I/O poller and driver against the fake camera
// (and, for the RTSP streams, the GStreamer RTSP server), and the family
// through the camera monitor as the daemon runs it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/IQeye/IQeyeFake.h"
#include "IPCamNAS/IQeye/IQeyeIPCam.h"
#include "IPCamNAS/IQeye/IQeyeIPCamInfo.h"
#include "IPCamNAS/IQeye/IQeyeReceivers.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace iqeyetest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Drives the IQeye JPEG receiver, I/O poller and driver against an in-process fake camera, first
// on their own and then through the camera monitor. A test loads the camera with OID values and
// picture parts, lets the code under test run, and compares two records: the event texts that the
// callbacks leave in the recorder and the requests that the camera logged. The monitor fixture is
// layered on the worker fixture and uses the same camera. Where intervals matter a manual clock is
// advanced, while real sleeps give threads time to act or to prove that they stay silent.
class IQeyeWorkerTest : public ::testing::Test {
 protected:
  // The constructor body runs after the members are built and the destructor body before they are
  // destroyed, so the static pointer is set just while m_events is alive. Motion callbacks are
  // registered with the number 7 instead of a recorder pointer, unlike the data and I/O callbacks.
  IQeyeWorkerTest() { CCallbackRecorder::s_current = &m_events; }
  ~IQeyeWorkerTest() override { CCallbackRecorder::s_current = nullptr; }
  // Returns the matching events in recorded order with the prefix cut off, so "frame:p1" comes
  // back as "p1". rfind with position 0 tests the start of the text alone, which keeps a prefix
  // found further inside from matching.
  std::vector<std::string> Events(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : m_events.Events()) {
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    }
    return out;
  }
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_IQEYE, protocol);
    p.Brand = LITE_BRAND_IQEYE;
    p.ID = id;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CIQeyeFakeCamera m_cam;
  CCallbackRecorder m_events;
};

// Delays add up: p1 is sent at about 0 ms, p2 at 50, p3 at 150, and the text part and p4 at 750.
// p3 carries no trigger but comes 100 ms after p2, so motion stays on. By 750 ms the gap is 700
// ms, and motion goes off ahead of p4. Two triggers in a row raise a single "motion:1", and the
// text/plain part yields no frame.
TEST_F(IQeyeWorkerTest, ReceiverDeliversPicturesAndTriggers) {
  // Motion on with the first trigger; off only with a part more than
  // 500 ms after the last motion part.
  m_cam.Push({{0, CIQeyeFakeCamera::Part("p1", "motion")},
              {50, CIQeyeFakeCamera::Part("p2", "motion 2")},
              {100, CIQeyeFakeCamera::Part("p3")},
              {600, CIQeyeFakeCamera::Part("skip", "", "auto", "text/plain")},
              {0, CIQeyeFakeCamera::Part("p4", "none")}});
  CIQeyeMjpgReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events,
                        CCallbackRecorder::Motion, 7));
  // The fourth frame is the last event expected, so waiting for it covers the motion changes too.
  // The receiver is disconnected before the lists are compared.
  ASSERT_TRUE(WaitUntil([&] { return Events("frame:").size() >= 4; }));
  r.Disconnect();
  EXPECT_EQ(Events("frame:"), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(m_events.Events(),
            (std::vector<std::string>{"motion:1", "frame:p1", "frame:p2", "frame:p3", "motion:0", "frame:p4"}));
  EXPECT_EQ(m_cam.LogOf("/now.jpg").at(0).raw,
            "GET /now.jpg?snap=spush&pragma=trigger HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");

  // Without credentials no Authorization line; without a motion callback
  // the triggers are not read.
  m_events.Clear();
  // The pushed script stays installed and plays again for the next connection. The log is emptied
  // so that at(0) is the new request and not the one with the Authorization line.
  m_cam.ClearLog();
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events, nullptr, 7));
  ASSERT_TRUE(WaitUntil([&] { return Events("frame:").size() >= 4; }));
  r.Disconnect();
  EXPECT_TRUE(Events("motion:").empty());
  EXPECT_EQ(m_cam.LogOf("/now.jpg").at(0).raw, "GET /now.jpg?snap=spush&pragma=trigger HTTP/1.0\r\n\r\n");

  // A part without a length ends the stream.
  m_events.Clear();
  // The empty length argument leaves out the Content-Length line of the first part. The second
  // part is well formed, so getting no frame at all shows that reading stopped instead of skipping
  // one bad part.
  m_cam.Push({{0, CIQeyeFakeCamera::Part("a", "", "")}, {0, CIQeyeFakeCamera::Part("b")}});
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events, nullptr, 7));
  // There is no event to wait for when nothing should arrive, so the test allows a fixed time in
  // which a wrong frame could show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  r.Disconnect();
  EXPECT_TRUE(Events("frame:").empty());
  const std::string host(128, 'h');
  EXPECT_FALSE(r.Connect(0, host.c_str(), "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events, nullptr, 7));
}

TEST_F(IQeyeWorkerTest, PollerReportsBothMasksAndBacksOff) {
  // The manual clock starts from the real monotonic time. Both it and the override are declared
  // before the poller, so they outlive it when the locals are destroyed in reverse order.
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride useClock(&clock);
  GetMsCount();  // the recorder's tick starts before the workers run
  m_cam.Set("1.3.15", "CLOSED");
  m_cam.Set("1.3.5.1", "OPEN");
  CIQeyeIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetBase64Auth("YWRtaW46c2VjcmV0");
  EXPECT_FALSE(io.Create(0, 1));
  ASSERT_TRUE(io.Create(1, 1));
  clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:1/0"); }));
  EXPECT_EQ(m_cam.LogOf("/get.oid").at(0).target, "/get.oid?1.3.15");
  EXPECT_EQ(m_cam.LogOf("/get.oid").at(1).target, "/get.oid?1.3.5.1");
  EXPECT_EQ(m_cam.LogOf("/get.oid").at(0).Header("Authorization"), "Basic YWRtaW46c2VjcmV0");

  // The mixed-case word must still read as closed. Just the output changes its meaning here, so
  // the report goes from 1/0 to 1/1.
  m_cam.Set("1.3.15", "Closed");
  m_cam.Set("1.3.5.1", "CLOSED");
  clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:1/1"); }));

  // A failing camera is asked again only after 30 s.
  camkittest::FakeFault refuse;
  refuse.refuse = true;
  m_cam.SetFault("/get.oid", refuse);
  // With the log emptied, the count covers requests made under the fault. It stays at 1, which
  // shows two things: the next interval passes without a new attempt, and the output is not asked
  // for once the input request has failed.
  m_cam.ClearLog();
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/get.oid", 1, 5000));
  clock.Advance(2001);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(m_cam.CountOf("/get.oid"), 1u);
  m_cam.ClearFault("/get.oid");
  m_cam.Set("1.3.15", "OPEN");
  // Together with the 2001 ms already advanced since the failed request this makes 30001 ms, just
  // past the 30 s wait.
  clock.Advance(28000);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:0/1"); }));
  io.Release();

  // Addresses up to 127 characters are kept.
  io.SetAddress(std::string(127, 'a').c_str());
  io.SetAddress(std::string(128, 'a').c_str());
}

// The driver with its stream state set as a connect would leave it.
class CIQeyeProbe : public CIQeyeIPCam {
 public:
  // Packet typing depends on the model index and the compression type, so setting both directly
  // lets it be tested with no connection. Index 28 is the IQD31S, and 35 is one past the last
  // model.
  void Streaming(int model, eCompressType type) {
    m_ModelIndex = model;
    m_CompressType = type;
  }
};

// Builds an H.264 SEI unit around the text: six leading bytes, then filler up to offset 25, where
// the text begins. Text placed at another offset would no longer match this layout.
std::vector<BYTE> Sei(const std::string& text) {
  std::vector<BYTE> nal = {0x00, 0x00, 0x00, 0x01, 0x06, 0x05};
  nal.resize(25, 0x20);
  nal.insert(nal.end(), text.begin(), text.end());
  return nal;
}

TEST_F(IQeyeWorkerTest, SeiMotionIsReadOnceASecond) {
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride useClock(&clock);
  GetMsCount();  // the recorder's tick starts before the workers run
  CIQeyeProbe cam;
  cam.Streaming(28, COMPRESS_H264);
  cam.RegisterMDStatusCallBack(CCallbackRecorder::Motion, 7);
  // From here the calls fall at 1001, 1501, 2201 and 3401 ms. The second is 500 ms after the first
  // and is passed over; the third is 1200 ms after the last examined one and counts again. Two
  // quiet units are examined, yet a single "motion:0" is reported.
  clock.Advance(1001);
  PacketType type = kPACKET_TYPE_NONE;
  const std::vector<BYTE> motion = Sei("Pragma: trigger=motion\r\n");
  const std::vector<BYTE> quiet = Sei("Pragma: trigger=none\r\n");
  cam.GetVideoPacketType(&type, motion.data(), static_cast<int>(motion.size()));
  clock.Advance(500);  // not examined: within the second
  cam.GetVideoPacketType(&type, quiet.data(), static_cast<int>(quiet.size()));
  clock.Advance(700);
  cam.GetVideoPacketType(&type, quiet.data(), static_cast<int>(quiet.size()));
  clock.Advance(1200);
  cam.GetVideoPacketType(&type, quiet.data(), static_cast<int>(quiet.size()));
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));

  // Typing: SEI alone is no picture; an IDR is I; MJPEG is always I.
  EXPECT_FALSE(cam.GetVideoPacketType(&type, quiet.data(), static_cast<int>(quiet.size())));
  // The low five bits of 0x65 give NAL type 5, an IDR slice.
  const std::vector<BYTE> idr = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84, 0x00};
  EXPECT_TRUE(cam.GetVideoPacketType(&type, idr.data(), static_cast<int>(idr.size())));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  // The two overloads are tied to the codec: this one, without a buffer, answers for MJPEG, and
  // the buffer one for H.264. Using the wrong one returns false, as does a model index outside the
  // table even when the codec fits.
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0x12345678));
  cam.Streaming(28, COMPRESS_MJPEG);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, 0x12345678));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, idr.data(), static_cast<int>(idr.size())));
  EXPECT_FALSE(cam.GetAudioPacketType(&type));
  cam.Streaming(35, COMPRESS_MJPEG);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0x12345678));
}

TEST_F(IQeyeWorkerTest, OldSeriesStreamsJpegAndSwitchesTheRelay) {
  m_cam.Push({{0, CIQeyeFakeCamera::Part("pic")}}, true);
  m_cam.Set("1.3.15", "OPEN");
  m_cam.Set("1.3.5.1", "OPEN");
  CIQeyeIPCam cam;
  // The IQA25S asks for its stream switch; a failed query streams MJPEG.
  camkittest::FakeFault refuse;
  // The fault stays on for the rest of the test. It forces the MJPEG fallback, keeps polls from
  // reporting a relay state over the one set below, and later makes the newer-series camera's
  // settings unreadable.
  refuse.refuse = true;
  m_cam.SetFault("/get.oid", refuse);
  LITE_CONNECT_PARAM p = Record("IQA25S");
  LITE_CONNECT_PARAM partial = Record("IQA2");  // whole names only
  EXPECT_FALSE(cam.OnConnect(&partial));
  ASSERT_TRUE(cam.OnConnect(&p));
  EXPECT_EQ(m_cam.LogOf("/get.oid").at(0).target, "/get.oid?1.17.7.1&1.17.3.1&1.17.1.1");
  ASSERT_TRUE(m_cam.WaitCount("/now.jpg", 1, 5000));
  const size_t asked = m_cam.CountOf("/now.jpg");
  EXPECT_TRUE(cam.OnConnect(&p));  // connecting: nothing asked
  EXPECT_EQ(m_cam.CountOf("/now.jpg"), asked);
  EXPECT_EQ(cam.GetDINum(), 1);
  EXPECT_EQ(cam.GetPTZCapabilty(), 0u);

  // True is sent as CLOSE and false as OPEN. Five calls are made, four of them while connected,
  // and two requests result: the repeated level and the second output send nothing.
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(1, true);  // one output only
  cam.SetDOLevel(0, false);
  EXPECT_EQ(m_cam.SetTargets(),
            (std::vector<std::string>{"/set.oid?OidTR1.3.5.1=CLOSE", "/set.oid?OidTR1.3.5.1=OPEN"}));
  EXPECT_TRUE(cam.OnDisconnect());
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  cam.SetDOLevel(0, true);  // disconnected: nothing
  EXPECT_EQ(m_cam.SetTargets().size(), 2u);

  // A newer-series camera whose settings cannot be read does not connect.
  CIQeyeIPCam newer;
  LITE_CONNECT_PARAM q = Record("IQD30S");
  EXPECT_FALSE(newer.OnConnect(&q));
  EXPECT_EQ(newer.GetChStatus(), qvCamDisconnect);

  EXPECT_EQ(CIQeyeIPCam::GetBrand(0), LITE_BRAND_IQEYE);
  EXPECT_EQ(CIQeyeIPCam::GetBrand(1), LITE_BRAND_NONE);
  EXPECT_EQ(CIQeyeIPCam::GetModelCount(), 35);
  EXPECT_EQ(CIQeyeIPCam::GetModelIndex("IQD31S"), 28);
  EXPECT_EQ(CIQeyeIPCam::GetModelIndex("IQD31"), -1);
  EXPECT_EQ(CIQeyeIPCam::GetModelName(35), nullptr);
}

const ManufactorModuleItem kIQeyeFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_IQEYE, CIQeyeIPCam);

class IQeyeMonitorTest : public camkittest::MonitorTestOn<IQeyeWorkerTest> {
 protected:
  // The record's ID has to equal ch, since the barrier waits on that channel. A failed ASSERT
  // leaves this helper but not the calling test.
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  // The family is not among the shipped ones, so the monitor can create this driver just while the
  // registration exists. The factory row ties the manufacturer to the driver class.
  camkittest::CFamilyRegistration m_iqeye{kIQeyeInfoRow, &kIQeyeFactoryRow, {LITE_BRAND_IQEYE}};
};

TEST_F(IQeyeMonitorTest, JpegFramesMotionInputsAndOutputs) {
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 5));
  // A real JPEG is sent again every 30 ms with the motion trigger, so the motion value has no 500
  // ms gap in which to fall back.
  m_cam.Push({{30, CIQeyeFakeCamera::Part(jpeg, "motion")}}, true);
  m_cam.Set("1.3.15", "OPEN");
  m_cam.Set("1.3.5.1", "OPEN");
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record("IQeye301"));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(RecordedTypes(0)[0], kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([] { return camkittest::g_recordCalls[0].load() >= 2; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  // Inputs come on the poll interval. Where the tick count stands decides
  // whether a first poll came at the start: it is over before the input
  // closes, so only the interval's poll reports it; and that poll is over
  // before the output is set, as its report rewrites the driver's output bits.
  const auto requests = [&] { return m_cam.Log().size(); };
  camkittest::SettledCount(requests);
  EXPECT_EQ(monitor->GetDIStatus(0), 0u);
  m_cam.Set("1.3.15", "CLOSED");
  m_clock.Advance(2001);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }));
  camkittest::SettledCount(requests);

  monitor->SetDOLevel(0, 0, true);
  monitor->SetDOLevel(0, 0, true);
  EXPECT_EQ(m_cam.SetTargets(), std::vector<std::string>{"/set.oid?OidTR1.3.5.1=CLOSE"});

  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Once the count has settled, 40 s on the clock exceeds both the two-second poll and the 30 s
  // wait after a failure. A worker that survived the destroy would therefore send a request and
  // change the count.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  m_clock.Advance(40000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

TEST_F(IQeyeMonitorTest, RtspOverUdpAndTheTunnel) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret",
                            {"--alias", "now.mp4=/h264", "--alias", "rtsp/now.mp4=/h264"});
  ASSERT_TRUE(server.WaitReady());
  CIQeyeFakeCamera tunnelCam;
  CIQeyeFakeCamera* cams[] = {&m_cam, &tunnelCam};
  // The recorder sits in front of the server and notes the request lines. Its port is the one the
  // cameras announce, while tunnels are relayed straight to the server, so the UDP channel is the
  // one seen here.
  camkittest::CRtspRecorder rtsp(server.Port());
  for (CIQeyeFakeCamera* cam : cams) {
    cam->Set("1.2.2", "1");
    cam->Set("1.17.2.6", "mode3");
    cam->Set("1.17.2.2", "6000");
    cam->Set("1.17.3.1", std::to_string(rtsp.Port()));
    // Both cameras get identical settings and can relay tunnels. That m_cam sees no tunnel request
    // is then the driver's choice by protocol and not a limit of the camera.
    cam->RelayTunnels(server.Port());
  }
  // Over UDP with nothing stored: the low stream on the camera's RTSP port.
  LITE_CONNECT_PARAM udp = Record("IQD31S", LITE_PROTOCOL_UDP, 0);
  Create(0, udp);
  // Over HTTP with H.264 stored at the high resolution: the tunnel.
  LITE_CONNECT_PARAM http = camkittest::LoopbackCamera("IQD31S", tunnelCam.Port(), LITE_MANUFACTORER_IQEYE);
  http.Brand = LITE_BRAND_IQEYE;
  http.ID = 1;
  CAMERA_VIDEO_PARAM stored;
  stored.VideoFormatValue = COMPRESS_H264;
  stored.ResolutionValue = "1";
  CAMERA_PARAM_INI flags{TRUE, TRUE, FALSE, FALSE, FALSE};
  // The format must be stored before the channel is created: an HTTP record with nothing stored is
  // read as MJPEG and would use /now.jpg.
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&http, &stored, &flags));
  Create(1, http);
  for (long ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_TRUE(camkittest::WithFailedConnectsRetried(m_harness.Monitor(), m_clock, ch,
                                                      [ch] { return RecordedTypes(ch).size() >= 3; }));
    EXPECT_TRUE(camkittest::BecomesConnected(m_harness.Monitor(), ch));
    EXPECT_EQ(cams[ch]->CountOf("/now.jpg"), 0u);
  }
  ASSERT_FALSE(rtsp.Lines().empty());
  EXPECT_EQ(rtsp.Lines()[0], "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/now.mp4?res=low RTSP/1.0");
  EXPECT_EQ(m_cam.CountOf("/rtsp/now.mp4"), 0u);
  EXPECT_GE(tunnelCam.CountOf("/rtsp/now.mp4"), 1u);
  EXPECT_TRUE(m_harness.Monitor()->Driver(0)->m_bH264IFrameNoHeader);
  EXPECT_FALSE(m_harness.Monitor()->Driver(1)->m_bH264IFrameNoHeader);
  // The channels are destroyed here because the server, the recorder and the second camera are
  // locals and go away before the fixture's monitor does.
  for (long ch = 0; ch < 2; ++ch) ASSERT_TRUE(m_harness.Monitor()->DestroyIPCam(ch, TRUE));
}

TEST_F(IQeyeMonitorTest, SupervisionReconnectsWhenTheRtspServerComesBack) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "now.mp4=/h264"});
  ASSERT_TRUE(server.WaitReady());
  camkittest::CRtspRecorder rtsp(server.Port());
  m_cam.Set("1.2.2", "1");
  m_cam.Set("1.17.2.6", "mode3");
  m_cam.Set("1.17.2.2", "6000");
  m_cam.Set("1.17.3.1", std::to_string(rtsp.Port()));
  Create(0, Record("IQD31S", LITE_PROTOCOL_UDP, 0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  ASSERT_TRUE(camkittest::BecomesConnected(m_harness.Monitor(), 0));

  // The count is taken before the restart, so a PLAY from the first connection cannot pass for the
  // reconnect.
  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  const std::vector<std::string> lines = rtsp.Lines();
  // With a single line, front and back would be the same element and the comparison below would
  // prove nothing.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), lines.front());  // the same low stream asked again
  EXPECT_EQ(m_cam.CountOf("/now.jpg"), 0u);
  ASSERT_TRUE(m_harness.Monitor()->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace iqeyetest
