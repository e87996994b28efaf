// The Hunt driver against the fake camera: the connection's request
// sequence, the receiver it starts, frame and audio types, the sub-stream
// calls, and the PTZ, preset and output request lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Hunt/HuntIPCam.h"
#include "IPCamNAS/Hunt/HuntTestUtil.h"

namespace hunttest {
namespace {

class HuntDriverTest : public HuntTest {
 protected:
  HuntDriverTest() {
    m_cam.Set("mm.Audio_Type", "2");
    m_cam.Set("mm.Audio", "0");
    m_cam.Set("mm.Mode", "mpeg4");
    m_cam.Set("status.mode", "h264");
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    // The poller's and the stream's requests come from their own threads at
    // any moment.
    for (const FakeRequest& r : m_cam.web.Log()) {
      if (r.path == "/GetGPIO.cgi" || r.path == "/GetStream.cgi") continue;
      paths.push_back(r.path == "/GetMultimedia.cgi" ? r.target : r.path);
    }
    return paths;
  }
  std::vector<std::string> Targets(const char* path) {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.web.LogOf(path)) out.push_back(r.target);
    return out;
  }
  CHuntIPCam m_driver;
};

TEST_F(HuntDriverTest, ConnectReadsThePagesThenStartsTheStreamOfTheMode) {
  struct Case {
    const char* name;
    const char* model;
    long channel;
    const char* statusMode;  // null: the status page has no "mode="
    bool videoPort;
    std::vector<std::string> pages;
    const char* stream;  // the stream request's target
  };
  const Case cases[] = {
      {"G.711 model: audio type before the status page",
       "TC-161",
       1,
       "h264",
       true,
       {"/GetMultimedia.cgi?CH=0", "/SetMultimedia.cgi", "/GetStatus.cgi", "/GetNetwork.cgi"},
       "/GetStream.cgi?Video=0"},
      {"mode from the settings page",
       "TC-170",
       1,
       nullptr,
       true,
       {"/GetMultimedia.cgi?CH=0", "/GetStatus.cgi", "/GetMultimedia.cgi?CH=0", "/GetNetwork.cgi"},
       "/GetStream.cgi?Video=0"},
      {"video server channel 3, stream on the web port",
       "TV-207",
       3,
       "mjpeg",
       false,
       {"/GetMultimedia.cgi?CH=2", "/GetStatus.cgi", "/GetNetwork.cgi"},
       "/GetStream.cgi?Video=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHuntIPCam driver;
    m_cam.web.ClearLog();
    m_cam.video.ClearLog();
    if (c.statusMode) {
      m_cam.Set("status.mode", c.statusMode);
    } else {
      m_cam.web.Erase("status.mode");
    }
    if (c.videoPort) {
      m_cam.Set("videoPort", std::to_string(m_cam.video.Port()));
    } else {
      m_cam.web.Erase("videoPort");
    }
    LITE_CONNECT_PARAM p = Record(c.model, m_cam.web.Port(), c.channel, 4);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(qvCamConnecting, driver.GetChStatus());
    EXPECT_EQ(c.pages, Paths());
    CFakeCamera& streamPort = c.videoPort ? m_cam.video : m_cam.web;
    ASSERT_TRUE(streamPort.WaitCount("/GetStream.cgi", 1, 5000));
    EXPECT_EQ(c.stream, streamPort.LogOf("/GetStream.cgi")[0].target);
    EXPECT_EQ("Basic " + Base64("admin:secret"), m_cam.web.Log()[0].Header("Authorization"));

    // Connected or connecting: a second connect sends nothing.
    const std::vector<std::string> before = Paths();
    EXPECT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(before, Paths());
    EXPECT_TRUE(driver.OnDisconnectBase());
    EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
    m_cam.videoScript.Drop();
    ASSERT_TRUE(m_cam.videoScript.WaitIdle(5000));
  }
}

TEST_F(HuntDriverTest, ConnectFailsOnUnknownModesAndModels) {
  m_cam.Set("status.mode", "MPEG4");
  LITE_CONNECT_PARAM p = Record("TC-170", m_cam.web.Port());
  EXPECT_FALSE(m_driver.OnConnectBase(&p)) << "mode texts are lower case";
  EXPECT_EQ(qvCamDisconnect, m_driver.GetChStatus());
  EXPECT_EQ(0u, m_cam.web.CountOf("/GetNetwork.cgi"));
  EXPECT_EQ(0u, m_cam.video.CountOf("/GetStream.cgi"));

  CHuntIPCam unknown;
  LITE_CONNECT_PARAM q = Record("TC-17", m_cam.web.Port());
  m_cam.web.ClearLog();
  EXPECT_FALSE(unknown.OnConnectBase(&q));
  EXPECT_TRUE(m_cam.web.Log().empty());

  CHuntIPCam down;
  m_cam.Set("status.mode", "mjpeg");
  FakeFault broken;
  broken.statusLine = "HTTP/1.0 500 Broken";
  m_cam.web.SetFault("/GetStatus.cgi", broken);
  EXPECT_FALSE(down.OnConnectBase(&p));
  EXPECT_EQ(qvCamDisconnect, down.GetChStatus());
}

TEST_F(HuntDriverTest, AudioAndOutputWorkersFollowTheModel) {
  // TC-166: audio on, no inputs or outputs: the audio stream but no poller.
  m_cam.Set("mm.Audio", "1");
  LITE_CONNECT_PARAM p = Record("TC-166", m_cam.web.Port());
  ASSERT_TRUE(m_driver.OnConnectBase(&p));
  ASSERT_TRUE(m_cam.web.WaitCount("/GetStream.cgi", 1, 5000));
  EXPECT_EQ("/GetStream.cgi?Audio=0", m_cam.web.LogOf("/GetStream.cgi")[0].target);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0u, m_cam.web.CountOf("/GetGPIO.cgi"));
  EXPECT_EQ(0, m_driver.GetDINum());
  EXPECT_EQ(0u, m_driver.GetPTZCapabilty());
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(m_driver.GetAudioPacketType(&type));
  EXPECT_EQ(kPACKET_TYPE_ADPCM_HUNT, type);
  m_driver.OnDisconnectBase();

  // TC-172 with audio off: outputs polled, no audio stream; PTZ while connecting.
  m_cam.Set("mm.Audio", "0");
  m_cam.web.ClearLog();
  CHuntIPCam ptz;
  LITE_CONNECT_PARAM q = Record("TC-172", m_cam.web.Port());
  ASSERT_TRUE(ptz.OnConnectBase(&q));
  EXPECT_EQ(0x5Du, ptz.GetPTZCapabilty());
  EXPECT_EQ(2, ptz.GetDONum());
  ptz.SetChStatus(qvCamConnected);
  ASSERT_TRUE(m_cam.web.WaitCount("/GetGPIO.cgi", 1, 5000));
  EXPECT_EQ(0u, m_cam.web.CountOf("/GetStream.cgi"));
  ptz.OnDisconnectBase();
  EXPECT_EQ(0u, ptz.GetPTZCapabilty());
}

TEST_F(HuntDriverTest, FrameTypesByCodec) {
  using camkittest::Bytes;
  struct Case {
    const char* mode;
    Bytes frame;
    PacketType type;
  };
  const Case cases[] = {
      {"mjpeg", MakeJpeg(16, 16), kPACKET_TYPE_I},
      {"mpeg4", Mpeg4Header(), kPACKET_TYPE_I},
      {"mpeg4", Bytes{0, 0, 1, 0xB3, 1}, kPACKET_TYPE_I},
      {"mpeg4", Bytes{0, 0, 1, 0x00, 1}, kPACKET_TYPE_I},
      {"mpeg4", Mpeg4Vop(0), kPACKET_TYPE_P},  // 00 00 01 B6, whatever its coding type
      {"h264", Cat({H264Sps(), H264Pps(), H264Idr()}), kPACKET_TYPE_I},
      {"h264", H264Slice(), kPACKET_TYPE_P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CHuntIPCam driver;
    m_cam.Set("status.mode", c.mode);
    LITE_CONNECT_PARAM p = Record("TC-170", m_cam.web.Port());
    ASSERT_TRUE(driver.OnConnectBase(&p));
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_FALSE(driver.GetVideoPacketType(&type, 0x01000000u));
    EXPECT_TRUE(driver.GetVideoPacketType(&type, c.frame.data(), static_cast<int>(c.frame.size())));
    EXPECT_EQ(c.type, type);
    driver.OnDisconnectBase();
    m_cam.videoScript.Drop();
    ASSERT_TRUE(m_cam.videoScript.WaitIdle(5000));
  }
  CHuntIPCam unconnected;
  PacketType type = kPACKET_TYPE_P;
  const Bytes jpeg = MakeJpeg(8, 8);
  EXPECT_FALSE(unconnected.GetVideoPacketType(&type, jpeg.data(), static_cast<int>(jpeg.size())));
  EXPECT_EQ(kPACKET_TYPE_NONE, type);
}

TEST_F(HuntDriverTest, SubStreamsShareOneReceiver) {
  LITE_CONNECT_PARAM p = Record("TC-161", m_cam.web.Port());
  ASSERT_TRUE(m_driver.OnConnectBase(&p));
  PacketType audio = kPACKET_TYPE_NONE;
  EXPECT_TRUE(m_driver.GetAudioPacketType(&audio));
  EXPECT_EQ(kPACKET_TYPE_AG711, audio);
  m_cam.web.ClearLog();
  EXPECT_FALSE(m_driver.OnDualStreamingConnect(kDUAL_STREAM_4CIF));
  ASSERT_TRUE(m_driver.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
  EXPECT_EQ(qvCamConnecting, m_driver.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(m_driver.OnDualStreamingConnectBase(kDUAL_STREAM_QCIF)) << "already connecting";
  EXPECT_EQ((std::vector<std::string>{"/SetMultimedia.cgi?CH=1&Jpeg_Quality=3&Video_Size=320x240&Fps=5&Mode=mjpeg"}),
            Targets("/SetMultimedia.cgi"));
  ASSERT_TRUE(m_cam.web.WaitCount("/GetImage.cgi", 1, 5000));
  EXPECT_EQ("/GetImage.cgi?CH=1", m_cam.web.LogOf("/GetImage.cgi")[0].target);
  EXPECT_TRUE(m_driver.OnDualStreamingDisconnectBase(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(m_driver.OnDualStreamingDisconnectBase(kDUAL_STREAM_CIF));
  EXPECT_EQ(qvCamDisconnect, m_driver.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF));
  const size_t fetched = m_cam.web.CountOf("/GetImage.cgi");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fetched, m_cam.web.CountOf("/GetImage.cgi")) << "the receiver stopped";
}

class HuntPtzTest : public HuntDriverTest {
 protected:
  void SetUp() override {
    m_cam.Set("status.mode", "mjpeg");
    LITE_CONNECT_PARAM p = Record("TC-172", m_cam.web.Port(), 2);
    ASSERT_TRUE(m_driver.OnConnectBase(&p));
    m_driver.SetChStatus(qvCamConnected);
    m_cam.web.ClearLog();
  }
};

TEST_F(HuntPtzTest, StepMovePresetAndOutputRequests) {
  const std::string letters(200, 'a');
  const std::string punctuation(100, '!');
  struct Case {
    const char* name;
    std::function<void(CHuntIPCam&)> call;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {"pan right names the channel first", [](CHuntIPCam& d) { d.PanRight(); }, {"/SetPTZ.cgi?CH=1&Dir=Right"}},
      {"pan left", [](CHuntIPCam& d) { d.PanLeft(); }, {"/SetPTZ.cgi?Dir=Left&CH=1"}},
      {"up left: tilt first",
       [](CHuntIPCam& d) { d.UpLeft(); },
       {"/SetPTZ.cgi?Dir=Up&CH=1", "/SetPTZ.cgi?Dir=Left&CH=1"}},
      {"down right", [](CHuntIPCam& d) { d.DownRight(); }, {"/SetPTZ.cgi?Dir=Down&CH=1", "/SetPTZ.cgi?CH=1&Dir=Right"}},
      {"zoom, home, focus",
       [](CHuntIPCam& d) {
         d.ZoomTele();
         d.ZoomWide();
         d.Home();
         d.FocusNear();
         d.FocusFar();
       },
       {"/SetPTZ.cgi?Dir=ZoomIn&CH=1", "/SetPTZ.cgi?Dir=ZoomOut&CH=1", "/SetPTZ.cgi?Dir=Home&CH=1",
        "/SetPTZ.cgi?Dir=FocusNear&CH=1", "/SetPTZ.cgi?Dir=FocusFar&CH=1"}},
      {"move up right", [](CHuntIPCam& d) { d.Move(230, 60); }, {"/SetPTZ.cgi?Up860=10&Right860=10&Dir=GoUpRight"}},
      {"move to the centre",
       [](CHuntIPCam& d) { d.Move(160, 120); },
       {"/SetPTZ.cgi?Down860=0&Right860=0&Dir=GoDownRight"}},
      {"move down left", [](CHuntIPCam& d) { d.Move(150, 125); }, {"/SetPTZ.cgi?Down860=0&Left860=1&Dir=GoDownLeft"}},
      {"preset with a space",
       [](CHuntIPCam& d) { d.SetPreset(0, "Front door"); },
       {"/SetPTZ.cgi?PointName=1:Front%20door&Dir=Preset1&CH=1"}},
      {"long name cut to 191",
       [&](CHuntIPCam& d) { d.SetPreset(15, letters.c_str()); },
       {"/SetPTZ.cgi?PointName=16:" + letters.substr(0, 191) + "&Dir=Preset16&CH=1"}},
      {"punctuation cut to 63 escapes",
       [&](CHuntIPCam& d) { d.SetPreset(1, punctuation.c_str()); },
       {"/SetPTZ.cgi?PointName=2:" +
        [] {
          std::string s;
          for (int i = 0; i < 63; ++i) s += "%21";
          return s;
        }() +
        "&Dir=Preset2&CH=1"}},
      {"clear and go",
       [](CHuntIPCam& d) {
         d.ClearPreset(2);
         d.GoToPreset(3);
       },
       {"/SetPTZ.cgi?RemoveName=3&Dir=Remove3&CH=1", "/SetPTZ.cgi?Dir=Point4&CH=1"}},
      {"output 0 on twice, off; output 2 does not exist",
       [](CHuntIPCam& d) {
         d.SetDOLevel(0, true);
         d.SetDOLevel(0, true);
         d.SetDOLevel(2, true);
         d.SetDOLevel(0, false);
       },
       {"/SetGPIO.cgi?Out1STA=1", "/SetGPIO.cgi?Out1STA=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_cam.web.ClearLog();
    c.call(m_driver);
    std::vector<std::string> sent;
    for (const FakeRequest& r : m_cam.web.Log()) {
      if (r.path != "/GetGPIO.cgi") sent.push_back(r.target);
    }
    EXPECT_EQ(c.requests, sent);
  }
  EXPECT_FALSE(m_driver.SupportHome());
  EXPECT_FALSE(m_driver.SupportMove());
}

TEST_F(HuntPtzTest, PresetNamesAndStateRules) {
  m_cam.Set("ptz", "PName03=\"Gate\"\r\nPName99=x\r\n");
  strcpy(const_cast<char*>(m_driver.GetPresetName(0)), "stale");
  ASSERT_TRUE(m_driver.SyncPresetPoint());
  EXPECT_EQ("/GetPTZ.cgi?CH=1", m_cam.web.LogOf("/GetPTZ.cgi")[0].target);
  for (int i = 0; i < 16; ++i) EXPECT_STREQ(i == 2 ? "Gate" : "", m_driver.GetPresetName(i)) << i;
  EXPECT_STREQ("", m_driver.GetPresetName(16));
  EXPECT_STREQ("", m_driver.GetPresetName(-1));
  int maxPreset = 0;
  BOOL hasIndex = TRUE;
  m_driver.GetPresetParam(maxPreset, hasIndex);
  EXPECT_EQ(16, maxPreset);
  EXPECT_FALSE(hasIndex);

  // Connecting: presets do nothing, steps and outputs still go out.
  m_driver.SetChStatus(qvCamConnecting);
  m_cam.web.ClearLog();
  m_driver.ClearPreset(0);
  m_driver.SetPreset(0, "x");
  m_driver.GoToPreset(0);
  EXPECT_FALSE(m_driver.SyncPresetPoint());
  m_driver.SetDOLevel(1, true);
  m_driver.TiltUp();
  std::vector<std::string> sent;
  for (const FakeRequest& r : m_cam.web.Log()) {
    if (r.path != "/GetGPIO.cgi") sent.push_back(r.target);
  }
  EXPECT_EQ((std::vector<std::string>{"/SetGPIO.cgi?Out2STA=1", "/SetPTZ.cgi?Dir=Up&CH=1"}), sent);

  // Disconnected: no output order.
  m_driver.OnDisconnectBase();
  m_cam.web.ClearLog();
  m_driver.SetDOLevel(0, true);
  EXPECT_EQ(0u, m_cam.web.CountOf("/SetGPIO.cgi"));
}

TEST(HuntPresetText, EscapingAndPositions) {
  char out[8];
  EXPECT_TRUE(HuntConvertHTTPString("a b", out, sizeof(out), TRUE));
  EXPECT_STREQ("a%20b", out);
  EXPECT_TRUE(HuntConvertHTTPString("ab cd", out, sizeof(out), TRUE));
  EXPECT_STREQ("ab%20cd", out);
  EXPECT_TRUE(HuntConvertHTTPString("abcde f", out, sizeof(out), TRUE));
  EXPECT_STREQ("abcde", out) << "the text ends before the escape that does not fit";
  char name[16], kind[16];
  int number = -1;
  ASSERT_TRUE(HuntParsePresetPos("Door~Point:12\r\n", name, sizeof(name), kind, sizeof(kind), number));
  EXPECT_STREQ("Door", name);
  EXPECT_STREQ("Point", kind);
  EXPECT_EQ(12, number);
  EXPECT_FALSE(HuntParsePresetPos(nullptr, name, sizeof(name), kind, sizeof(kind), number));
}

}  // namespace
}  // namespace hunttest
