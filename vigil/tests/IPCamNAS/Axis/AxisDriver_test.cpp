// The Axis driver against the fake camera (and, for the RTSP formats, the
// GStreamer RTSP server): what one parameter listing decides (stream, PTZ
// bits, audio), the failure path, packet typing, and the PTZ, preset and
// output commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Axis/AxisFake.h"
#include "IPCamNAS/Axis/AxisIPCam.h"
#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"

namespace axistest {
namespace {

using camkittest::WaitUntil;

// Members are destroyed in reverse order, so the camera stops before the timing override and the
// test root go. Drivers are locals of the test bodies and are gone before any of the three.
class AxisDriverTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, long channel = 1, LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP,
                            LITE_BRAND brand = LITE_BRAND_AXIS) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_AXIS, protocol);
    p.Brand = brand;
    p.Channel = channel;
    return p;
  }
  // The same small picture is pushed every 30 ms until the connection ends, so a driver on this
  // channel keeps getting frames for as long as the test needs them.
  void ServeMjpeg(long channel = 1) {
    const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(32, 24));
    m_cam.Push("/mjpg/" + std::to_string(channel) + "/video.mjpg", {CAxisFakeCamera::Part("image/jpeg", jpeg)}, 30,
               true);
  }
  // Gives the full targets, query included and still percent-encoded, in the order they were
  // logged. Comparing the whole list therefore also catches a request that is extra, missing or
  // out of order.
  std::vector<std::string> TargetsOf(const std::string& path) {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.LogOf(path)) out.push_back(r.target);
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAxisFakeCamera m_cam;
};

TEST_F(AxisDriverTest, MjpegCameraWithAudioMotionAndIo) {
  m_cam.SetParam("Layout.DefaultVideoFormat", "mjpeg");
  m_cam.SetParam("Properties.PTZ.PTZ", "yes");
  m_cam.SetParam("Properties.Audio.Audio", "yes");
  m_cam.SetParam("Properties.Audio.Format", "g711,aac");
  // The source starts on another encoding so that the later read of this parameter proves the
  // driver changed it. With both formats offered, the driver takes G.711.
  m_cam.SetParam("AudioSource.A0.AudioEncoding", "aac");
  m_cam.SetParam("Audio.A0.Enabled", "yes");
  m_cam.Answer("/axis-cgi/operator/param.cgi", camkittest::HttpAnswer(200, "OK", "root.Motion.M0.ImageSource=0\n"));
  m_cam.Answer("/axis-cgi/io/input.cgi", camkittest::HttpAnswer(200, "OK", "input1=1\r\n"));
  m_cam.Answer("/axis-cgi/io/output.cgi", camkittest::HttpAnswer(200, "OK", "output1=0\r\n"));
  ServeMjpeg();
  CAxisIPCam driver;
  LITE_CONNECT_PARAM p = Record("233D");
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_TRUE(WaitUntil([&] { return driver.GetChStatus() == qvCamConnected; }, 10000));
  // This is the 0x7F that the next test expects for PTZ alone, with bit 0x200 added.
  EXPECT_EQ(driver.GetPTZCapabilty(), 0x27Fu);
  PacketType audio = kPACKET_TYPE_NONE;
  EXPECT_TRUE(driver.GetAudioPacketType(&audio));
  EXPECT_EQ(audio, kPACKET_TYPE_AG711);
  // G.711 is switched on at the source when it was something else.
  EXPECT_EQ(m_cam.Param("AudioSource.A0.AudioEncoding"), "g711");
  // The receivers and the I/O poller run beside the connect, so their first requests may come
  // after it has returned; hence waits with a limit instead of plain counts.
  EXPECT_TRUE(m_cam.WaitCount("/axis-cgi/audio/receive.cgi", 1, 5000));
  EXPECT_TRUE(m_cam.WaitCount("/axis-cgi/motion/motiondata.cgi", 1, 5000));
  EXPECT_TRUE(m_cam.WaitCount("/axis-cgi/io/output.cgi", 1, 5000));
  // Record sets no login, so these credentials are the ones LoopbackCamera puts in the record.
  EXPECT_EQ(m_cam.LogOf("/mjpg/1/video.mjpg").at(0).Header("Authorization"),
            "Basic " + camkittest::Base64("admin:secret"));
  PacketType video = kPACKET_TYPE_NONE;
  EXPECT_TRUE(driver.GetVideoPacketType(&video, 0xB6010000u));
  EXPECT_EQ(video, kPACKET_TYPE_I);  // every MJPEG picture is a key picture
  // Connected: the connect asks nothing again. Its own pages are counted:
  // the receivers and the I/O poller go on asking beside it.
  const size_t asked = m_cam.CountOf("/axis-cgi/admin/param.cgi");
  EXPECT_TRUE(driver.OnConnectBase(&p));
  EXPECT_EQ(m_cam.CountOf("/axis-cgi/admin/param.cgi"), asked);
  // A disconnect also takes back what the listing had granted: the PTZ bits fall to 0 together
  // with the status.
  EXPECT_TRUE(driver.OnDisconnectBase());
  EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(driver.GetPTZCapabilty(), 0u);
}

