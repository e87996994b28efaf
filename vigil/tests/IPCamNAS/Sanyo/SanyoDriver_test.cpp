// The Sanyo driver's connect, sub-streams, outputs, PTZ, joystick and
// presets against the fake camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/Sanyo/SanyoFake.h"
#include "IPCamNAS/Sanyo/SanyoIPCam.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace sanyotest {
namespace {

using camkittest::WaitUntil;

class SanyoDriverTest : public ::testing::Test {
 protected:
  // An MJPEG camera of the stream-1 series, 60 Hz, audio as given.
  void Mjpeg(const char* audio = "0") {
    m_cam.Status("/cgi-bin/cam_set.cgi", {{"tv_format", "0"}});
    m_cam.Status("/cgi-bin/client.cgi", {{"snd_recv", audio}});
    m_cam.Status("/cgi-bin/codec_stream.cgi", {{"stream1_codec", "0"},
                                               {"aspect_ratio", "0"},
                                               {"stream1_resol", "1"},
                                               {"stream1_picture_quality", "3"},
                                               {"stream1_frame_rate", "7"},
                                               {"stream1_picture_bitrate", "1000"},
                                               {"stream1_priority", "0"},
                                               {"audio_sw", audio},
                                               {"rtsp_port", "1"}});
    m_cam.ServeLive({1000}, 48, 50, true);
    m_cam.StatusBlock(std::string(48, '\0'));
  }
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SANYO, protocol);
    p.Brand = LITE_BRAND_SANYO;
    return p;
  }
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/opecmd.cgi")) out.push_back(r.query);
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSanyoFakeCamera m_cam;
};

TEST_F(SanyoDriverTest, ConnectRefusalsBeforeAnyRequest) {
  Mjpeg();
  struct {
    const char* model;
    const char* user;
    const char* password;
  } kCases[] = {{"VCC-HD25", "admin", "secret"}, {"VCC-HD2500", "", ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model);
    CSanyoIPCam d;
    LITE_CONNECT_PARAM p = Record(c.model);
    strcpy(p.UserName, c.user);
    strcpy(p.Password, c.password);
    EXPECT_FALSE(d.OnConnect(&p));
    EXPECT_EQ(d.GetChStatus(), qvCamDisconnect);
  }
  EXPECT_TRUE(m_cam.Log().empty());
  // No cookie: nothing started.
  m_cam.Answer("/index.html", camkittest::HttpAnswer(200, "OK", "<html></html>"));
  CSanyoIPCam d;
  LITE_CONNECT_PARAM p = Record("VCC-HD4600");
  EXPECT_FALSE(d.OnConnect(&p));
  EXPECT_EQ(m_cam.Log().size(), 1u);
}

TEST_F(SanyoDriverTest, MjpegCameraStreamsWithItsAudioAndPoller) {
  struct {
    const char* model;
    bool audioAsked;
  } kCases[] = {{"VCC-HD4600", true}, {"VCC-HD2100", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model);
    Mjpeg("1");
    m_cam.Status("/cgi-bin/codec_stream.cgi", {{"stream1_codec", "0"},
                                               {"aspect_ratio", "0"},
                                               {"stream1_resol", "1"},
                                               {"stream1_picture_quality", "3"},
                                               {"stream1_frame_rate", "7"},
                                               {"stream1_picture_bitrate", "1000"},
                                               {"stream1_priority", "0"},
                                               {"audio_sw", "1"},
                                               {"jpeg_resol", "1"},
                                               {"jpeg_quality", "1"},
                                               {"jframe_rate_admin", "7"}});
    m_cam.ClearLog();
    CSanyoIPCam d;
    LITE_CONNECT_PARAM p = Record(c.model);
    ASSERT_TRUE(d.OnConnect(&p));
    EXPECT_NE(d.GetChStatus(), qvCamDisconnect);  // connected once the first picture came
    ASSERT_TRUE(WaitUntil([&] { return m_cam.CountOf("/liveimg.cgi") >= 2; }, 10000));  // stream and poll
    std::vector<std::string> targets;
    for (const FakeRequest& r : m_cam.LogOf("/liveimg.cgi")) targets.push_back(r.query);
    const std::string stream = c.audioAsked ? "serverpush=1&stream=0&framerate=15" : "serverpush=1&framerate=15";
    EXPECT_NE(std::find(targets.begin(), targets.end(), stream), targets.end());
    EXPECT_EQ(m_cam.LogOf("/liveimg.cgi").at(0).Header("Cookie"), "NOBSESS=c" + std::to_string(m_cam.Sessions()) + ";");
    if (c.audioAsked) {
      EXPECT_TRUE(m_cam.WaitCount("/cgi-bin/get_audio.cgi", 1, 10000));
    }
    const int sessions = m_cam.Sessions();
    EXPECT_TRUE(d.OnConnect(&p));  // connecting: no new session
    EXPECT_EQ(m_cam.Sessions(), sessions);
    d.OnDisconnect();
    EXPECT_EQ(d.GetChStatus(), qvCamDisconnect);
    if (!c.audioAsked) {
      EXPECT_EQ(m_cam.CountOf("/cgi-bin/get_audio.cgi"), 0u);
    }
  }
}

