// The Sony driver against the fake camera: what the connect inquiries decide
// (stream, audio codec and its order, motion, the MJPEG-only frame rate),
// the failure paths, packet typing, the sub-stream sources, and the PTZ,
// preset and output commands of each dialect.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Sony/SonyFake.h"
#include "IPCamNAS/Sony/SonyIPCam.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace sonytest {
namespace {

using camkittest::WaitUntil;
using Strings = std::vector<std::string>;

// The members are built in declaration order before a test body runs and destroyed in reverse
// after it. A driver declared inside a test body is therefore gone before the fake camera it talks
// to. Each TEST_F gets its own fixture, so pages and request logs do not carry over from one test
// to the next.
class SonyDriverTest : public ::testing::Test {
 protected:
  // The record points at the port of m_cam, so a test that runs its own fake camera has to build
  // its record itself. The channel matters for the video server, whose pages and commands carry a
  // channel number.
  LITE_CONNECT_PARAM Record(const char* model, long channel = 1) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SONY);
    p.Brand = LITE_BRAND_SONY;
    p.Channel = channel;
    return p;
  }
  // Connects model with the camera inquiry answering camera.
  void Connect(CSonyIPCam& driver, const char* model, const std::string& camera, long channel = 1) {
    // The page has to be in place before the connect, because the driver asks for it while
    // OnConnectBase runs. Calling Connect again replaces the answer for the next driver.
    m_cam.Page("inq=camera", camera);
    LITE_CONNECT_PARAM p = Record(model, channel);
    // ASSERT_TRUE needs a function returning void and leaves just this helper when it fails. The
    // calling test goes on with its next line.
    ASSERT_TRUE(driver.OnConnectBase(&p));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSonyFakeCamera m_cam;
};