TEST_F(AxisDriverTest, ListingDecidesPtzAndAudio) {
  // One row is a camera's parameters and what the driver must make of them. The audio type and the
  // audio receiver are separate results: a G.711 camera with Audio.A0.Enabled=no still reports
  // kPACKET_TYPE_AG711 but is never asked for audio.
  struct Case {
    const char* model;
    long channel;
    std::vector<std::pair<std::string, std::string>> params;
    DWORD ptz;
    PacketType audio;
    bool audioReceiver;
  };
  const Case cases[] = {
      // A video server's channel has PTZ only with a camera port.
      {"2400", 2, {{"Properties.PTZ.PTZ", "yes"}, {"PTZ.CamPorts.Cam2Port", "0"}}, 0, kPACKET_TYPE_NONE, false},
      {"2400", 2, {{"Properties.PTZ.PTZ", "yes"}, {"PTZ.CamPorts.Cam2Port", "1"}}, 0x7F, kPACKET_TYPE_NONE, false},
      {"P1344", 1, {{"Properties.PTZ.PTZ", "yes"}}, 0x7F, kPACKET_TYPE_NONE, false},
      {"P1344", 1, {{"Properties.PTZ.PTZ", "no"}}, 0, kPACKET_TYPE_NONE, false},
      // Audio settings count only with the audio property on.
      {"P1344", 1, {{"Properties.Audio.Format", "g711"}, {"Audio.A0.Enabled", "yes"}}, 0, kPACKET_TYPE_NONE, false},
      {"P1344",
       1,
       {{"Properties.Audio.Audio", "yes"},
        {"Properties.Audio.Format", "g711"},
        {"Audio.A0.Enabled", "no"},
        {"AudioSource.A0.AudioEncoding", "g711"}},
       0,
       kPACKET_TYPE_AG711,
       false},
      // AAC comes only with RTSP: an MJPEG camera gets no audio receiver.
      {"207",
       1,
       {{"Properties.Audio.Audio", "yes"}, {"Properties.Audio.Format", "aac"}, {"Audio.A0.Enabled", "yes"}},
       0,
       kPACKET_TYPE_AAAC,
       false},
  };
  for (const Case& c : cases) {
    // The trace text reads params[0], so a row needs at least one parameter.
    SCOPED_TRACE(std::string(c.model) + " " + c.params[0].first + "=" + c.params[0].second);
    // A new camera for each row, because parameters stay in its store. With a shared one, the
    // Properties.PTZ.PTZ=yes of the first rows would still be listed for the audio rows that
    // follow.
    CAxisFakeCamera cam;
    for (const auto& kv : c.params) cam.SetParam(kv.first, kv.second);
    CAxisIPCam driver;
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(c.model, cam.Port(), LITE_MANUFACTORER_AXIS);
    p.Brand = LITE_BRAND_AXIS;
    p.Channel = c.channel;
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(driver.GetPTZCapabilty(), c.ptz);
    PacketType audio = kPACKET_TYPE_NONE;
    // The call returns false exactly when the row expects no audio, and then the type must still
    // read kPACKET_TYPE_NONE.
    EXPECT_EQ(driver.GetAudioPacketType(&audio), c.audio != kPACKET_TYPE_NONE);
    EXPECT_EQ(audio, c.audio);
    // No picture stream is set up on this camera, so the test waits for the request itself and not
    // for the connected status.
    EXPECT_TRUE(cam.WaitCount("/mjpg/" + std::to_string(c.channel) + "/video.mjpg", 1, 5000));
    EXPECT_TRUE(driver.OnDisconnectBase());
    // Counted after the disconnect, so a receiver that started late in the session would be seen
    // too.
    EXPECT_EQ(cam.CountOf("/axis-cgi/audio/receive.cgi") > 0, c.audioReceiver);
    // The row with G.711 already has its source set to g711, so even there the driver has nothing
    // to change on the camera.
    EXPECT_TRUE(cam.Updates().empty());
  }
}

