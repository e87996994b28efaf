// The Qmik receivers, pollers, PTZ and driver against the fake camera.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Qmik/QmikFake.h"
#include "IPCamNAS/Qmik/QmikIOHandler.h"
#include "IPCamNAS/Qmik/QmikIPCam.h"
#include "IPCamNAS/Qmik/QmikMDReceiver.h"
#include "IPCamNAS/Qmik/QmikMpeg4Receiver.h"
#include "IPCamNAS/Qmik/QmikSubStreamReceiver.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace qmiktest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

class QmikTest : public ::testing::Test {
 protected:
  std::vector<std::string> Of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : m_events.Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }
  // The I/O poller at the fake camera, reporting to m_events.
  void Aim(CQmikIOHandler& io) {
    io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
  }
  LITE_CONNECT_PARAM Record(const char* model, int port) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_QMIK);
    p.Brand = LITE_BRAND_QMIK;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CQmikFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(QmikTest, HttpStreamDeliversPartsAndAudioAndGrowsForLargeOnes) {
  const std::string big(3000000, 'v');
  m_cam.PushParts("/video.mp4",
                  {{"video/mpeg", "frame-1"},
                   {"text/plain", "skip"},
                   {"audio/basic", "pcm"},
                   {"video/mpeg", big},
                   {"video/mpeg", "frame-3"}},
                  5, false);
  CQmikMpeg4Receiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", 80, 1, 1048576, COMPRESS_MPEG4, m_cam.Port(), 1,
                        CCallbackRecorder::Data, &m_events, nullptr, nullptr, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 3; }, 10000));
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", "", 80, 1, 1024, COMPRESS_MPEG4, m_cam.Port(), 1, CCallbackRecorder::Data,
                         &m_events, nullptr, nullptr, nullptr));
  r.Disconnect();
  const std::vector<std::string> frames = Of("frame:");
  EXPECT_EQ(frames[0], "frame-1");
  EXPECT_EQ(frames[1].size(), big.size());
  EXPECT_EQ(frames[2], "frame-3");
  EXPECT_EQ(Of("audio:"), (std::vector<std::string>{"pcm"}));
  EXPECT_EQ(m_cam.LogOf("/video.mp4").at(0).raw,
            "GET /video.mp4 HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");
}

TEST_F(QmikTest, SubStreamSinksOnlyGetOnePartPerTwoHundredAndThousandMs) {
  m_cam.PushParts("/video.mjpg", {{"image/jpeg", "jpeg"}, {"audio/basic", "pcm"}}, 20, true);
  CQmikMpeg4Receiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", 80, 1, 1024, COMPRESS_MJPEG, 1, m_cam.Port(), nullptr, nullptr,
                        CCallbackRecorder::Cif, CCallbackRecorder::Qcif, &m_events));
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  r.Disconnect();
  const size_t cif = Of("cif:").size(), qcif = Of("qcif:").size();
  EXPECT_GE(cif, 8u);
  EXPECT_LE(cif, 11u);
  EXPECT_GE(qcif, 1u);
  EXPECT_LE(qcif, 2u);
  EXPECT_TRUE(Of("frame:").empty());
}

TEST_F(QmikTest, SnapshotsAtSevenAndTwoPerSecondFromTheLastStartMarker) {
  const std::string jpeg = std::string("\xFF\xD8thumb\xFF\xD8main\xFF\xD9", 15);
  m_cam.Answer("/jpg/image.jpg", camkittest::HttpAnswer(200, "OK", jpeg + "tail"));
  CQmikSubStreamReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 65536, 7, 2, CCallbackRecorder::Cif,
                        CCallbackRecorder::Qcif, &m_events));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  r.Disconnect();
  const size_t cif = Of("cif:").size(), qcif = Of("qcif:").size();
  EXPECT_GE(cif, 5u);
  EXPECT_LE(cif, 8u);
  EXPECT_GE(qcif, 2u);
  EXPECT_LE(qcif, 3u);
  EXPECT_EQ(Of("cif:").at(0), "8");  // FF D8 "main" FF D9
}

TEST_F(QmikTest, IOPollerReportsInputsAndOutputsTogether) {
  m_cam.Answer("/cgi-bin/admin/input", camkittest::HttpAnswer(200, "OK", "input1:1\r\ninput2: 1\r\n"));
  m_cam.Answer("/cgi-bin/admin/output", camkittest::HttpAnswer(200, "OK", "output1:0\r\n"));
  CQmikIOHandler io;
  Aim(io);
  EXPECT_FALSE(io.Create(0, 1));
  ASSERT_TRUE(io.Create(2, 1));
  ASSERT_TRUE(WaitUntil([&] { return !m_events.Events().empty(); }));
  io.Release();
  // A blank after the colon does not read: input 2 is off.
  EXPECT_EQ(m_events.Events().at(0), "dio:1/0");
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/input").at(0).query, "check=1,2,");
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/output").at(0).query, "check=1,");
}