TEST_F(SonyDriverTest, ConnectFollowsTheCameraState) {
  // One row is a model, the pages it is served and what the driver must make of them. The commands
  // are compared as a whole list, so a missing, extra or reordered command fails the row.
  struct Case {
    const char* model;
    const char* camera;  // the camera inquiry ("" for the video server's own pages)
    const char* imageFormat;
    const char* stream;
    // The video server uses the same path for both codecs, so for its rows this value is what
    // tells MJPEG from MPEG-4.
    eCompressType compress;
    PacketType audio;
    // Kept apart from the audio type because the two are decided separately. The row with
    // AudioIn=off still reports G.711 mu-law as its packet type, but must not open the audio
    // stream.
    bool audioStream;
    const char* motion;  // the motion request's path, or ""
    Strings commands;
  };
  // In the first video server row, channel 1 has codec 0 and channel 2 has codec 1. MJPEG is
  // expected, so a driver that read the other channel's entry would report MPEG-4 and fail.
  const Case cases[] = {
      // Generation 5: H.264, 40 kbit/s G.726 as it is.
      {"SNC-CH140",
       "ImageCodec1=h264&AudInCodec=g726_40&AudioIn=on",
       "",
       "/h264",
       COMPRESS_H264,
       kPACKET_TYPE_G726_40_B_RS2,
       true,
       "/command/mddata.cgi",
       {"/command/motiondetection.cgi?MdAlarmData=on"}},
      // Generation 3: the 40 kbit/s stream is switched to 32; H.264 leaves
      // the motion data off.
      {"SNC-CS50",
       "ImageCodec=h264&AudInCodec=g726_40&AudioIn=on",
       "",
       "/h264",
       COMPRESS_H264,
       kPACKET_TYPE_G726_32_B_RS2,
       true,
       "",
       {"/command/camera.cgi?AudInCodec=g726_32"}},
      {"SNC-P5",
       "ImageCodec=mpeg4&AudInCodec=g711_64&AudioIn=off",
       "",
       "/mpeg4",
       COMPRESS_MPEG4,
       kPACKET_TYPE_AG711_MULAW,
       false,
       "/command/alarmdata.cgi",
       {"/command/motiondetection.cgi?MdAlarmData=on"}},
      {"SNC-CH120",
       "ImageCodec1=jpeg&AudInCodec=g726_24",
       "",
       "/mjpeg",
       COMPRESS_MJPEG,
       kPACKET_TYPE_G726_24_B_RS3,
       false,
       "/command/mddata.cgi",
       {"/command/system.cgi?AlarmData=on", "/command/motiondetection.cgi?MdAlarmData=on"}},
      // The video server: its image-format page picks the codec of the
      // channel, audio is G.711.
      {"SNT-V704",
       "",
       "Vi1ImageCodec=0&Vi2ImageCodec=1",
       "/command/image.cgi",
       COMPRESS_MJPEG,
       kPACKET_TYPE_AG711_MULAW,
       false,
       "",
       {}},
      {"SNT-V704",
       "",
       "Vi1ImageCodec=1",
       "/command/image.cgi",
       COMPRESS_MPEG4,
       kPACKET_TYPE_AG711_MULAW,
       false,
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.camera + c.imageFormat);
    // A fresh camera for each row starts with an empty log, so the counts and the command list
    // below belong to this row alone.
    CSonyFakeCamera cam;
    // Both codec pages are set for each row, and the one that does not apply is empty. A driver
    // that read the wrong page would find no codec there.
    cam.Page("inq=camera", c.camera);
    cam.Page("inq=imageformat", c.imageFormat);
    cam.Page("inq=sound", "AudioIn=0");
    CSonyIPCam driver;
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(c.model, cam.Port(), LITE_MANUFACTORER_SONY);
    p.Brand = LITE_BRAND_SONY;
    ASSERT_TRUE(driver.OnConnectBase(&p));
    // Connecting, or connected already: the stream's first picture may be in.
    EXPECT_NE(driver.GetChStatus(), qvCamDisconnect);
    // The stream is requested beside the connect, not necessarily before it returns, so the test
    // waits for the request instead of reading the count at once.
    EXPECT_TRUE(cam.WaitCount(c.stream, 1, 5000));
    EXPECT_EQ(driver.GetCompressType(), c.compress);
    PacketType audio = kPACKET_TYPE_NONE;
    // This must succeed for rows without an audio stream too, since the type follows the codec and
    // not the AudioIn switch.
    EXPECT_TRUE(driver.GetAudioPacketType(&audio));
    EXPECT_EQ(audio, c.audio);
    if (c.motion[0] != '\0') {
      EXPECT_TRUE(cam.WaitCount(c.motion, 1, 5000));
    }
    if (c.audioStream) {
      EXPECT_TRUE(cam.WaitCount("/audio", 1, 5000));
    }
    // An unwanted audio or motion request would come from the background, so a count of zero taken
    // right after the connect would prove little. The pause gives such a request time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!c.audioStream) {
      EXPECT_EQ(cam.CountOf("/audio"), 0u);
    }
    if (c.motion[0] == '\0') {
      // The two motion paths belong to different generations. Adding them up catches a request to
      // either one.
      EXPECT_EQ(cam.CountOf("/command/mddata.cgi") + cam.CountOf("/command/alarmdata.cgi"), 0u);
    }
    EXPECT_EQ(cam.Commands(), c.commands);
    // The first request for the stream must already carry the credentials, without a refused
    // attempt before it. If no request was logged, at() throws and the test fails there, where
    // operator[] would be undefined behaviour.
    EXPECT_EQ(cam.LogOf(c.stream).at(0).Header("Authorization"), "Basic " + camkittest::Base64("admin:secret"));
    // Connecting: the connect asks nothing again. Its own inquiries are
    // counted: the receivers and the I/O poller (its own inquiries) go on
    // asking beside it.
    const auto connectInquiries = [&] {
      size_t n = 0;
      // The conditional operator binds more loosely than ||, so the whole chain of comparisons is
      // its condition and each matching request adds one.
      for (const camkittest::FakeRequest& r : cam.LogOf("/command/inquiry.cgi"))
        n += r.query == "inq=camera" || r.query == "inq=imageformat" || r.query == "inq=sound" ? 1 : 0;
      return n;
    };
    // Taken as a baseline, because how many inquiries a connect makes depends on the model. The
    // second connect must return true and leave this number as it is.
    const size_t asked = connectInquiries();
    EXPECT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(connectInquiries(), asked);
    EXPECT_TRUE(driver.OnDisconnectBase());
    EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect);
  }
}