TEST_F(AxisDriverTest, RefusedConnects) {
  CAxisIPCam driver;
  // A model name the driver does not know is refused before any traffic: the log stays empty, and
  // the same driver object can still be used below.
  LITE_CONNECT_PARAM unknown = Record("P13");
  EXPECT_FALSE(driver.OnConnectBase(&unknown));
  EXPECT_TRUE(m_cam.Log().empty());

  camkittest::FakeFault f;
  // With the listing refused, the connect must fail as a whole: the status stays disconnected and
  // the picture stream is not asked for.
  f.statusLine = "HTTP/1.0 401 Unauthorized";
  m_cam.SetFault("/axis-cgi/admin/param.cgi", f);
  LITE_CONNECT_PARAM p = Record("P1344");
  EXPECT_FALSE(driver.OnConnectBase(&p));
  EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(m_cam.CountOf("/mjpg/1/video.mjpg"), 0u);
  // The same driver and record connect once the fault is gone, so a failed attempt may leave
  // nothing behind that blocks the next one.
  m_cam.ClearFault("/axis-cgi/admin/param.cgi");
  ServeMjpeg();
  EXPECT_TRUE(driver.OnConnectBase(&p));
  EXPECT_TRUE(driver.OnDisconnectBase());
}

TEST_F(AxisDriverTest, RtspFormatsAndTransports) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  // The aliases put the server's two streams under the paths an Axis camera uses: the H.264 one
  // without a channel, the MPEG-4 one for channel 2, as in the last row below.
  rtspgst::GstServer server("none", 60, "/h264,/mpeg4", "user", "secret",
                            {"--alias", "axis-media/media.amp=/h264", "--alias", "mpeg4/2/media.amp=/mpeg4"});
  ASSERT_TRUE(server.WaitReady());
  // The RTSP port parameter names the real server, while a tunnelled session comes in on the fake
  // camera's web port and is relayed from there.
  m_cam.RelayTunnels(server.Port());
  m_cam.SetParam("Network.RTSP.Port", std::to_string(server.Port()));
  m_cam.SetParam("Properties.Audio.Audio", "yes");
  m_cam.SetParam("Properties.Audio.Format", "aac");
  m_cam.SetParam("Audio.A0.Enabled", "yes");
  m_cam.SetParam("Audio.A1.Enabled", "yes");
  struct Case {
    const char* format;
    long channel;
    LITE_PROTOCOL protocol;
    const char* sdp;  // null: the description cannot be had
    PacketType audio;
  };
  // The rtpmap line of the description decides the AAC type: 8000/2 gives kPACKET_TYPE_AAAC_8K_2CH
  // and 16000/1 gives kPACKET_TYPE_AAAC. Without a description the driver still connects and
  // reports kPACKET_TYPE_AAAC.
  const Case cases[] = {
      {"h264", 1, LITE_PROTOCOL_UDP, "v=0\r\na=rtpmap:97 mpeg4-generic/8000/2\r\n", kPACKET_TYPE_AAAC_8K_2CH},
      {"h264", 1, LITE_PROTOCOL_TCP, "a=rtpmap:97 mpeg4-generic/16000/1\r\n", kPACKET_TYPE_AAAC},
      {"h264", 1, LITE_PROTOCOL_HTTP, nullptr, kPACKET_TYPE_AAAC},
      {"mpeg4", 2, LITE_PROTOCOL_TCP, "a=rtpmap:97 mpeg4-generic/8000/2\r\n", kPACKET_TYPE_AAAC_8K_2CH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " protocol " + std::to_string(c.protocol));
    m_cam.SetParam("Layout.DefaultVideoFormat", c.format);
    const std::string sdpPath = "/mpeg4/" + std::to_string(c.channel) + "/video.sdp";
    if (c.sdp) {
      m_cam.Answer(sdpPath, camkittest::HttpAnswer(200, "OK", c.sdp));
    } else {
      m_cam.Answer(sdpPath, camkittest::HttpAnswer(404, "Not Found", ""));
    }
    // The camera is shared by the rows, so old requests must go first. Otherwise the tunnel of the
    // HTTP row would be counted in the MPEG-4 row after it, which uses TCP and expects none.
    m_cam.ClearLog();
    CAxisIPCam driver;
    LITE_CONNECT_PARAM p = Record("P1344", c.channel, c.protocol);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_TRUE(WaitUntil([&] { return driver.GetChStatus() == qvCamConnected; }, 15000));
    PacketType audio = kPACKET_TYPE_NONE;
    EXPECT_TRUE(driver.GetAudioPacketType(&audio));
    EXPECT_EQ(audio, c.audio);
    EXPECT_EQ(m_cam.CountOf("/mjpg/" + std::to_string(c.channel) + "/video.mjpg"), 0u);
    EXPECT_EQ(m_cam.CountOf("/axis-cgi/audio/receive.cgi"), 0u);  // AAC comes in the RTSP session
    // RTSP over HTTP marks its requests with the media type application/x-rtsp-tunnelled, which
    // tells them from the parameter and description requests on the same port.
    int tunnels = 0;
    for (const FakeRequest& r : m_cam.Log()) {
      if (r.Header("Accept").find("x-rtsp-tunnelled") != std::string::npos) ++tunnels;
    }
    EXPECT_EQ(tunnels > 0, c.protocol == LITE_PROTOCOL_HTTP);
    if (std::string(c.format) == "mpeg4") {
      // An MPEG-4 picture start code followed by a byte whose top two bits are 00, which means an
      // intra picture. The words below are such start codes read as little-endian: 00 00 01 B6
      // becomes 0xB6010000.
      const BYTE intraB6[] = {0, 0, 1, 0xB6, 0x10};
      PacketType type = kPACKET_TYPE_NONE;
      EXPECT_TRUE(driver.GetVideoPacketType(&type, 0xB6010000u));
      EXPECT_EQ(type, kPACKET_TYPE_P);  // only headers and user data mark key frames
      EXPECT_TRUE(driver.GetVideoPacketType(&type, 0xB2010000u));
      EXPECT_EQ(type, kPACKET_TYPE_I);
      // For MPEG-4 the form that takes the bytes gives no answer, even for this intra picture; the
      // type comes from the start code word.
      EXPECT_FALSE(driver.GetVideoPacketType(&type, intraB6, 5));
    }
    EXPECT_TRUE(driver.OnDisconnectBase());
  }
}

