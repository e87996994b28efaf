// The Etrovision2 driver with the test rows installed: its connect steps up
// to the stream, packet typing, PTZ, presets and outputs; and its motion and
// I/O receivers, against the fake camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Etrovision2/Etrovision2Fake.h"
#include "IPCamNAS/Etrovision2/Etrovision2IOHandler.h"
#include "IPCamNAS/Etrovision2/Etrovision2IPCam.h"
#include "IPCamNAS/Etrovision2/Etrovision2MDReceiver.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace etrovision2test {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

const char kAuth[] = "YWRtaW46c2VjcmV0";  // admin:secret

size_t AssertLines() {
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  size_t count = 0;
  for (size_t at = log.find("Etrovision2"); at != std::string::npos; at = log.find("Etrovision2", at + 1)) {
    ++count;
    at = log.find('\n', at);
    if (at == std::string::npos) break;
  }
  return count;
}

// The driver as a connect would leave it.
class CEtrovision2Probe : public CEtrovision2IPCam {
 public:
  void Ready(long port, int modelIndex, eCompressType type = COMPRESS_H264, IPCamStatus status = qvCamConnected) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_Channel = 1;
    m_ModelIndex = modelIndex;
    m_ID = 3;
    m_CompressType = type;
    strcpy(m_Base64Auth, kAuth);
    if (Row() != nullptr) {
      m_dwPTZCaps = Row()->PTZCaps;
      m_dwAudioCodec = Row()->AudioCodec;
    }
    SetChStatus(status);
  }
};

class Etrovision2DriverTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP) {
    return camkittest::LoopbackCamera("TV-202-1", m_cam.Port(), LITE_MANUFACTORER_ETROVISION2, protocol);
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CEtrovision2ModelsOverride m_rows{kTestRows, 2};
  CCallbackRecorder m_events;  // before the camera: its handlers use it
  CEtrovision2FakeCamera m_cam;
};

TEST_F(Etrovision2DriverTest, ConnectSwitchesADeviceToRtpAndFailsThatAttempt) {
  m_cam.Settings("resolution=720x480\r\nname=Front door\r\ncodec=H264\r\nformat=ES\r\nport=554\r\n");
  CEtrovision2IPCam driver;
  LITE_CONNECT_PARAM p = Record();
  const size_t asserts = AssertLines();
  EXPECT_FALSE(driver.OnConnect(&p));
  EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect);
  // Every line, made safe for the query, ends in '&'; the protocol is RTP.
  EXPECT_EQ(m_cam.Targets("/config/video.cgi"),
            (std::vector<std::string>{"/config/video.cgi?profileid=1",
                                      "/config/video.cgi?resolution=720x480&name=Front%20door&codec=H264&format=RTP&"
                                      "port=554&"}));
  EXPECT_EQ(m_cam.LogOf("/config/video.cgi").at(1).Header("Authorization"), std::string("Basic ") + kAuth);
  EXPECT_EQ(AssertLines(), asserts);
}

TEST_F(Etrovision2DriverTest, ConnectFailuresStopBeforeTheStream) {
  camkittest::CRtspRecorder rtsp(0);  // refuses the stream
  struct Case {
    std::string settings;
    size_t reads;  // of the settings page
    size_t asserts;
  } cases[] = {
      {"format=RTP\r\nmulticast_port=5000\r\n", 1, 1},  // no port line of its own
      {"codec=H264\r\nport=554\r\n", 1, 1},             // no format
      {"format=RTP\r\ncodec=H264\r\nport=" + std::to_string(rtsp.Port()) + "\r\n", 2, 0},
  };
  for (const Case& c : cases) {
    m_cam.ClearLog();
    m_cam.Settings(c.settings);
    CEtrovision2IPCam driver;
    LITE_CONNECT_PARAM p = Record();
    const size_t asserts = AssertLines();
    EXPECT_FALSE(driver.OnConnect(&p)) << c.settings;
    EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect);
    EXPECT_EQ(m_cam.CountOf("/config/video.cgi"), c.reads) << c.settings;
    EXPECT_EQ(AssertLines(), asserts + c.asserts) << c.settings;
    EXPECT_EQ(m_cam.CountOf("/config/io.cgi"), 0u);
  }
  ASSERT_EQ(rtsp.Lines().size(), 1u);
  EXPECT_EQ(rtsp.Lines()[0], "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/ RTSP/1.0");

  // HTTP tunnels the stream through the device's web port.
  m_cam.ClearLog();
  CEtrovision2IPCam tunnel;
  LITE_CONNECT_PARAM p = Record(LITE_PROTOCOL_HTTP);
  EXPECT_FALSE(tunnel.OnConnect(&p));
  bool tunnelled = false;
  for (const camkittest::FakeRequest& r : m_cam.Log()) {
    tunnelled = tunnelled || r.Header("Accept") == "application/x-rtsp-tunnelled";
  }
  EXPECT_TRUE(tunnelled);

  // No host: nothing asked. Already connecting: TRUE at once.
  m_cam.ClearLog();
  CEtrovision2Probe driver;
  p = Record();
  p.HostIP[0] = '\0';
  EXPECT_FALSE(driver.OnConnect(&p));
  driver.Ready(m_cam.Port(), 0, COMPRESS_H264, qvCamConnecting);
  EXPECT_TRUE(driver.OnConnect(&p));
  EXPECT_EQ(m_cam.Log().size(), 0u);
}