TEST_F(SonyDriverTest, RefusedConnects) {
  CSonyIPCam unknown;
  LITE_CONNECT_PARAM p = Record("SNC-XX1");
  EXPECT_FALSE(unknown.OnConnectBase(&p));
  // An unknown model is turned down before anything goes over the network.
  EXPECT_TRUE(m_cam.Log().empty());

  // The reachability probe must be answered; nothing else is asked then.
  m_cam.ErasePage("inq=system");
  CSonyIPCam driver;
  p = Record("SNC-P5");
  EXPECT_FALSE(driver.OnConnectBase(&p));
  EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect);
  // Gives a receiver or poller started by mistake time to send a request, so that the single
  // logged request below means something.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // An assertion and not an expectation, since the next line indexes the log.
  ASSERT_EQ(m_cam.Log().size(), 1u);
  EXPECT_EQ(m_cam.Log()[0].target, "/command/inquiry.cgi?inq=system");

  // A format without a known prefix connects without a video stream.
  m_cam.Page("inq=system", "ModelName=SNC-P5");
  m_cam.ClearLog();
  // The same driver object is used again, so this also shows that a refused connect leaves it able
  // to connect. The value "mjpeg" does not begin with "jpeg", "mpeg4" or "h264", so no codec is
  // chosen.
  Connect(driver, "SNC-P5", "ImageCodec=mjpeg");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m_cam.CountOf("/mpeg4") + m_cam.CountOf("/mjpeg") + m_cam.CountOf("/h264"), 0u);
  PacketType type = kPACKET_TYPE_NONE;
  // Read as little-endian bytes the number is 00 00 01 B6, the MPEG-4 picture start code. It is
  // still not typed, because the driver has no video codec to judge it by.
  EXPECT_FALSE(driver.GetVideoPacketType(&type, 0xB6010000u));
  driver.OnDisconnectBase();
}