TEST_F(AxisDriverTest, PtzPresetsAndOutputs) {
  ServeMjpeg();
  m_cam.SetParam("Properties.PTZ.PTZ", "yes");
  CAxisIPCam driver;
  LITE_CONNECT_PARAM p = Record("P1344");
  ASSERT_TRUE(driver.OnConnectBase(&p));
  ASSERT_TRUE(WaitUntil([&] { return driver.GetChStatus() == qvCamConnected; }, 10000));
  const std::string ptz = "/axis-cgi/com/ptz.cgi";

  m_cam.ClearLog();
  // Twelve calls give eight requests. The repeated -3 is not sent again, a joystick value of 10 is
  // dropped whole, and zoom factors 0 and 400 are refused, while 4.0 goes out as 400. PanStop is
  // sent although the last pan order was already 0,0, so the check for repeats does not hold it
  // back.
  driver.PTZbyJoystick(-3, 0, 0);
  driver.PTZbyJoystick(-3, 0, 0);
  driver.PTZbyJoystick(0, 0, 0);
  driver.PTZbyJoystick(0, 0, 9);
  driver.PTZbyJoystick(10, 0, 0);
  driver.AreaZoom(160, 120, 4.0f);
  driver.AreaZoom(160, 120, 0.0f);
  driver.AreaZoom(160, 120, 400.0f);
  driver.PanStop();
  driver.ZoomWide();
  driver.Home();
  driver.FocusNear();
  EXPECT_EQ(TargetsOf(ptz), (std::vector<std::string>{
                                "/axis-cgi/com/ptz.cgi?continuouspantiltmove=-26,0",
                                "/axis-cgi/com/ptz.cgi?continuouspantiltmove=0,0",
                                "/axis-cgi/com/ptz.cgi?continuouszoommove=90",
                                "/axis-cgi/com/ptz.cgi?areazoom=160,120,400&imagewidth=320&imageheight=240",
                                "/axis-cgi/com/ptz.cgi?continuouspantiltmove=0,0",
                                "/axis-cgi/com/ptz.cgi?continuouszoommove=-55",
                                "/axis-cgi/com/ptz.cgi?move=home",
                                "/axis-cgi/com/ptz.cgi?rfocus=-2500",
                            }));

  m_cam.ClearLog();
  // Slots count from 0 and this model's preset numbers from 1, so slot 0 is asked for as 1.
  // Storing a preset sends just its name, percent-encoded byte by byte: the two UTF-8 bytes C3 A9
  // become %c3%a9.
  driver.GoToPreset(0);
  driver.ClearPreset(4);  // an empty slot: nothing
  driver.SetPreset(2, "a b/\xc3\xa9");
  m_cam.Answer("/axis-cgi/io/output.cgi", camkittest::HttpAnswer(200, "OK", ""));  // the orders are taken
  // Output 0 is port 1 on the camera; "/" switches it on and "\" off. The second identical order
  // and the order for an output the model lacks send nothing, so four calls give two requests.
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(1, true);  // P1344 has one output
  driver.SetDOLevel(0, false);
  std::vector<std::string> sent;
  // The input poll keeps its own turn and may fall between these.
  for (const FakeRequest& r : m_cam.Log())
    if (r.target.rfind("/axis-cgi/io/input.cgi", 0) != 0) sent.push_back(r.target);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "/axis-cgi/com/ptz.cgi?gotoserverpresetno=1",
                      "/axis-cgi/com/ptzconfig.cgi?setserverpresetname=a%20b%2f%c3%a9",
                      "/axis-cgi/io/output.cgi?action=1:/",
                      "/axis-cgi/io/output.cgi?action=1:\\",
                  }));

  // Preset names come from the camera's preset group (P1344 numbers from 1).
  m_cam.SetParam("PTZ.Preset.P0.Position.P1.Name", "Gate");
  m_cam.SetParam("PTZ.Preset.P0.Position.P3.Name", "Dock");
  // The returned pointer leads into the driver's own name table, so this plants a name the camera
  // does not have. The sync must empty such slots as well as fill the listed ones: P1 goes to slot
  // 0, P3 to slot 2.
  strcpy(const_cast<char*>(driver.GetPresetName(5)), "stale");
  EXPECT_TRUE(driver.SyncPresetPoint());
  EXPECT_STREQ(driver.GetPresetName(0), "Gate");
  EXPECT_STREQ(driver.GetPresetName(2), "Dock");
  EXPECT_STREQ(driver.GetPresetName(5), "");
  // There are 16 slots, 0 to 15; an index past them gives an empty string, not a null pointer.
  EXPECT_STREQ(driver.GetPresetName(16), "");
  m_cam.ClearLog();
  // Slot 2 has a name since the sync, so clearing it now sends a request, with preset number 2 + 1
  // = 3.
  driver.ClearPreset(2);
  EXPECT_EQ(TargetsOf("/axis-cgi/com/ptzconfig.cgi"),
            (std::vector<std::string>{"/axis-cgi/com/ptzconfig.cgi?removeserverpresetno=3"}));
  EXPECT_TRUE(driver.OnDisconnectBase());
  EXPECT_FALSE(driver.SyncPresetPoint());
}