TEST_F(QmikTest, IOPollerSetsABitOnlyForTheValueOne) {
  // Inputs 1-4 answer 2, 1, 0 and nothing; outputs 1-2 answer 1 and 2.
  m_cam.Answer("/cgi-bin/admin/input", camkittest::HttpAnswer(200, "OK", "input1:2\r\ninput2:1\r\ninput3:0\r\n"));
  m_cam.Answer("/cgi-bin/admin/output", camkittest::HttpAnswer(200, "OK", "output1:1\r\noutput2:2\r\n"));
  CQmikIOHandler io;
  Aim(io);
  ASSERT_TRUE(io.Create(4, 2));
  ASSERT_TRUE(WaitUntil([&] { return !m_events.Events().empty(); }));
  io.Release();
  EXPECT_EQ(m_events.Events().at(0), "dio:2/1");
}

TEST_F(QmikTest, IOPollerOfACameraWithoutOutputsAsksForTheInputsAlone) {
  CamTimings t = camkittest::ShortTimings();
  t.ioPollMs = 50;
  CCamTimingOverride fast(t);
  m_cam.Answer("/cgi-bin/admin/input", camkittest::HttpAnswer(200, "OK", "input1:1\r\n"));
  CQmikIOHandler io;
  Aim(io);
  ASSERT_TRUE(io.Create(1, 0));
  // Each poll ends before the next begins: after three input queries the
  // first two polls are whole.
  ASSERT_TRUE(WaitUntil([&] { return m_cam.LogOf("/cgi-bin/admin/input").size() >= 3; }));
  io.Release();
  EXPECT_TRUE(m_cam.LogOf("/cgi-bin/admin/output").empty());
  // Masks go out only as a pair, after both queries answered.
  EXPECT_TRUE(m_events.Events().empty());
}

TEST_F(QmikTest, MotionParsers) {
  char out[32] = "";
  ASSERT_TRUE(QmikMDGetMultiOptionsAsString("level=10\r\nthreshold=5\r\nlevel =20;x\r\nlevel\r\nlevel=30", "level", out,
                                            sizeof(out)));
  EXPECT_STREQ(out, "10;20;30");
  ASSERT_TRUE(QmikMDGetOptionsAsString("R1=29,3,4\r\nR3=50,1", "R3", out, sizeof(out)));
  EXPECT_STREQ(out, "50,1");
  DWORD port = 0;
  EXPECT_TRUE(QmikGetOptionsAsDWORD("General.System.HTTPViewerPort =8091;x", "General.System.HTTPViewerPort", port));
  EXPECT_EQ(port, 8091u);
  // A blank after the '=' is part of the value: no number.
  EXPECT_FALSE(QmikGetOptionsAsDWORD("General.System.HTTPViewerPort= 8092", "General.System.HTTPViewerPort", port));
  EXPECT_EQ(port, 8091u);
  char name[16], type[16];
  int no = 0;
  ASSERT_TRUE(QmikParsePresetPos("Gate~1:12", name, sizeof(name), type, sizeof(type), no));
  EXPECT_STREQ(name, "Gate");
  EXPECT_STREQ(type, "1");
  EXPECT_EQ(no, 12);
  EXPECT_FALSE(QmikParsePresetPos("None", name, sizeof(name), type, sizeof(type), no));
}