TEST_F(SonyDriverTest, MjpegOnlyCameraAsksTheStoredFrameRate) {
  // The first value is what is stored, the second the request it must lead to. 30 is taken as it
  // is, while 45 and -1 are out of range and fall back to 15.
  const std::pair<const char*, const char*> cases[] = {
      {"45", "/image?speed=15"}, {"-1", "/image?speed=15"}, {"30", "/image?speed=30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record("SNC-CS3");
    CAMERA_VIDEO_PARAM video;
    video.FramerateValue = c.first;
    // The flags start at zero and just the frame rate is marked. The save has to come before the
    // connect, which is when the stored rate is turned into the stream request.
    CAMERA_PARAM_INI flags{};
    flags.FramerateInIni = TRUE;
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
    CSonyIPCam driver;
    ASSERT_TRUE(driver.OnConnectBase(&p));
    // Stops the test if no stream request came, since the first log entry is read below.
    ASSERT_TRUE(m_cam.WaitCount("/image", 1, 5000));
    driver.OnDisconnectBase();
    EXPECT_EQ(m_cam.LogOf("/image").at(0).target, c.second);
    // The models without MPEG-4 are probed on their system-information page.
    size_t system = 0, sysinfo = 0;
    for (const FakeRequest& r : m_cam.LogOf("/command/inquiry.cgi")) {
      // A comparison yields 0 or 1 when added, so these lines count the matching inquiries.
      system += r.query == "inq=system";
      sysinfo += r.query == "inq=sysinfo";
    }
    EXPECT_EQ(system, 0u);
    EXPECT_EQ(sysinfo, 1u);
  }
}

TEST_F(SonyDriverTest, PacketTyping) {
  const std::pair<const char*, PacketType> audio[] = {{"g711_64", kPACKET_TYPE_AG711_MULAW},
                                                      {"g726_32", kPACKET_TYPE_G726_32_B_RS2},
                                                      {"g726_16", kPACKET_TYPE_G726_16_B_RS2}};
  for (const auto& a : audio) {
    // A new driver for each codec, so that a type left from the round before cannot pass for the
    // new one.
    CSonyIPCam driver;
    Connect(driver, "SNC-CH140", std::string("ImageCodec1=mpeg4&AudInCodec=") + a.first);
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(driver.GetAudioPacketType(&type));
    EXPECT_EQ(type, a.second) << a.first;
    driver.OnDisconnectBase();
  }
  CSonyIPCam driver;
  PacketType type = kPACKET_TYPE_NONE;
  Connect(driver, "SNC-CH140", "ImageCodec1=mpeg4&AudInCodec=pcm");
  EXPECT_FALSE(driver.GetAudioPacketType(&type));  // no known codec: no audio
  EXPECT_FALSE(driver.GetVideoPacketType(&type, 0x000001B0u));
  // A sequence start code (B0) with a picture start code (B6) from offset 5. In MPEG-4 the top two
  // bits after B6 give the picture type: 0x10 is 0001 0000, so 00, an intra picture.
  const BYTE header[] = {0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB6, 0x10};
  // Here the byte after B6 is 0x50, or 0101 0000, whose top bits 01 mean a predicted picture.
  const BYTE picture[] = {0x00, 0x00, 0x01, 0xB6, 0x50, 0x22};
  EXPECT_TRUE(driver.GetVideoPacketType(&type, header, sizeof(header)));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_TRUE(driver.GetVideoPacketType(&type, picture, sizeof(picture)));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  driver.OnDisconnectBase();
}

TEST_F(SonyDriverTest, SubStreamSources) {
  // The body is four bytes of text, matching the Content-Length, and not a real picture. The test
  // counts snapshot requests and does not look at decoded images.
  m_cam.Answer("/oneshotimage.jpg", camkittest::HttpAnswer(200, "OK", "jpeg", "Content-Length: 4\r\n"));
  {
    // Generation 2 with MPEG-4: the JPEG size is set and snapshots feed both.
    CSonyIPCam driver;
    Connect(driver, "SNC-P5", "ImageCodec=mpeg4");
    // Clearing after the connect keeps the connect's own commands out of the exact list compared
    // below.
    m_cam.ClearLog();
    EXPECT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
    EXPECT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // served already
    // One command for two connects: the first sets the JPEG size, and the second joins the source
    // that is already running.
    EXPECT_EQ(m_cam.Commands(), (Strings{"/command/camera.cgi?JpQuality=5&JpImageSize=320,0"}));
    ASSERT_TRUE(m_cam.WaitCount("/oneshotimage.jpg", 1, 5000));
    EXPECT_TRUE(driver.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
    EXPECT_EQ(driver.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
    // The shared source runs on for CIF.
    const size_t fetched = m_cam.CountOf("/oneshotimage.jpg");
    EXPECT_TRUE(m_cam.WaitCount("/oneshotimage.jpg", fetched + 1, 5000));
    EXPECT_TRUE(driver.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
    // Read straight after the last sub-stream is disconnected. The count must then hold still for
    // 300 ms, so the disconnect may not return while the source can still send another request.
    const size_t stopped = m_cam.CountOf("/oneshotimage.jpg");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_cam.CountOf("/oneshotimage.jpg"), stopped);
    // Neither of the two types served above, forced in by the cast. It must be refused and not
    // taken for one of them.
    EXPECT_FALSE(driver.OnDualStreamingConnect(static_cast<DUAL_STREAM_TYPE>(7)));
    driver.OnDisconnectBase();
  }
  {
    // A restriction model whose second stream is not JPEG is left as it is:
    // snapshots.
    m_cam.ClearLog();
    CSonyIPCam driver;
    Connect(driver, "SNC-CH210", "ImageCodec1=h264&ImageCodec2=mpeg4");
    EXPECT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));
    ASSERT_TRUE(m_cam.WaitCount("/oneshotimage.jpg", 1, 5000));
    EXPECT_EQ(m_cam.CountOf("/image2"), 0u);
    // The log was cleared before the connect here, so it also holds the connect's commands. That
    // is why the test looks for the parameter in each command and does not compare the whole list.
    for (const std::string& c : m_cam.Commands()) EXPECT_EQ(c.find("ImageCodec2"), std::string::npos) << c;
    driver.OnDualStreamingDisconnect(kDUAL_STREAM_CIF);
    driver.OnDisconnectBase();
  }
  {
    // Another newest camera gets its second stream set to JPEG; where that
    // stream is refused, a JPEG main stream feeds the sub-streams itself.
    m_cam.ClearLog();
    CSonyIPCam driver;
    Connect(driver, "SNC-CH140", "ImageCodec1=jpeg&ImageCodec2=jpeg");
    m_cam.ClearLog();
    EXPECT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));
    EXPECT_EQ(
        m_cam.Commands(),
        (Strings{"/command/camera.cgi?ImageCodec2=jpeg&ImageSize2=320,240&Bandwidth2=0.5&FrameRate2=3&Quality2=8"}));
    // Read without waiting, so the probe has to be finished by the time OnDualStreamingConnect
    // returns.
    EXPECT_EQ(m_cam.CountOf("/image2"), 1u);  // the probe
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The total is still the one probe, so neither snapshots nor the second stream were started
    // after it.
    EXPECT_EQ(m_cam.CountOf("/oneshotimage.jpg") + m_cam.CountOf("/image2"), 1u);
    driver.OnDualStreamingDisconnect(kDUAL_STREAM_CIF);
    driver.OnDisconnectBase();
  }
}