TEST_F(Etrovision2DriverTest, PacketTypingByCodecAndModel) {
  CEtrovision2Probe driver;
  const std::string b0("\x00\x00\x01\xB0\x01", 5), b3("\x00\x00\x01\xB3\x01", 5), vo("\x00\x00\x01\x00\x01", 5),
      b6("\x00\x00\x01\xB6\x10", 5), idr("\x00\x00\x00\x01\x65\x88", 6), slice("\x00\x00\x00\x01\x41\x9A", 6);
  struct Case {
    eCompressType type;
    std::string frame;
    PacketType expected;
  } cases[] = {{COMPRESS_MPEG4, b0, kPACKET_TYPE_I},   {COMPRESS_MPEG4, b3, kPACKET_TYPE_I},
               {COMPRESS_MPEG4, vo, kPACKET_TYPE_I},   {COMPRESS_MPEG4, b6, kPACKET_TYPE_P},
               {COMPRESS_MJPEG, b6, kPACKET_TYPE_I},   {COMPRESS_H264, idr, kPACKET_TYPE_I},
               {COMPRESS_H264, slice, kPACKET_TYPE_P}, {COMPRESS_MXPEG, b0, kPACKET_TYPE_NONE}};
  for (const Case& c : cases) {
    driver.Ready(m_cam.Port(), 0, c.type);
    PacketType type = kPACKET_TYPE_NONE;
    const BOOL typed = driver.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(c.frame.data()),
                                                 static_cast<int>(c.frame.size()));
    EXPECT_EQ(type, c.expected) << c.type;
    EXPECT_EQ(typed != FALSE, c.expected != kPACKET_TYPE_NONE);
  }
  PacketType audio = kPACKET_TYPE_NONE;
  EXPECT_TRUE(driver.GetAudioPacketType(&audio));
  EXPECT_EQ(audio, kPACKET_TYPE_AG711);
  driver.Ready(m_cam.Port(), 1);  // no audio codec: the type as passed in
  audio = kPACKET_TYPE_NONE;
  EXPECT_FALSE(driver.GetAudioPacketType(&audio));
  EXPECT_EQ(driver.EstimateVideoBufferSize(), 1310720u);

  // Without a model every frame is dropped and logged.
  driver.Ready(m_cam.Port(), -1);
  const size_t asserts = AssertLines();
  PacketType type = kPACKET_TYPE_I;
  EXPECT_FALSE(driver.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(b0.data()), 5));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
  audio = kPACKET_TYPE_NONE;
  EXPECT_FALSE(driver.GetAudioPacketType(&audio));
  EXPECT_EQ(AssertLines(), asserts + 2);
}

