// The Panasonic driver against the fake camera: what the connect reads
// (function code, presets, session id) decides (PTZ abilities, audio, the
// stream path), the failure paths, packet typing, the sub-streams, and the
// PTZ, preset and output commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Panasonic/PanasonicFake.h"
#include "IPCamNAS/Panasonic/PanasonicIPCam.h"
#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"

namespace panasonictest {
namespace {

using camkittest::WaitUntil;
using Strings = std::vector<std::string>;

// Drives CPanasonicIPCam directly, without the camera monitor, and judges it by its getters and by
// the requests the fake camera logs. A test puts up the camera's pages, saves a video format where
// the stream depends on one, and then calls OnConnectBase; both must be in place before the
// connect, which reads them. The fake serves all drivers of a test, so loops clear its log or
// filter it by path before they count. Command tests set the channel status by hand once the
// connect has returned, because commands go out on a connected channel.
class PanasonicDriverTest : public ::testing::Test {
 protected:
  // The body is no real JPEG: these tests need a picture to arrive, not to be decoded.
  PanasonicDriverTest() { m_cam.PushPictures({"picture"}, 50, true); }
  LITE_CONNECT_PARAM Record(const char* model, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_PANASONIC);
    p.Brand = LITE_BRAND_PANASONIC;
    p.ID = id;
    return p;
  }
  // Must run before the connect, with a record for the same camera. ASSERT_TRUE leaves just this
  // helper, so after a failed save the test itself runs on with the failure noted.
  void Save(LITE_CONNECT_PARAM p, eCompressType format, const char* resolution) {
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = format;
    video.ResolutionValue = resolution;
    video.FramerateValue = "15";
    video.QualityValue = "512";
    video.bEnableAudio = TRUE;
    CAMERA_PARAM_INI flags{TRUE, TRUE, TRUE, TRUE, TRUE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
  }

  // Members are destroyed in reverse order, so the fake camera goes first, while the short timings
  // and the test root are still in place.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicFakeCamera m_cam;
};

TEST_F(PanasonicDriverTest, FunctionCodeGivesPtzAndAudio) {
  struct Case {
    const char* model;
    // Read in pairs of digits: the first pair sets the PTZ abilities, and a third pair of 01 goes
    // with audio codec 0x4000, as in 01 00 01 00 or 0F 00 01. A code of one pair gives no audio.
    const char* function;  // null: the camera gives none
    // Codes 01, 02 and 04 give 0x4F, 0x23 and 0x13 (79, 35, 19). 0F gives their union, 0x7F or
    // 127, and 0d that of 01 and 04, 0x5F or 95. Yet 03 gives 0 and not the union 0x6F, so the
    // digits cannot be handled as independent flags.
    DWORD ptz;
    DWORD audio;
    // Kept apart from the codec because a codec does not ensure a stream: BL-C20 reports 0x4000
    // and still opens no audio request.
    bool audioStream;
    const char* audioSetup;
  } const cases[] = {
      {"BB-HCM100", "01000100", 79, 0x4000, true, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM100", "02", 35, 0, false, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM100", "04", 19, 0, false, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM100", "0F", 127, 0, false, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM100", "0f", 127, 0, false, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM100", "0d", 95, 0, false, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM100", "03", 0, 0, false, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM100", "08", 0, 0, false, "OutputEnable=1&InputEnable=1"},
      // BB-HCM705 has no PTZ whatever its code says.
      {"BB-HCM705", "0F0001", 0, 0x4000, true, "OutputEnable=1&InputEnable=1"},
      // G.726 by the code, but the model has no audio.
      {"BL-C20", "000001", 0, 0x4000, false, "OutputEnable=0&InputEnable=0"},
      // No code: the model table's row; PCM gets no receiver.
      {"BL-C101", nullptr, 0, 0x8000, false, "OutputEnable=1&InputEnable=1"},
      {"BB-HCM527", nullptr, 351, 0x4000, true, "OutputEnable=1&InputEnable=1"},
  };
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + (c.function ? c.function : "-"));
    m_cam.ClearLog();
    // Replaces the model page for this row. With a null function the Function line is left out
    // altogether, not sent empty.
    m_cam.Page("Func=Model&Kind=1", std::string("ModelName=") + c.model + "\r\n" +
                                        (c.function ? std::string("Function=") + c.function : ""));
    CPanasonicIPCam driver;
    // The ids run from 0 to 8 and start over, so the twelve rows use 0 to 8 and then 0 to 2.
    LITE_CONNECT_PARAM p = Record(c.model, id++ % 9);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    // Connected once the first picture has come.
    EXPECT_NE(qvCamDisconnect, driver.GetChStatus());
    EXPECT_EQ(c.ptz, driver.GetPTZCapabilty());
    EXPECT_EQ(c.audio, driver.AudioCodec());
    // Waits instead of counting at once, since the stream request may reach the camera after the
    // connect has returned.
    EXPECT_TRUE(m_cam.WaitCount("/nphMotionJpeg", 1, 5000));
    if (c.audioStream) {
      EXPECT_TRUE(m_cam.WaitCount("/nphAudio", 1, 5000));
    }
    const Strings orders = m_cam.TargetsOf("/Set");
    // Looks for the audio setup anywhere among the /Set requests, so other settings sent at
    // connect do not disturb the check.
    EXPECT_NE(orders.end(),
              std::find(orders.begin(), orders.end(), std::string("/Set?Func=AudioSetup&Kind=1&") + c.audioSetup));
    ASSERT_TRUE(driver.OnDisconnectBase());
    // Counted after the disconnect, so an audio request that came late in the connection is
    // included.
    EXPECT_EQ(c.audioStream ? 1u : 0u, m_cam.CountOf("/nphAudio"));
    // The abilities go back to none with the disconnect and do not outlast the camera they were
    // read from.
    EXPECT_EQ(0u, driver.GetPTZCapabilty());
  }
}

// Slots count from 0 and the camera's Kind from 1, so slot 0 is filled from Kind=1. An empty name
// does not end the reading, since Kind=3 is asked after the quoted Kind=2; the Return=-1 of Kind=4
// does.
TEST_F(PanasonicDriverTest, PresetNamesUntilTheCameraSaysNoMore) {
  m_cam.Page("Func=PresetName&Kind=1", "Data=door\r\n");
  m_cam.Page("Func=PresetName&Kind=2", "Data=\"gate\"\r\n");
  m_cam.Page("Func=PresetName&Kind=3", "Data=hall\r\n");
  m_cam.Page("Func=PresetName&Kind=4", "Return=-1\r\n");
  // Served but not to be asked for: its name would show up in slot 4 if the reading went on too
  // far.
  m_cam.Page("Func=PresetName&Kind=5", "Data=never\r\n");
  CPanasonicIPCam driver;
  LITE_CONNECT_PARAM p = Record("BB-HCM100");
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_STREQ("door", driver.GetPresetName(0));
  EXPECT_STREQ("", driver.GetPresetName(1));  // a quote ends the value
  EXPECT_STREQ("hall", driver.GetPresetName(2));
  EXPECT_STREQ("", driver.GetPresetName(3));
  EXPECT_STREQ("", driver.GetPresetName(4));
  Strings presets;
  // The connect asks /Get for other pages too, so the preset requests are picked out before the
  // exact comparison.
  for (const std::string& t : m_cam.TargetsOf("/Get")) {
    if (t.find("PresetName") != std::string::npos) presets.push_back(t);
  }
  EXPECT_EQ((Strings{"/Get?Func=PresetName&Kind=1", "/Get?Func=PresetName&Kind=2", "/Get?Func=PresetName&Kind=3",
                     "/Get?Func=PresetName&Kind=4"}),
            presets);
  driver.OnDisconnectBase();
}

TEST_F(PanasonicDriverTest, H264BySessionId) {
  struct Case {
    const char* resolution;
    // Has to begin with UID= and two digits, because the check below cuts the id out by position:
    // from "UID=99" it takes "99".
    const char* session;
    const char* vcodec;
    int stream;
    // Follows the aBitrate of the session answer: 16 gives 0x1001 without an audio request, 32
    // gives 0x4000 with one.
    DWORD audio;
    bool audioStream;
  } const cases[] = {
      {"320x240", "UID=99\r\naBitrate=16\r\niResolution=320\r\n", "h264_2", 2, 0x1001, false},
      {"640x480", "UID=98\r\naBitrate=32\r\niResolution=640\r\n", "h264", 1, 0x4000, true},
  };
  m_cam.Page("Func=VDelivery&Kind=1", "Format=H.264\r\nMaxResolution=640x480\r\n");
  m_cam.Answer("/cgi-bin/h264", camkittest::HttpAnswer(200, "OK", ""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    m_cam.ClearLog();
    // The session answer must be set before the connect, which fetches it and builds the stream
    // request from its UID.
    m_cam.SessionAnswer(c.session);
    LITE_CONNECT_PARAM p = Record("BB-HCM701");
    Save(p, COMPRESS_H264, c.resolution);
    CPanasonicIPCam driver;
    ASSERT_TRUE(driver.OnConnectBase(&p));
    const camkittest::FakeRequest uid = m_cam.LogOf("/cgi-bin/getuid").at(0);
    // A find result of 0 means the target starts with this text; whatever follows page= is left
    // open.
    EXPECT_EQ(0u, uid.target.find(std::string("/cgi-bin/getuid?FILE=2&vcodec=") + c.vcodec + "&page="));
    EXPECT_EQ("HTTP/1.1", uid.version);
    EXPECT_EQ("Basic " + camkittest::Base64("admin:secret"), uid.Header("Authorization"));
    EXPECT_EQ(c.audio, driver.AudioCodec());
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/h264", 1, 5000));
    const std::string start = m_cam.TargetsOf("/cgi-bin/h264").at(0);
    EXPECT_NE(std::string::npos, start.find("UID=" + std::string(c.session + 4, 2)));
    EXPECT_NE(std::string::npos, start.find("&stream=" + std::to_string(c.stream)));
    // Gives an unwanted audio or MJPEG request time to appear; without the pause a count of 0
    // would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(c.audioStream ? 1u : 0u, m_cam.CountOf("/nphAudio"));
    EXPECT_EQ(0u, m_cam.CountOf("/nphMotionJpeg"));
    PacketType type = kPACKET_TYPE_NONE;
    ASSERT_TRUE(driver.GetAudioPacketType(&type));
    // The packet type is the same in both rows, although the codec values differ.
    EXPECT_EQ(kPACKET_TYPE_AG726_32_L, type);
    driver.OnDisconnectBase();
  }

  // Another status keeps the last id; no connection fails the connect.
  m_cam.Answer("/cgi-bin/getuid", camkittest::HttpAnswer(404, "Not Found", "", "", "HTTP/1.1"));
  LITE_CONNECT_PARAM p = Record("BB-HCM701");
  // A fresh driver has no earlier id, so the last id that the 404 leaves in place is 0.
  CPanasonicIPCam driver;
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_EQ(0u, driver.SessionId());
  driver.OnDisconnectBase();
  m_cam.SetFault("/cgi-bin/getuid", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "", -1, true});
  EXPECT_FALSE(driver.OnConnectBase(&p));
  EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
}

TEST_F(PanasonicDriverTest, ConnectFailures) {
  CPanasonicIPCam driver;
  LITE_CONNECT_PARAM unknown = Record("BB-HCM999");
  EXPECT_FALSE(driver.OnConnectBase(&unknown));
  // The model is refused before the camera is asked anything.
  EXPECT_TRUE(m_cam.Log().empty());
  m_cam.SetFault("/Get", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 401 Unauthorized"});
  LITE_CONNECT_PARAM p = Record("BB-HCM100");
  CPanasonicIPCam second;
  EXPECT_FALSE(second.OnConnectBase(&p));
  EXPECT_EQ(qvCamDisconnect, second.GetChStatus());
  // With the 401 gone, the empty host is the one thing left that can fail the next connect.
  m_cam.ClearFault("/Get");
  LITE_CONNECT_PARAM noHost = Record("BB-HCM100");
  noHost.HostIP[0] = '\0';
  // Uses the driver whose connect has just failed, so it also shows that a failed connect can be
  // followed by another call.
  EXPECT_FALSE(second.OnConnectBase(&noHost));
}

TEST_F(PanasonicDriverTest, PacketTyping) {
  const camkittest::Bytes idr = camkittest::Cat({camkittest::H264Sps(), camkittest::H264Pps(), camkittest::H264Idr()});
  const camkittest::Bytes slice = camkittest::H264Slice();
  struct Case {
    eCompressType compress;
    // For MPEG-4 the byte after 00 00 01 decides. B0 and B3 open a key packet; after B6 the top
    // two bits of the next byte tell: 0x3F has 00, a key picture, and 0x40 has 01, a predicted
    // one.
    std::vector<BYTE> frame;
    PacketType type;
  } const cases[] = {
      {COMPRESS_MJPEG, {0xFF, 0xD8, 0xFF, 0xE0}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0x00, 0x00, 0x01, 0xB0, 0x01}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0x00, 0x00, 0x01, 0xB3, 0x01}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0x00, 0x00, 0x01, 0xB6, 0x3F}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0x00, 0x00, 0x01, 0xB6, 0x40}, kPACKET_TYPE_P},
      {COMPRESS_MPEG4, {0x00, 0x00, 0x01, 0x20, 0x00}, kPACKET_TYPE_P},
      {COMPRESS_H264, idr, kPACKET_TYPE_I},
      {COMPRESS_H264, slice, kPACKET_TYPE_P},
  };
  // The saved format decides the compression; MPEG-4 needs a reachable RTSP
  // port, which this camera does not have: the connect fails after typing
  // is set up.
  m_cam.Page("Func=VDelivery&Kind=1", "Format=MPEG-4\r\nRTSPPortNo=1\r\n");
  m_cam.Answer("/cgi-bin/h264", camkittest::HttpAnswer(200, "OK", ""));
  for (const Case& c : cases) {
    CPanasonicIPCam driver;
    LITE_CONNECT_PARAM p = Record("BB-HCM511");
    Save(p, c.compress, "640x480");
    // H.264 rows need another model, so the record is built again and the format saved for it; the
    // connect below must get this second record.
    if (c.compress == COMPRESS_H264) {
      p = Record("BB-HCM701");
      Save(p, COMPRESS_H264, "640x480");
    }
    // The result is not checked because it differs by row: the MPEG-4 rows cannot connect here,
    // yet their packets are still typed.
    driver.OnConnectBase(&p);
    PacketType type = kPACKET_TYPE_NONE;
    // Comparing with FALSE turns the BOOL into a bool, so that both sides have the same type.
    EXPECT_EQ(c.type != kPACKET_TYPE_NONE,
              driver.GetVideoPacketType(&type, c.frame.data(), static_cast<int>(c.frame.size())) != FALSE);
    // Every frame here has at least four bytes, so the fourth can be printed to tell the MPEG-4
    // rows apart.
    EXPECT_EQ(c.type, type) << c.compress << " " << int(c.frame[3]);
    // Comes after the type check, because the failing call may overwrite type.
    EXPECT_FALSE(driver.GetVideoPacketType(&type, 0));
    driver.OnDisconnectBase();
  }
  // H.264 models' audio over RTSP is the other G.726 packing.
  CPanasonicIPCam mpeg4;
  LITE_CONNECT_PARAM p = Record("BB-HCM715");
  Save(p, COMPRESS_MPEG4, "640x480");
  mpeg4.OnConnectBase(&p);
  PacketType type = kPACKET_TYPE_NONE;
  ASSERT_TRUE(mpeg4.GetAudioPacketType(&type));
  EXPECT_EQ(kPACKET_TYPE_AG726_32, type);
  // No model: nothing typed.
  CPanasonicIPCam none;
  const BYTE jpeg[4] = {0xFF, 0xD8, 0xFF, 0xE0};
  EXPECT_FALSE(none.GetVideoPacketType(&type, jpeg, 4));
  // The variable still held the G.726 type from the check before, so this shows that the failing
  // call resets it to none.
  EXPECT_EQ(kPACKET_TYPE_NONE, type);
  EXPECT_FALSE(none.GetAudioPacketType(&type));
}