// One row connects a model, runs act on the driver and compares the commands it sent, in order. An
// action that must send nothing is tested by leaving it out of the list.
struct PtzCase {
  const char* model;
  const char* camera;  // the camera inquiry
  std::function<void(CSonyIPCam&)> act;
  Strings commands;
};

TEST_F(SonyDriverTest, PtzCommandsOfTheDialects) {
  // The fourth field is the focus, in hex. A near step from 0x1200 gives 0x1520, which is 0x320 or
  // 800 more, and the far step stops at 0x1000. One dialect sends the other three fields back
  // unchanged, the other leaves them empty.
  m_cam.Page("inq=ptzf", "AbsolutePTZF=1234,5678,4000,1200");
  const PtzCase cases[] = {
      {"SNC-P5",
       "",
       [](CSonyIPCam& d) {
         d.PanRight();
         d.UpLeft();
         d.PanStop();
       },
       {"/command/ptzf.cgi?Move=right,8", "/command/ptzf.cgi?Move=up-left,4", "/command/ptzf.cgi?Move=stop,motor"}},
      {"SNC-CM120",
       "",
       [](CSonyIPCam& d) {
         d.TiltUp();
         d.Home();
       },
       {"/command/ptzf.cgi?Move=up,10", "/command/ptzf.cgi?AbsolutePanTilt=0000,0000,20"}},
      {"SNC-RH124",
       "",
       [](CSonyIPCam& d) {
         // Pan and zoom have separate stops in this dialect: stop,zoom here, and stop,motor for a
         // move. The last number of the home command differs by model, as 20, 7 and 24 in these
         // rows show.
         d.PanLeft();
         d.Home();
         d.ZoomTele();
         d.ZoomStop();
       },
       {"/command/ptzf.cgi?Move=left,15", "/command/ptzf.cgi?AbsolutePanTilt=0000,0000,7",
        "/command/ptzf.cgi?Move=tele,4", "/command/ptzf.cgi?Move=stop,zoom"}},
      {"SNT-EX104",
       "",
       [](CSonyIPCam& d) {
         d.PanLeft();
         d.Home();
       },
       {"/command/ptzf.cgi?Move=left,80", "/command/ptzf.cgi?AbsolutePanTilt=0000,0000,24"}},
      {"SNC-RZ30",
       "",
       [](CSonyIPCam& d) {
         // These are VISCA messages, from 81 to the closing FF. A pan-tilt drive (01 06 01)
         // carries pan speed, tilt speed and one direction byte for each axis, where 03 means no
         // movement. The stop is therefore speeds 00 00 with directions 03 03.
         d.PanRight();
         d.Home();
         d.ZoomWide();
         d.TiltStop();
       },
       {"/command/ptzf.cgi?visca=8101060108080103FF", "/command/ptzf.cgi?visca=81010604FF",
        "/command/ptzf.cgi?visca=8101040734FF", "/command/ptzf.cgi?visca=8101060100000303FF"}},
      // The video server's focus words are the other way round.
      {"SNT-V704",
       "",
       [](CSonyIPCam& d) {
         d.PanRight();
         d.FocusNear();
         d.AutoFocus();
       },
       {"/command/ptzf.cgi?ChannelNo=1&Ptzfright", "/command/ptzf.cgi?ChannelNo=1&Ptzffar",
        "/command/camera.cgi?FocusMode=auto"}},
      {"SNC-CH160",
       "",
       [](CSonyIPCam& d) {
         // This model has no pan or tilt and takes relative steps on a page of its own. Tele is a
         // positive zoom step and near a negative focus step.
         d.ZoomTele();
         d.FocusNear();
         d.AutoFocus();
       },
       {"/command/focuszoom.cgi?FzRelativeZF=40", "/command/focuszoom.cgi?FzRelativeFocus=-10",
        "/command/focuszoom.cgi?FzMove=onepushaf,8"}},
      // Absolute focus steps, limited at 0x1000.
      {"SNC-RH124",
       "",
       [](CSonyIPCam& d) { d.FocusFar(); },
       {"/command/camera.cgi?FocusMode=manual", "/command/ptzf.cgi?AbsolutePTZF=1234,5678,4000,1000"}},
      {"SNC-P5",
       "",
       [](CSonyIPCam& d) { d.FocusNear(); },
       {"/command/camera.cgi?FocusMode=manual", "/command/ptzf.cgi?AbsolutePTZF=,,,1520"}},
      // Click to centre and area zoom on a 320 x 240 picture.
      {"SNC-P5",
       "ImageCodec=mpeg4&M4ImageSize=640,480",
       [](CSonyIPCam& d) { d.Move(320, 240); },
       {"/command/ptzf.cgi?AreaZoom=320,240,0,0"}},
      {"SNC-RH124",
       "ImageCodec1=h264&ImageSize1=1280,720",
       [](CSonyIPCam& d) {
         // Offsets are taken from the centre (160,120) and scaled to the picture, here by 4 and 3.
         // Point (0,0) gives -640,-360 and (240,180) gives 320,180. Factor 2 halves 1280x720 to an
         // area of 640x360. The factors 0 and 400 send nothing.
         d.Move(0, 0);
         d.AreaZoom(240, 180, 2.0f);
         d.AreaZoom(1, 1, 0.0f);
         d.AreaZoom(1, 1, 400.0f);
       },
       {"/command/ptzf.cgi?AreaZoom=-640,-360,0,0,Image1", "/command/ptzf.cgi?AreaZoom=320,180,640,360,Image1"}},
      // Joystick: quantised, only changes sent; out of range nothing.
      {"SNC-P5",
       "",
       [](CSonyIPCam& d) {
         // 5 and 6 fall into the same step, so the second call is silent. Going to zoom stops the
         // motor first and then sends tele. The 10 is out of range and the whole call is dropped,
         // so not even the running zoom is stopped.
         d.PTZbyJoystick(5, 0, 0);
         d.PTZbyJoystick(6, 0, 0);
         d.PTZbyJoystick(0, 0, 2);
         d.PTZbyJoystick(10, 0, 0);
       },
       {"/command/ptzf.cgi?Move=right,8", "/command/ptzf.cgi?Move=stop,motor", "/command/ptzf.cgi?Move=tele,4"}},
      {"SNC-RZ30",
       "",
       [](CSonyIPCam& d) {
         // Pan 5 and tilt 2 become the speed bytes 09 and 03. The second call leaves both as they
         // were, so just the zoom message goes out, where 33 is wide at speed 3.
         d.PTZbyJoystick(5, 2, 0);
         d.PTZbyJoystick(5, 2, -4);
       },
       {"/command/ptzf.cgi?visca=8101060109030102FF", "/command/ptzf.cgi?visca=8101040733FF"}},
      {"SNC-RX530",
       "",
       [](CSonyIPCam& d) {
         // Full deflection 9 is scaled to 100. Unlike the dialects above, this one sends an
         // unchanged position again, so both calls appear in the list.
         d.PTZbyJoystick(9, -9, 0);
         d.PTZbyJoystick(9, -9, 0);
       },
       {"/command/ptzf.cgi?ContinuousPanTiltZoom=100,-100,0", "/command/ptzf.cgi?ContinuousPanTiltZoom=100,-100,0"}},
      // Presets: names encoded, numbers past the table nothing.
      {"SNC-P5",
       "",
       [](CSonyIPCam& d) {
         // The driver counts presets from 0 and the camera from 1, so index 0 is sent as 1 and
         // index 2 as 3. The & in the name has to be encoded, or it would begin a new query
         // parameter.
         d.SetPreset(0, "a b&c");
         d.GoToPreset(2);
         d.GoToPreset(16);
         d.SetPreset(16, "x");
       },
       {"/command/presetposition.cgi?PresetSet=1,a%20b%26c", "/command/presetposition.cgi?PresetCall=3,24"}},
      {"SNT-V704",
       "",
       [](CSonyIPCam& d) {
         d.SetPreset(1, "door");
         d.GoToPreset(1);
       },
       {"/command/presetset.cgi?ChannelNo=1&PresetNo=2&PresetName=door",
        "/command/presetcall.cgi?ChannelNo=1&PresetNo=2"}},
      {"SNC-RZ30", "", [](CSonyIPCam& d) { d.GoToPreset(11); }, {"/command/visca-gen.cgi?visca=810106211010020bFF"}},
      // Outputs: a state already set is not sent again.
      {"SNC-P5",
       "",
       [](CSonyIPCam& d) {
         // The second call repeats the state and is dropped, while going back to false is a change
         // and is sent. Output 1 sends nothing on this model, though the next row accepts that
         // index on another.
         d.SetDOLevel(0, true);
         d.SetDOLevel(0, true);
         d.SetDOLevel(0, false);
         d.SetDOLevel(1, true);
       },
       {"/command/main.cgi?Trigger=alarmouton", "/command/main.cgi?Trigger=alarmoutoff"}},
      {"SNC-CS3", "", [](CSonyIPCam& d) { d.SetDOLevel(1, true); }, {"/command/main.cgi?Trigger=alarmout2-on"}},
      {"SNC-CH160", "", [](CSonyIPCam& d) { d.SetDOLevel(0, true); }, {"/command/main.cgi?Trigger=alarmout1on"}},
      {"SNT-V704", "", [](CSonyIPCam& d) { d.SetDOLevel(3, true); }, {"/command/trigger.cgi?alarmout4on&ChannelNo=1"}},
  };
  int index = 0;
  for (const PtzCase& c : cases) {
    // Several models appear more than once, so the position in the table is needed to tell which
    // row failed.
    SCOPED_TRACE(std::to_string(index++) + " " + c.model);
    CSonyIPCam driver;
    Connect(driver, c.model, c.camera);
    m_cam.ClearLog();
    c.act(driver);
    // There is no wait here: each command must have reached the camera by the time the driver call
    // returns.
    EXPECT_EQ(m_cam.Commands(), c.commands);
    driver.OnDisconnectBase();
  }
}