TEST(QmikMotion, VgaLevelsReachTheirThresholdsAndAFailedPortWaitsForItsTwentySeconds) {
  vigiltest::CTestRoot root;
  CCamTimingOverride timing{camkittest::ShortTimings()};
  auto cam = camkittest::OnOwnLoopback<CQmikFakeCamera>(
      [](const std::string& a) { return std::make_unique<CQmikFakeCamera>(a, 8080); },
      [](const CQmikFakeCamera& c) { return c.Listening(); });
  ASSERT_NE(cam, nullptr);
  CQmikEventPort events(cam->Address());
  ASSERT_TRUE(events.Listening());
  cam->Param("Motion.M0.Enabled", "yes");
  cam->Param("Motion.M0.Threshold", "30");
  cam->Param("Motion.M1.Enabled", "no");
  cam->Param("Motion.M1.Threshold", "1");
  cam->Param("Motion.M2.Enabled", "yes");
  cam->Param("Motion.M2.Threshold", "50");
  events.Events({"R1=29\r\nR2=99\r\nR3=50,7,x", "R1=29\r\nR2=99\r\nR3=49"}, 5, 100);
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride use(&clock);
  CCallbackRecorder rec;
  CCallbackRecorder::s_current = &rec;
  CQmikMDReceiver r;
  r.m_ModelSeries = QMIK_SERIES_VGA;
  ASSERT_TRUE(r.Connect(0, cam->Address().c_str(), "", 8080, 1, CCallbackRecorder::Motion, 4));
  ASSERT_TRUE(WaitUntil([&] { return rec.Count() >= 2; }));
  EXPECT_EQ(rec.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));
  // The camera closed the port; the next connection waits for 20 s of clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(events.Accepted(), 1);
  clock.Advance(17000);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(events.Accepted(), 1);
  clock.Advance(3001);
  EXPECT_TRUE(WaitUntil([&] { return events.Accepted() == 2; }));
  r.Disconnect();
}

// A region the camera lists without a threshold moves at a level of 1000.
TEST(QmikMotion, AVgaRegionWithoutAThresholdMovesAtAThousand) {
  vigiltest::CTestRoot root;
  CCamTimingOverride timing{camkittest::ShortTimings()};
  auto cam = camkittest::OnOwnLoopback<CQmikFakeCamera>(
      [](const std::string& a) { return std::make_unique<CQmikFakeCamera>(a, 8080); },
      [](const CQmikFakeCamera& c) { return c.Listening(); });
  ASSERT_NE(cam, nullptr);
  CQmikEventPort events(cam->Address());
  ASSERT_TRUE(events.Listening());
  cam->Param("Motion.M0.Enabled", "yes");
  events.Events({"R1=999", "R1=1000", "R1=999"}, 5);
  CCallbackRecorder rec;
  CCallbackRecorder::s_current = &rec;
  CQmikMDReceiver r;
  r.m_ModelSeries = QMIK_SERIES_VGA;
  ASSERT_TRUE(r.Connect(0, cam->Address().c_str(), "", 8080, 1, CCallbackRecorder::Motion, 4));
  EXPECT_TRUE(WaitUntil([&] { return rec.Count() >= 3; }));
  EXPECT_EQ(rec.Events(), (std::vector<std::string>{"motion:0", "motion:1", "motion:0"}));
  r.Disconnect();
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(QmikTest, PtzPresetsAndOutputs) {
  m_cam.Platform(false);
  m_cam.Param("Layout.DefaultVideoFormat", "mjpeg");
  m_cam.Param("General.Network.RTSP.Enabled", "0");
  CQmikFakeCamera stream;
  // No pictures: the channel stays connecting.
  stream.PushParts("/video.mjpg", {}, 20, false);
  m_cam.Param("General.System.HTTPViewerPort2", std::to_string(stream.Port()));
  m_cam.Param("PTZ.PresetPos.P0.Label", "Door 1");
  m_cam.Param("PTZ.PresetPos.P1.Label", "None");
  CQmikIPCam cam;
  LITE_CONNECT_PARAM p = Record("M510E", m_cam.Port());
  ASSERT_TRUE(cam.OnConnect(&p));
  EXPECT_STREQ(cam.DefaultVideoFormat(), "mjpeg");
  ASSERT_TRUE(stream.WaitCount("/video.mjpg", 1, 5000));
  EXPECT_EQ(cam.GetPTZCapabilty(), 0x6Fu);
  // Zoom waits for a connected camera; pan goes while connecting.
  cam.ZoomTele();
  cam.PanLeft();
  cam.PanStop();
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/operator/ptzset").size(), 2u);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/operator/ptzset").at(1).query, "move=stop&move=repeat");
  const uint64_t before = camkittest::NowMs();
  cam.Move(0, 0);
  const std::vector<FakeRequest> moves = m_cam.LogOf("/cgi-bin/operator/ptzset");
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[2].query, "center=0,0&imagewidth=320&imageheight=240&move=repeat");
  EXPECT_GE(moves[3].atMs - moves[2].atMs, 780u);
  EXPECT_GE(camkittest::NowMs() - before, 800u);
  ASSERT_TRUE(cam.SyncPresetPoint());
  EXPECT_STREQ(cam.GetPresetName(0), "Door 1");
  EXPECT_STREQ(cam.GetPresetName(1), "");
  cam.GoToPreset(0);
  cam.GoToPreset(1);
  cam.SetPreset(32, "x");
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/operator/ptzset").back().query, "gotoserverpresetname=Door%201");
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/operator/ptzconfig"), 0u);
  cam.PanRight();
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/operator/ptzset").back().query, "move=right&move=repeat");
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, false);
  cam.SetDOLevel(1, true);
  const std::vector<FakeRequest> outputs = m_cam.LogOf("/cgi-bin/admin/output");
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].query, "action=1:/");
  EXPECT_EQ(outputs[1].query, "action=1:\\");
  // A camera that does not answer: the names stay, FALSE.
  m_cam.Stop();
  EXPECT_FALSE(cam.SyncPresetPoint());
  EXPECT_STREQ(cam.GetPresetName(0), "Door 1");
  EXPECT_TRUE(cam.OnDisconnect());
}