TEST_F(PanasonicDriverTest, SubStreamsAreMjpegReceiversOfTheirOwn) {
  CPanasonicIPCam driver;
  EXPECT_FALSE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // no camera yet
  LITE_CONNECT_PARAM p = Record("BB-HCM100");
  ASSERT_TRUE(driver.OnConnectBase(&p));
  ASSERT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  ASSERT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // connecting: nothing new
  // Three requests are the main stream, CIF and QCIF; the repeated CIF call must not make a
  // fourth, which the pause below would let show.
  ASSERT_TRUE(m_cam.WaitCount("/nphMotionJpeg", 3, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Strings targets = m_cam.TargetsOf("/nphMotionJpeg");
  // The receivers connect independently and their requests can arrive in any order; sorting makes
  // the comparison stable.
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ((Strings{"/nphMotionJpeg?Resolution=192x144&Quality=Motion&Framerate=2",
                     "/nphMotionJpeg?Resolution=320x240&Quality=Motion&Framerate=4",
                     "/nphMotionJpeg?Resolution=640x480&Quality=Standard"}),
            targets);
  // The main stream's disconnect leaves the sub-streams alone.
  ASSERT_TRUE(driver.OnDisconnectBase());
  EXPECT_NE(qvCamDisconnect, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF));
  EXPECT_TRUE(driver.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_TRUE(driver.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(qvCamDisconnect, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF));
  // Disconnecting a sub-stream that is already down succeeds as well.
  EXPECT_TRUE(driver.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
}

// The requests are the full list in the order sent, so an empty list states that the commands send
// nothing on that model.
struct PtzCase {
  const char* model;
  std::function<void(CPanasonicIPCam&)> act;
  Strings requests;
};

TEST_F(PanasonicDriverTest, PtzPresetAndOutputCommands) {
  const PtzCase cases[] = {
      {"BB-HCM100",
       [](CPanasonicIPCam& d) {
         d.PanLeft();
         d.PanRight();
         d.TiltDown();
         // Sends no request, which is why these six calls leave five lines.
         d.PanStop();
         d.Home();
         // A diagonal has no direction word: it goes out as a point in a 320x240 picture, and
         // up-left is 80,60, a quarter of the width and height.
         d.UpLeft();
       },
       {"/nphControlCamera?Direction=PanLeft", "/nphControlCamera?Direction=PanRight",
        "/nphControlCamera?Direction=TiltDown",
        "/nphControlCamera?Direction=HomePosition&RPeriod=0&PresetOperation=Move",
        "/nphControlCamera?Width=320&Height=240&Direction=Direct&NewPosition.x=80&NewPosition.y=60"}},
      // Zoom and focus by command only on their models.
      {"BB-HCM100",
       [](CPanasonicIPCam& d) {
         d.ZoomTele();
         d.FocusNear();
       },
       {}},
      {"BB-HCM527",
       [](CPanasonicIPCam& d) {
         // Tele is mode 4 and wide is 6; focus uses the same pair for near and far, with 5 for
         // automatic.
         d.ZoomTele();
         d.ZoomWide();
       },
       {"/Set?Func=Zoom&Kind=1&ZoomMode=4", "/Set?Func=Zoom&Kind=1&ZoomMode=6"}},
      {"BB-HCM581",
       [](CPanasonicIPCam& d) {
         d.FocusNear();
         d.FocusFar();
         d.AutoFocus();
       },
       {"/Set?Func=Focus&Kind=1&FocusMode=4", "/Set?Func=Focus&Kind=1&FocusMode=6",
        "/Set?Func=Focus&Kind=1&FocusMode=5"}},
      // Presets 9 and 10 are alarm positions on most models.
      {"BB-HCM100",
       [](CPanasonicIPCam& d) {
         // Slot 8 is position 9, sent as alarm 1. Slot 0 is plain position 1 without a type, and
         // slot 11 is position 12 of type Sensor. On BB-HCM381 slot 8 goes out as Sensor position
         // 9 instead.
         d.GoToPreset(8);
         d.GoToPreset(0);
         d.GoToPreset(11);
       },
       {"/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=1&Type=Alarm",
        "/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=1",
        "/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=12&Type=Sensor"}},
      {"BB-HCM381",
       [](CPanasonicIPCam& d) { d.GoToPreset(8); },
       {"/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=9&Type=Sensor"}},
      {"BB-HCM100",
       [](CPanasonicIPCam& d) {
         // Spaces and angle brackets are dropped from a name, leaving "abc", while the '%' and '#'
         // of a later row are kept and percent-encoded.
         d.SetPreset(2, "a <b> c");
         // An empty name is replaced by one made from the position: slot 3 becomes Preset04.
         d.SetPreset(3, "");
         // For position 10 the request goes out with empty Data, whatever name was given.
         d.SetPreset(9, "far");
         d.ClearPreset(5);  // empty: nothing
         d.ClearPreset(2);
         d.SetPreset(40, "x");  // no slot
       },
       {"/Set?Func=PresetName&Kind=3&Data=abc", "/Set?Func=PresetName&Kind=4&Data=Preset04",
        "/Set?Func=PresetName&Kind=10&Data=", "/Set?Func=PresetName&Kind=3&Data="}},
      {"BB-HCM100",
       [](CPanasonicIPCam& d) { d.SetPreset(0, "a%b#c"); },
       {"/Set?Func=PresetName&Kind=1&Data=a%25b%23c"}},
      {"BB-HCS301",
       [](CPanasonicIPCam& d) {
         d.SetPreset(0, "lobby");
         d.ClearPreset(0);
       },
       {}},
      // The output: a state already set is not sent again; 0 is on.
      {"BB-HCM100",
       [](CPanasonicIPCam& d) {
         d.SetDOLevel(0, true);
         d.SetDOLevel(0, true);
         // Output 1 adds no request; the two lines expected both belong to output 0.
         d.SetDOLevel(1, true);
         d.SetDOLevel(0, false);
       },
       {"/Set?Func=Doutput&Kind=1&Data=0", "/Set?Func=Doutput&Kind=1&Data=1"}},
      {"BL-C20", [](CPanasonicIPCam& d) { d.SetDOLevel(0, true); }, {}},
  };
  for (const PtzCase& c : cases) {
    SCOPED_TRACE(c.model);
    CPanasonicIPCam driver;
    LITE_CONNECT_PARAM p = Record(c.model);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    c.act(driver);  // connecting: nothing goes out yet
    // Sets the state by hand, so the second round does not depend on when the first picture
    // arrives.
    driver.SetChStatus(qvCamConnected);
    // Removes the connect's own requests, so that the list below starts with the second round.
    m_cam.ClearLog();
    c.act(driver);
    Strings sent;
    for (const camkittest::FakeRequest& r : m_cam.Log()) {
      // The path comes without the query and picks out the commands; the whole target is kept for
      // the comparison, and picture or audio requests made meanwhile are passed over.
      if (r.path == "/nphControlCamera" || r.path == "/Set") sent.push_back(r.target);
    }
    EXPECT_EQ(c.requests, sent);
    driver.OnDisconnectBase();
  }
}

TEST_F(PanasonicDriverTest, PresetCountsAndNames) {
  struct Case {
    const char* model;
    int presets;
    // Whether index 12 can hold a name, which does not follow from the count: BB-HCM701 reports 0
    // presets and keeps it, BL-C10 reports 9 and does not.
    bool slot12;
    BOOL clearAll;
  } const cases[] = {
      {"BB-HCM100", 10, true, TRUE}, {"BL-C10", 9, false, TRUE},   {"BB-HCM701", 0, true, TRUE},
      {"BL-C1", 0, true, TRUE},      {"KX-HCM110", 0, true, TRUE}, {"BB-HCM715", 10, true, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    CPanasonicIPCam driver;
    LITE_CONNECT_PARAM p = Record(c.model);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    driver.SetChStatus(qvCamConnected);
    driver.SetPreset(12, "twelve");
    // Both start at values no row expects, so GetPresetParam has to write them.
    int count = -1;
    BOOL indexed = FALSE;
    driver.GetPresetParam(count, indexed);
    EXPECT_EQ(c.presets, count);
    EXPECT_TRUE(indexed);
    EXPECT_STREQ(c.slot12 ? "twelve" : "", driver.GetPresetName(12));
    EXPECT_EQ(c.clearAll, driver.AllowPresetClearAll());
    EXPECT_TRUE(driver.SyncPresetPoint());
    driver.OnDisconnectBase();
  }
}

TEST(PanasonicListTextTest, LinesValuesAndLists) {
  char line[8];
  ASSERT_TRUE(GetScanLine("abc\r\ndef", line, sizeof(line)));
  EXPECT_STREQ("abc", line);
  // Eight bytes hold seven characters and the terminator; a longer line is cut, not refused.
  ASSERT_TRUE(GetScanLine("abcdefghij", line, sizeof(line)));
  EXPECT_STREQ("abcdefg", line);
  ASSERT_TRUE(GetScanLine("a\rb\nc", line, sizeof(line)));  // only CR LF ends a line
  EXPECT_STREQ("a\rb\nc", line);

  struct Case {
    const char* text;
    // The room GetValue is told it has, terminator included: "640x480" needs 8, so a size of 4 is
    // refused and the value is not cut.
    int size;
    const char* value;  // null: no value
    const char* next;
  } const cases[] = {
      {"Size(640x480)\r\nQuality(Fine)", 16, "640x480", "Quality(Fine)"},
      {"Size(640x480)", 16, "640x480", ""},
      {"Size(640x480)\r\n", 4, nullptr, nullptr},  // does not fit
      {"Size640x480)\r\n", 16, nullptr, nullptr},
      {"Size(640x480\r\n", 16, nullptr, nullptr},
      {"Size\r\n", 16, nullptr, nullptr},
      {"Other(1)\r\n", 16, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The old text shows that a refused value leaves the buffer untouched.
    char value[16] = "old";
    const char* next = GetValue("Size", c.text, value, c.size);
    EXPECT_EQ(c.value != nullptr, next != nullptr) << c.text;
    if (c.value != nullptr && next != nullptr) {
      EXPECT_STREQ(c.value, value) << c.text;
      // The returned pointer stands after the CR LF, or at the closing zero when the text ends
      // there, which reads as "".
      EXPECT_STREQ(c.next, next) << c.text;
    } else {
      EXPECT_STREQ("old", value) << c.text;
    }
  }

  CPanasonicIPCam driver;
  // Blanks and commas both separate and empty entries are skipped. Of the four names the last, 23
  // characters long, is left out, so three remain.
  ASSERT_TRUE(driver.ParseResolution(" 640x480, 320x240,,192x144 averyveryverylongname20 "));
  ASSERT_EQ(3, driver.ResolutionCount());
  EXPECT_STREQ("192x144", driver.ResolutionName(2));
  // Ten names are given and the first eight kept; the rest are dropped without an error.
  ASSERT_TRUE(driver.ParseQuality("Motion Standard Clarity 1 2 3 4 5 6 7"));
  EXPECT_EQ(8, driver.QualityCount());
  EXPECT_STREQ("Clarity", driver.QualityName(2));
  // Parsing starts the list afresh: empty text succeeds and leaves none of the eight.
  ASSERT_TRUE(driver.ParseQuality(""));
  EXPECT_EQ(0, driver.QualityCount());
}

}  // namespace
}  // namespace panasonictest