TEST_F(SonyDriverTest, VideoServerJoystickIsPaced) {
  CSonyIPCam driver;
  Connect(driver, "SNT-V704", "");
  m_cam.ClearLog();
  driver.PTZbyJoystick(0, 0, 3);  // zoom in
  // The zoom value is still 3 but is not sent again: the list below holds a tele, its stop and the
  // pan.
  driver.PTZbyJoystick(5, 0, 3);  // pan: the zoom stops first, then the move
  // Read as soon as the second call returns, so the call itself has to sit out the pauses between
  // its commands.
  const std::vector<FakeRequest> log = m_cam.LogOf("/command/ptzf.cgi");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].target, "/command/ptzf.cgi?ChannelNo=1&Ptzftele");
  EXPECT_EQ(log[1].target, "/command/ptzf.cgi?ChannelNo=1&Ptzfzstop");
  EXPECT_EQ(log[2].target, "/command/ptzf.cgi?ChannelNo=1&Ptzfright");
  // The times are in milliseconds. Both gaps are checked, the one before the zoom stop and the one
  // between the stop and the pan.
  EXPECT_GE(log[1].atMs - log[0].atMs, 450u);
  EXPECT_GE(log[2].atMs - log[1].atMs, 450u);
  driver.OnDisconnectBase();
}