TEST_F(AxisDriverTest, ServersAndOldNumbering) {
  ServeMjpeg(3);
  ServeMjpeg(5);
  ServeMjpeg(1);
  // The camera suffix depends on model and channel: the 2400 gets it on channel 3 but not on
  // channel 5, and the 212 goes without. The 212 also numbers presets from 0, so slot 0 stays 0
  // there.
  struct Case {
    const char* model;
    long channel;
    const char* pan;
    const char* preset;
  } cases[] = {
      {"2400", 3, "/axis-cgi/com/ptz.cgi?continuouspantiltmove=35,0&camera=3",
       "/axis-cgi/com/ptz.cgi?gotoserverpresetno=1&camera=3"},
      {"2400", 5, "/axis-cgi/com/ptz.cgi?continuouspantiltmove=35,0", "/axis-cgi/com/ptz.cgi?gotoserverpresetno=1"},
      {"212", 1, "/axis-cgi/com/ptz.cgi?continuouspantiltmove=35,0", "/axis-cgi/com/ptz.cgi?gotoserverpresetno=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " channel " + std::to_string(c.channel));
    CAxisIPCam driver;
    LITE_CONNECT_PARAM p = Record(c.model, c.channel);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    // Drops the commands of the row before, which went to the same camera and path.
    m_cam.ClearLog();
    driver.PanRight();
    driver.GoToPreset(0);
    EXPECT_EQ(TargetsOf("/axis-cgi/com/ptz.cgi"), (std::vector<std::string>{c.pan, c.preset}));
    EXPECT_TRUE(driver.OnDisconnectBase());
  }

  // The position group of the other models: the number after ':' picks the
  // slot; 0 and 17 pick none.
  m_cam.SetParam("PTZ.PresetPos.P0.Pos", "Door~abs:3");
  m_cam.SetParam("PTZ.PresetPos.P1.Pos", "Far~abs:17");
  m_cam.SetParam("PTZ.PresetPos.P2.Pos", "Zero~abs:0");
  CAxisIPCam driver;
  LITE_CONNECT_PARAM p = Record("213");
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_TRUE(driver.SyncPresetPoint());
  // "Door~abs:3" puts the text before "~" into slot 3 - 1 = 2. The loop goes over all 16 slots to
  // show that the entries with 0 and 17 did not land in some other one.
  for (int i = 0; i < 16; ++i) EXPECT_STREQ(driver.GetPresetName(i), i == 2 ? "Door" : "") << i;
  EXPECT_TRUE(driver.OnDisconnectBase());
}

TEST(AxisDriverStatics, FactoryAnswers) {
  EXPECT_EQ(CAxisIPCam::GetBrandCount(), 1);
  EXPECT_EQ(CAxisIPCam::GetBrand(0), LITE_BRAND_AXIS);
  EXPECT_EQ(CAxisIPCam::GetBrand(1), LITE_BRAND_NONE);
  EXPECT_EQ(CAxisIPCam::GetModelCount(), 110);
  EXPECT_STREQ(CAxisIPCam::GetModelName(109), "IS-240");
  // The table has 110 entries, so 109 is the last valid index. Outside it a name is null and a
  // brand is LITE_BRAND_NONE; callers must check a name before using it.
  EXPECT_EQ(CAxisIPCam::GetModelName(110), nullptr);
  EXPECT_EQ(CAxisIPCam::GetModelBrand(106), LITE_BRAND_VIDEOSEC);
  EXPECT_EQ(CAxisIPCam::GetModelBrand(-1), LITE_BRAND_NONE);
  EXPECT_EQ(CAxisIPCam::GetModelIndex("212 PTZ-V"), 18);
  // The lookup wants the whole name: "212 PTZ" is just the beginning of "212 PTZ-V" and finds
  // nothing.
  EXPECT_EQ(CAxisIPCam::GetModelIndex("212 PTZ"), -1);
  CAxisIPCam driver;
  PacketType type = kPACKET_TYPE_AG711;
  // Without a model both calls fail, but they treat the caller's variable differently: the audio
  // call leaves it as it was, the video call sets it to kPACKET_TYPE_NONE.
  EXPECT_FALSE(driver.GetAudioPacketType(&type));  // no model yet
  EXPECT_EQ(type, kPACKET_TYPE_AG711);
  EXPECT_FALSE(driver.GetVideoPacketType(&type, 0u));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
}

}  // namespace
}  // namespace axistest