TEST_F(Etrovision2DriverTest, PtzOrdersAndOutputs) {
  CEtrovision2Probe driver;
  driver.Ready(m_cam.Port(), 0);
  EXPECT_EQ(driver.GetPTZCapabilty(), kTestRows[0].PTZCaps);
  struct Case {
    void (CEtrovision2IPCam::*op)();
    const char* target;
  } cases[] = {
      {&CEtrovision2IPCam::PanRight, "/config//ptz_move_cont.cgi?p=30&t=0&z=0"},
      {&CEtrovision2IPCam::PanLeft, "/config//ptz_move_cont.cgi?p=-30&t=0&z=0"},
      {&CEtrovision2IPCam::TiltDown, "/config//ptz_move_cont.cgi?p=0&t=-30&z=0"},
      {&CEtrovision2IPCam::TiltUp, "/config//ptz_move_cont.cgi?p=0&t=30&z=0"},
      {&CEtrovision2IPCam::ZoomWide, "/config/ptz_move_cont.cgi?p=0&t=0&z=-30"},
      {&CEtrovision2IPCam::ZoomTele, "/config/ptz_move_cont.cgi?p=0&t=0&z=30"},
      {&CEtrovision2IPCam::UpRight, "/config/ptz_move_cont.cgi?p=30&t=30&z=0"},
      {&CEtrovision2IPCam::UpLeft, "/config/ptz_move_cont.cgi?p=-30&t=30&z=0"},
      {&CEtrovision2IPCam::DownRight, "/config/ptz_move_cont.cgi?p=30&t=-30&z=0"},
      {&CEtrovision2IPCam::DownLeft, "/config/ptz_move_cont.cgi?p=-30&t=-30&z=0"},
      {&CEtrovision2IPCam::FocusNear, "/config/focus_cont.cgi?F=-30"},
      {&CEtrovision2IPCam::FocusFar, "/config/focus_cont.cgi?F=30"},
      {&CEtrovision2IPCam::TiltPanStop, "/config/ptz_move_cont.cgi?p=0&t=0&z=0"},
      {&CEtrovision2IPCam::FocusStop, "/config/focus_cont.cgi?F=0"},
  };
  for (const Case& c : cases) {
    m_cam.ClearLog();
    (driver.*c.op)();
    ASSERT_EQ(m_cam.Log().size(), 1u) << c.target;
    EXPECT_EQ(m_cam.Log()[0].target, c.target);
    EXPECT_EQ(m_cam.Log()[0].Header("Authorization"), std::string("Basic ") + kAuth);
  }

  // An output order only when the bit changes, only for outputs the model has.
  m_cam.ClearLog();
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(1, true);
  driver.SetDOLevel(-1, true);
  driver.SetDOLevel(0, false);
  EXPECT_EQ(m_cam.Targets("/config/io.cgi"),
            (std::vector<std::string>{"/config/io.cgi?out1=on", "/config/io.cgi?out1=off"}));
  driver.Ready(m_cam.Port(), 0, COMPRESS_H264, qvCamDisconnect);
  driver.SetDOLevel(0, true);
  EXPECT_EQ(m_cam.CountOf("/config/io.cgi"), 2u);
  EXPECT_EQ(driver.GetPTZCapabilty(), 0u);
}

TEST_F(Etrovision2DriverTest, PresetNamesGoThroughThePtzFile) {
  CEtrovision2Probe driver;
  driver.Ready(m_cam.Port(), 0);
  driver.SetPreset(2, "gate");
  EXPECT_STREQ(driver.GetPresetName(2), "");  // until the next sync
  ASSERT_TRUE(driver.SyncPresetPoint());
  EXPECT_STREQ(driver.GetPresetName(2), "gate");
  // An empty name re-saves the one held.
  driver.SetPreset(2, "");
  ASSERT_TRUE(driver.SyncPresetPoint());
  EXPECT_STREQ(driver.GetPresetName(2), "gate");
  const std::string file = vigiltest::ReadFile(m_root.Path("/etc/nvr/etrovision2ptzaparam.ini"));
  EXPECT_NE(file.find("[Camera04]"), std::string::npos) << file;
  driver.GoToPreset(2);
  driver.ClearPreset(2);
  EXPECT_STREQ(driver.GetPresetName(2), "");
  ASSERT_TRUE(driver.SyncPresetPoint());
  EXPECT_STREQ(driver.GetPresetName(2), "");
  // Past the name table nothing is sent.
  driver.SetPreset(16, "far");
  driver.GoToPreset(16);
  driver.ClearPreset(200);
  EXPECT_EQ(
      m_cam.Targets("/config/ptz_preset.cgi"),
      (std::vector<std::string>{"/config/ptz_preset.cgi?name=2&act=add", "/config/ptz_preset.cgi?name=2&act=add",
                                "/config/ptz_preset.cgi?name=2&act=go", "/config/ptz_preset.cgi?name=2&act=del"}));
  EXPECT_STREQ(driver.GetPresetName(16), "");
  EXPECT_STREQ(driver.GetPresetName(-1), "");
  int count = 0;
  BOOL indexed = TRUE;
  driver.GetPresetParam(count, indexed);
  EXPECT_EQ(count, 16);
  EXPECT_FALSE(indexed);
  driver.Ready(m_cam.Port(), 0, COMPRESS_H264, qvCamDisconnect);
  EXPECT_FALSE(driver.SyncPresetPoint());
}