TEST_F(SonyDriverTest, PresetsMirrorTheCamera) {
  // The page is a list of number and name pairs. Numbers 1 and 3 land at indexes 0 and 2. The pair
  // numbered 40 and the one with x for a number must not upset the others.
  m_cam.Page("inq=presetposition", "PresetName=1,home,3,door,40,far,x,bad");
  CSonyIPCam driver;
  int count = 0;
  BOOL indexed = FALSE;
  EXPECT_FALSE(driver.SyncPresetPoint());  // not connected
  Connect(driver, "SNC-P5", "");
  driver.GetPresetParam(count, indexed);
  EXPECT_EQ(count, 8);
  EXPECT_TRUE(driver.SyncPresetPoint());
  EXPECT_STREQ(driver.GetPresetName(0), "home");
  // A preset that is not set, like an index past the table, gives an empty string and not a null
  // pointer.
  EXPECT_STREQ(driver.GetPresetName(1), "");
  EXPECT_STREQ(driver.GetPresetName(2), "door");
  EXPECT_STREQ(driver.GetPresetName(16), "");
  m_cam.ClearLog();
  // Whether a preset is set is judged by the names read in the sync above, so without that sync
  // the second clear would have nothing to go by.
  driver.ClearPreset(1);  // not set: nothing
  driver.ClearPreset(2);
  EXPECT_EQ(m_cam.Commands(), (Strings{"/command/presetposition.cgi?PresetClear=3"}));
  driver.OnDisconnectBase();

  // The channel number is part of both the page name and the keys. Position 2 has a name but is
  // marked unavailable, and the mark wins: its name must come back empty.
  m_cam.Page("inq=preset2",
             "Preset2Position1Available=1&Preset2Position1Name=gate&Preset2Position2Available=0&"
             "Preset2Position2Name=old");
  CSonyIPCam server;
  Connect(server, "SNT-V704", "", 2);
  EXPECT_TRUE(server.SyncPresetPoint());
  EXPECT_STREQ(server.GetPresetName(0), "gate");
  EXPECT_STREQ(server.GetPresetName(1), "");
  server.OnDisconnectBase();

  CSonyIPCam fixed;
  Connect(fixed, "SNC-CH160", "");
  fixed.GetPresetParam(count, indexed);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(indexed);
  EXPECT_FALSE(fixed.SupportMove());
  EXPECT_FALSE(fixed.SupportHome());
  fixed.OnDisconnectBase();
}