TEST_F(SanyoDriverTest, H264CameraSetsItsTransportAndAsksItsRtspPort) {
  Mjpeg();
  m_cam.Status("/cgi-bin/codec_stream.cgi", {{"stream1_codec", "1"},
                                             {"aspect_ratio", "0"},
                                             {"stream1_resol", "1"},
                                             {"stream1_picture_quality", "3"},
                                             {"stream1_frame_rate", "2"},
                                             {"stream1_picture_bitrate", "1000"},
                                             {"stream1_priority", "0"},
                                             {"audio_sw", "0"},
                                             {"rtsp_port", "1"}});
  CSanyoIPCam d;
  LITE_CONNECT_PARAM p = Record("VCC-HD5400", LITE_PROTOCOL_HTTP);
  EXPECT_FALSE(d.OnConnect(&p));  // nothing listens on port 1
  EXPECT_EQ(std::string(d.RtspUrl().c_str()), "rtsp://admin:secret@127.0.0.1:1/VideoInput/1/h264/1");
  std::vector<std::string> orders;
  for (const FakeRequest& r : m_cam.Orders()) orders.push_back(r.target);
  // The order first; the RTSP client then tunnels over the camera's HTTP port.
  ASSERT_FALSE(orders.empty());
  EXPECT_EQ(orders.at(0), "/cgi-bin/client.cgi?live_stream=0&str_protocol=2&submit_flag=1");
  EXPECT_EQ(m_cam.CountOf("/VideoInput/1/h264/1"), orders.size() - 1);
  EXPECT_EQ(d.GetChStatus(), qvCamDisconnect);
  PacketType t = kPACKET_TYPE_NONE;
  EXPECT_FALSE(d.GetVideoPacketType(&t, 0x67010000u));  // H.264: the data decides
  const BYTE idr[] = {0, 0, 0, 1, 0x65, 0x88};
  EXPECT_TRUE(d.GetVideoPacketType(&t, idr, 6));
  EXPECT_EQ(t, kPACKET_TYPE_I);
}

TEST_F(SanyoDriverTest, SubStreamsOutputsAndMoves) {
  Mjpeg();
  CSanyoIPCam hdn1;
  LITE_CONNECT_PARAM n = Record("VCC-HDN1");
  m_cam.Status("/cgi-bin/codec_stream.cgi", {{"aspect_ratio", "0"}});
  ASSERT_TRUE(hdn1.OnConnect(&n));
  EXPECT_FALSE(hdn1.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(hdn1.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
  hdn1.OnDisconnect();

  Mjpeg();
  CSanyoIPCam d;
  LITE_CONNECT_PARAM p = Record("VCC-HD5600");
  p.ID = 0;
  ASSERT_TRUE(d.OnConnect(&p));
  m_cam.ClearLog();
  ASSERT_TRUE(d.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  // Both marked at once (connected as soon as a picture came).
  EXPECT_NE(d.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
  EXPECT_NE(d.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
  // The camera's second stream, at 3 pictures a second.
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const FakeRequest& r : m_cam.LogOf("/liveimg.cgi"))
          if (r.query == "serverpush=1&stream=1&framerate=3") return true;
        return false;
      },
      10000));
  const size_t asked = m_cam.CountOf("/cgi-bin/codec_stream.cgi");
  EXPECT_TRUE(d.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // already connecting: nothing asked
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/codec_stream.cgi"), asked);
  EXPECT_TRUE(d.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(d.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));

  // Outputs: the mask decides, a pin past it is sent all the same.
  d.SetChStatus(qvCamConnected);
  d.SetDOLevel(1, true);
  d.SetDOLevel(1, true);
  d.SetDOLevel(5, true);
  d.Move(160, 120);
  d.Move(159, 119);
  d.Move(0, 239);
  d.PanLeft();
  d.PanRight();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"ope=53&num=1&port=1", "ope=53&num=1&port=5",
                                                  "ope=20&pan_dir=1&tilt_dir=2&pan_percent=0&tilt_percent=0",
                                                  "ope=20&pan_dir=2&tilt_dir=1&pan_percent=0&tilt_percent=0",
                                                  "ope=20&pan_dir=2&tilt_dir=2&pan_percent=100&tilt_percent=99",
                                                  "ope=51&cmd=4", "ope=51&cmd=5"}));
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/opecmd.cgi").at(0).Header("Cookie"), "NOBSESS=c" + std::to_string(m_cam.Sessions()));
  d.OnDisconnect();
  d.SetChStatus(qvCamConnecting);
  m_cam.ClearLog();
  d.PanLeft();  // still connecting: nothing
  EXPECT_TRUE(Commands().empty());
  d.SetChStatus(qvCamDisconnect);
}