TEST_F(Etrovision2DriverTest, MotionReceiverJudgesWholeLinesOfEachRead) {
  // Each read is judged on its own: the next piece goes out once the
  // previous one was reported.
  const std::vector<std::string> pieces = {"md1=on\r\n", "keep_alive\r\n", "md1=on\r\n", "md1=on keep_alive\r\n",
                                           "md1=o",      "n\r\n",          "md1=off\r\n"};
  m_cam.Stream("/config/notify_stream.cgi",
               [pieces, this](const camkittest::FakeRequest&, camkittest::CFakeConn& conn) {
                 if (!conn.Send("HTTP/1.0 200 OK\r\n\r\n")) return;
                 for (const std::string& piece : pieces) {
                   const size_t seen = m_events.Count();
                   if (!conn.Send(piece)) return;
                   // Half a line is not judged: nothing to wait for.
                   if (piece.back() == '\n') WaitUntil([&] { return m_events.Count() > seen; }, 10000);
                   conn.Pause(20);
                 }
                 std::string ignored;
                 while (conn.RecvAvailable(&ignored, 64, 50) >= 0) {
                 }
               });
  CCallbackRecorder::s_current = &m_events;
  CEtrovision2MDReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", kAuth, m_cam.Port(), 1, CCallbackRecorder::Motion, 4));
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, CCallbackRecorder::Motion, 4));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 6; }, 10000));
  EXPECT_TRUE(r.Disconnect());
  EXPECT_EQ(m_events.Events(),
            (std::vector<std::string>{"motion:1", "motion:0", "motion:1", "motion:0", "motion:1", "motion:0"}));
  EXPECT_EQ(m_cam.LogOf("/config/notify_stream.cgi").at(0).raw,
            std::string("GET /config/notify_stream.cgi HTTP/1.0\r\nAuthorization: Basic ") + kAuth + "\r\n\r\n");
  EXPECT_EQ(m_cam.CountOf("/config/notify_stream.cgi"), 1u);
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(Etrovision2DriverTest, IOPollerReadsOnAndOffOfEachPin) {
  CamTimings t = camkittest::ShortTimings();
  t.ioPollMs = 40;
  CCamTimingOverride fast(t);
  struct Case {
    const char* page;
    int inputs, outputs;
    const char* report;
    size_t asserts;
  } cases[] = {
      {"in1=on\r\nin2=off\r\nout1=on\r\n", 2, 1, "dio:1/1", 0},
      {"in1=1\r\nin2=on\r\n", 2, 0, "dio:2/0", 1},                // "1" is not "on"
      {"in2=on\r\nout1=off\r\nout2=on\r\n", 1, 2, "dio:0/2", 1},  // input 1 missing
  };
  for (const Case& c : cases) {
    m_cam.IoText(c.page);
    m_events.Clear();
    CEtrovision2IOHandler io;
    io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
    io.SetBase64Auth(kAuth);
    const size_t asserts = AssertLines();
    ASSERT_TRUE(io.Create(c.inputs, c.outputs));
    ASSERT_TRUE(WaitUntil([&] { return !m_events.Events().empty(); }, 10000));
    io.Release();
    EXPECT_EQ(m_events.Events().at(0), c.report) << c.page;
    EXPECT_GE(AssertLines(), asserts + c.asserts) << c.page;
    if (c.asserts == 0) {
      EXPECT_EQ(AssertLines(), asserts);
    }
  }
  EXPECT_EQ(m_cam.LogOf("/config/io.cgi").at(0).Header("Authorization"), std::string("Basic ") + kAuth);

  // No inputs: no poller, whatever the outputs.
  m_cam.ClearLog();
  CEtrovision2IOHandler none;
  EXPECT_FALSE(none.Create(0, 2));
  EXPECT_EQ(camkittest::SettledCount([&] { return m_cam.CountOf("/config/io.cgi"); }), 0u);
}

}  // namespace
}  // namespace etrovision2test