TEST_F(QmikTest, VgaViewerPortsNatPortsAndMegaAudio) {
  m_cam.Platform(false);
  m_cam.Param("Layout.DefaultVideoFormat", "mpeg4");
  m_cam.Param("General.Network.RTSP.Enabled", "0");
  CQmikFakeCamera stream;
  stream.PushParts("/video.mp4", {{"video/mpeg", std::string("\x00\x00\x01\xB0", 4)}}, 20, true);
  // Reached through a router: the NAT ports.
  m_cam.Param("General.Network.UPnP.NATTraversal.Enabled", "yes");
  m_cam.Param("General.Network.eth0.IPAddress", "192.168.1.20");
  m_cam.Param("General.Network.UPnP.NATTraversal.HTTPViewerPort", std::to_string(stream.Port()));
  CQmikIPCam cam;
  LITE_CONNECT_PARAM p = Record("F511E", m_cam.Port());
  ASSERT_TRUE(cam.OnConnect(&p));
  ASSERT_TRUE(stream.WaitCount("/video.mp4", 1, 5000));
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(cam.GetVideoPacketType(&type, 0xB6010000u));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, 0xB0010000u));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_TRUE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_AG711_MULAW);
  // A VGA camera streaming MPEG-4 takes its sub-streams from the MJPEG
  // stream, set to CIF first; one receiver serves both kinds.
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  std::vector<std::string> updates;
  for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/admin/param"))
    if (r.query.rfind("action=update", 0) == 0) updates.push_back(r.query);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0],
            "action=update&Image.I0.MJPEG.Resolution=320x240&Image.I0.MJPEG.Compression=50&Image.I0.MJPEG.FPS=5");
  EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnecting);
  EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
  EXPECT_TRUE(cam.OnDisconnect());
  // An "h264" format word on a VGA camera refuses sub-streams.
  m_cam.Param("Layout.DefaultVideoFormat", "h264");
  ASSERT_TRUE(cam.OnConnect(&p));
  EXPECT_FALSE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamConnecting);
  EXPECT_TRUE(cam.OnDisconnect());
  EXPECT_EQ(CQmikIPCam::GetModelCount(), 37);
  EXPECT_EQ(CQmikIPCam::GetBrand(1), LITE_BRAND_LEVELONE);
  EXPECT_EQ(CQmikIPCam::GetModelIndex("F5"), -1);
}

}  // namespace
}  // namespace qmiktest

namespace qmiktest {
namespace {

TEST_F(QmikTest, MegaEventsCompareEachLevelAboveItsThreshold) {
  const std::string quiet = "level=10\r\nlevel=20\r\nlevel=30\r\nthreshold=10\r\nthreshold=20\r\nthreshold=30";
  const std::string moving = "level=10\r\nlevel=21\r\nlevel=30\r\nthreshold=10\r\nthreshold=20\r\nthreshold=30";
  const std::string two = "level=99\r\nlevel=99\r\nthreshold=1\r\nthreshold=1\r\nthreshold=1";
  m_cam.Stream("/cgi-bin/admin/detection", [=](const FakeRequest&, camkittest::CFakeConn& conn) {
    if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")) return;
    for (const std::string& e : {quiet, moving, two})
      if (!conn.Send("--b\r\n\r\nContent-Type: text/plain\r\n\r\n" + e + "\r\n\r\n") || !conn.Pause(5)) return;
    conn.Pause(60000);
  });
  CCallbackRecorder::s_current = &m_events;
  CQmikMDReceiver r;
  r.m_ModelSeries = QMIK_SERIES_MEGA;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, CCallbackRecorder::Motion, 1));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 3; }));
  r.Disconnect();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:0", "motion:1", "motion:0"}));
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/detection").at(0).query, "type=motion&group=0,1,2");
}

}  // namespace
}  // namespace qmiktest