TEST_F(SanyoDriverTest, JoystickOnTheDomeAndPresets) {
  Mjpeg();
  CSanyoIPCam d;
  LITE_CONNECT_PARAM p = Record("VCC-HD5400");
  ASSERT_TRUE(d.OnConnect(&p));
  d.SetChStatus(qvCamConnected);
  m_cam.ClearLog();
  struct {
    int x, y, z;
    std::vector<std::string> sent;
  } kMoves[] = {
      {9, 0, 0, {"ope=51&cmd=5&p_speed=7"}},
      {-2, 5, 0, {"ope=51&cmd=4&p_speed=1", "ope=51&cmd=2&t_speed=3"}},
      {0, 0, 0, {"ope=51&cmd=12"}},
      {0, 0, 4, {"ope=51&cmd=9"}},
      {0, 0, 0, {"ope=51&cmd=11"}},
      {1, 0, 0, {"ope=51&cmd=5&p_speed=0"}},
      {10, 0, 0, {}},
      {1, 0, 0, {"ope=51&cmd=5&p_speed=0"}},
  };
  for (const auto& c : kMoves) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z));
    m_cam.ClearLog();
    d.PTZbyJoystick(c.x, c.y, c.z);
    EXPECT_EQ(Commands(), c.sent);
  }
  // The 60-Hz HD5400 lacks the preset bit; its PTZ bit opens the presets.
  int max = 0;
  BOOL indexed = FALSE;
  d.GetPresetParam(max, indexed);
  EXPECT_EQ(max, 16);  // qvPTZEnable counts
  d.OnDisconnect();

  struct {
    const char* model;
    int max;
    int number;
    bool sent;
  } kPresets[] = {{"VCC-HD5600P", 16, 15, true}, {"VCC-HD4600", 8, 8, false}, {"VCC-HD2500", 0, 0, false}};
  for (const auto& c : kPresets) {
    SCOPED_TRACE(c.model);
    CSanyoIPCam cam;
    LITE_CONNECT_PARAM r = Record(c.model);
    r.ID = 2;
    ASSERT_TRUE(cam.OnConnect(&r));
    cam.SetChStatus(qvCamConnected);
    cam.GetPresetParam(max, indexed);
    EXPECT_EQ(max, c.max);
    EXPECT_TRUE(indexed);
    m_cam.ClearLog();
    cam.GoToPreset(static_cast<BYTE>(c.number));  // no name yet: nothing
    cam.SetPreset(static_cast<BYTE>(c.number), "Gate");
    EXPECT_EQ(Commands().size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(Commands().at(0), "ope=8&registration=16");
      EXPECT_STREQ(cam.GetPresetName(c.number), "");  // until the next sync
      ASSERT_TRUE(cam.SyncPresetPoint());
      EXPECT_STREQ(cam.GetPresetName(c.number), "Gate");
      cam.GoToPreset(static_cast<BYTE>(c.number));
      EXPECT_EQ(Commands().back(), "ope=11&execution=16");
      cam.ClearPreset(static_cast<BYTE>(c.number));
      EXPECT_STREQ(cam.GetPresetName(c.number), "");
      EXPECT_EQ(Commands().size(), 2u);  // clearing asks the camera nothing
    }
    cam.OnDisconnect();
  }
}

}  // namespace
}  // namespace sanyotest