TEST(SonyPresetParseTest, PairsAndHeights) {
  // The buffers are small on purpose. Seven characters and the terminator fit into name, so
  // "a-long-name" comes back as "a-long-".
  char name[8];
  char no[4];
  EXPECT_FALSE(SonyParsePresetPos(nullptr, name, sizeof(name), no, sizeof(no), 0));
  EXPECT_TRUE(SonyParsePresetPos("1,home,12,a-long-name", name, sizeof(name), no, sizeof(no), 1));
  EXPECT_STREQ(no, "12");
  EXPECT_STREQ(name, "a-long-");  // cut to the buffer
  // Asking for a pair past the end still returns true and empties both buffers, which held the
  // previous pair. A caller walking the list has to stop at the empty number, since the return
  // value does not change.
  EXPECT_TRUE(SonyParsePresetPos("1,home", name, sizeof(name), no, sizeof(no), 3));
  EXPECT_STREQ(no, "");
  EXPECT_STREQ(name, "");
  // The height is looked up from the width alone, and a width that is not known gives 0.
  EXPECT_EQ(SonyGetResolutionHeight(736), 480);
  EXPECT_EQ(SonyGetResolutionHeight(1280), 960);
  EXPECT_EQ(SonyGetResolutionHeight(1920), 0);
}

TEST(SonyDriverStatics, FactoryAnswers) {
  EXPECT_EQ(CSonyIPCam::GetBrandCount(), 1);
  EXPECT_EQ(CSonyIPCam::GetBrand(0), LITE_BRAND_SONY);
  // Valid indexes run from 0 to 60, so 61 below is the first one past the end and gives a null
  // name.
  EXPECT_EQ(CSonyIPCam::GetModelCount(), 61);
  EXPECT_STREQ(CSonyIPCam::GetModelName(18), "SNT-V704");
  EXPECT_EQ(CSonyIPCam::GetModelName(61), nullptr);
  // The whole name has to match. One of these models is the beginning of another, and a mere
  // beginning such as the third name gives -1.
  EXPECT_EQ(CSonyIPCam::GetModelIndex("SNC-DH210T"), 60);
  EXPECT_EQ(CSonyIPCam::GetModelIndex("SNC-DH210"), 59);
  EXPECT_EQ(CSonyIPCam::GetModelIndex("SNC-DH21"), -1);
  EXPECT_TRUE(sm_SonyOnlyModelParam[49].HasDoInq);
  EXPECT_FALSE(sm_SonyOnlyModelParam[50].HasDoInq);
  EXPECT_FALSE(sm_SonyOnlyModelParam[18].HasDoInq);
  // Create hands over ownership through the base class, so the caller deletes the object by that
  // pointer.
  CIPCamBaseLite* cam = CSonyIPCam::Create();
  EXPECT_NE(dynamic_cast<CSonyIPCam*>(cam), nullptr);
  delete cam;
}

}  // namespace
}  // namespace sonytest
