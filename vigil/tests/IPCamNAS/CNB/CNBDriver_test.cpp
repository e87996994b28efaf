// The CNB stream and event receivers, the driver's connect, sub-streams and
// packet typing, and its PTZ and presets against the fake camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/CNB/CNBFake.h"
#include "IPCamNAS/CNB/CNBIPCam.h"
#include "IPCamNAS/CNB/CNBReceivers.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace cnbtest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

const char kAuth[] = "YWRtaW46c2VjcmV0";  // admin:secret

class CNBTest : public ::testing::Test {
 protected:
  CNBTest() { CCallbackRecorder::s_current = &m_events; }
  ~CNBTest() override { CCallbackRecorder::s_current = nullptr; }

  // A camera that answers every list the driver reads.
  void Camera(const std::string& platform, int codec) {
    m_cam.Group("rtp", "rtspport = 1\r\n");
    m_cam.Group("audio", "audioflag = 0\r\nencoding = 1\r\n");
    m_cam.Group("sysinfo", "platform = " + platform + "\r\n");
    m_cam.Group("condition", "brightness = 50\r\nsaturation = 50\r\n");
    m_cam.Group("ptzcfg", "cameraid = 1\r\n");
    m_cam.Group("users", "count = 1\r\nusername_0 = admin\r\nusergroup_0 = Administrator\r\n");
    m_cam.Group("video", "codec = " + std::to_string(codec) + "\r\nresolution = 1\r\n");
  }
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_CNB, protocol);
    p.Brand = LITE_BRAND_CNB;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CCNBFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(CNBTest, StreamReceiversTypePartsByTheirContentType) {
  const std::string audio1500(1500, 'a');
  const std::vector<CNBPart> parts = {{"image/jpeg", "J"},
                                      {"video/mpeg4", "M"},
                                      {"", "N"},
                                      {"audio/g726", audio1500},
                                      {"audio/g726", std::string(2500, 'b')},  // too long for audio: dropped
                                      {"image/jpeg", "xyz", "-5"},             // nothing delivered
                                      {"image/jpeg", "abc", ""},               // no length: passed on empty
                                      {"video/mpeg4", "end"}};
  m_cam.PushParts("/cgi-bin/mjpeg.cgi", parts, 0, false);
  m_cam.PushParts("/cgi-bin/mpeg4.cgi", parts, 0, false);
  struct {
    bool mjpeg;
    const char* auth;
    std::vector<std::string> events;
  } kCases[] = {
      {true, kAuth, {"frame:J", "audio:M", "audio:N", "audio:" + audio1500, "frame:", "audio:end"}},
      {false, "", {"audio:J", "frame:M", "audio:N", "audio:" + audio1500, "audio:", "frame:end"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mjpeg ? "MJPEG" : "MPEG-4");
    m_events.Clear();
    m_cam.ClearLog();
    CCNBMjpgReceiver mjpeg;
    CCNBMpeg4Receiver mpeg4;
    CCNBStreamReceiver& r = c.mjpeg ? static_cast<CCNBStreamReceiver&>(mjpeg) : mpeg4;
    ASSERT_TRUE(r.Connect(0, "127.0.0.1", c.auth, m_cam.Port(), 1, 1000, CCallbackRecorder::Data, &m_events));
    EXPECT_FALSE(r.Connect(0, "127.0.0.1", c.auth, m_cam.Port(), 1, 1000, CCallbackRecorder::Data, &m_events));
    EXPECT_TRUE(WaitUntil([&] { return m_events.Count() >= c.events.size(); }, 10000));
    r.Disconnect();
    EXPECT_EQ(m_events.Events(), c.events);
    const FakeRequest req = m_cam.Log().at(0);
    EXPECT_EQ(req.version, "HTTP/1.1");
    if (c.auth[0] != '\0') {
      EXPECT_EQ(req.Header("Host"), "127.0.0.1");
      EXPECT_EQ(req.Header("Authorization"), std::string("Basic ") + kAuth);
    } else {
      EXPECT_FALSE(req.HasHeader("Host"));
      EXPECT_FALSE(req.HasHeader("Authorization"));
    }
  }
}

TEST_F(CNBTest, VideoBufferDoublesAndAPartTooLargeEndsTheStream) {
  m_cam.PushParts("/cgi-bin/mjpeg.cgi", {{"image/jpeg", std::string(300000, 'p')}, {"image/jpeg", "after"}}, 0, false);
  CCNBMjpgReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 100000, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("frame:after"); }, 10000));
  EXPECT_EQ(r.VideoBufferSize(), 400000);
  r.Disconnect();
  EXPECT_EQ(r.VideoBufferSize(), 0);

  // 5,000,000 bytes double once to 10,000,000, still short of 12,000,000.
  m_events.Clear();
  m_cam.PushParts("/cgi-bin/mjpeg.cgi", {{"audio/g726", "a1"}, {"image/jpeg", "", "12000000"}, {"audio/g726", "a2"}}, 0,
                  false);
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 5000000, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("audio:a1"); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return r.VideoBufferSize() == 0; }, 10000));
  EXPECT_FALSE(m_events.Has("audio:a2"));
  r.Disconnect();
}

TEST(CNBMotion, EachBlockDecidesTheStatus) {
  struct {
    const char* block;
    BOOL status;
  } kBlocks[] = {
      {"&motion=1&area=2&on=1\r\n\r\n", TRUE},
      {"&motion=1&area=2&on=0\r\n\r\n", FALSE},
      {"&motion=1&on=1\r\n\r\n", FALSE},  // no area
      {"&area=3&on=1\r\n\r\n", FALSE},    // no motion
      {"&motion = \r\n 1&area\r\n= 0;&on =1&x=2\r\n\r\n", TRUE},
      {"&motion=1&area=-1&on=1", FALSE},
      {"&motion=x&area=1&on=1", FALSE},
  };
  for (const auto& c : kBlocks) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(CNBMotionOfBlock(c.block), c.status);
  }
}

TEST_F(CNBTest, MotionReceiverReportsEveryBlockAndReconnectsAfterTheSpacing) {
  CamTimings t = camkittest::ShortTimings();
  t.reconnectSpacingMs = 600;
  CCamTimingOverride spacing(t);
  CCNBMDReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", kAuth, m_cam.Port(), 1, CCallbackRecorder::Motion, 4));
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", kAuth, m_cam.Port(), 1, CCallbackRecorder::Motion, 4));
  ASSERT_TRUE(m_cam.WaitCount("/cnb-cgi/event.cgi", 1, 10000));
  m_cam.Events().Push("&motion=1&area=2&on=1\r\n\r\n&motion=1&area=2&on=1\r\n\r\n&motion=1&area=2&on=0\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 3; }, 10000));
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:1", "motion:0"}));
  m_cam.Events().Drop();
  ASSERT_TRUE(m_cam.WaitCount("/cnb-cgi/event.cgi", 2, 10000));
  const std::vector<FakeRequest> asked = m_cam.LogOf("/cnb-cgi/event.cgi");
  EXPECT_GE(asked[1].atMs - asked[0].atMs, 400u);  // not at once
  EXPECT_EQ(asked[0].Header("Authorization"), std::string("Basic ") + kAuth);
  EXPECT_EQ(asked[0].version, "HTTP/1.0");
  r.Disconnect();
}

TEST(CNBThrottle, SubStreamIntervalsFollowThePictureSize) {
  // 15,000-byte pictures every 40 ms: CIF every 440 ms, QCIF every 1240 ms.
  CCNBSubStreamThrottle throttle;
  throttle.Start(0);
  std::vector<DWORD> cif, qcif;
  for (DWORD now = 40; now <= 4000; now += 40) {
    bool c = false, q = false;
    throttle.Feed(now, 15000, &c, &q);
    if (c) cif.push_back(now);
    if (q) qcif.push_back(now);
  }
  EXPECT_EQ(cif, (std::vector<DWORD>{1040, 1480, 1920, 2360, 2800, 3240, 3680}));
  EXPECT_EQ(qcif, (std::vector<DWORD>{1040, 2280, 3520}));
  struct {
    int bytes;
    DWORD cif, qcif;
  } kSizes[] = {{2000, 100, 160}, {500000, 10000, 10000}, {15000, 400, 1200}};
  for (const auto& c : kSizes) {
    CCNBSubStreamThrottle s;
    s.Start(0);
    bool a, b;
    s.Feed(1001, c.bytes, &a, &b);
    EXPECT_EQ(s.CifInterval(), c.cif) << c.bytes;
    EXPECT_EQ(s.QcifInterval(), c.qcif) << c.bytes;
  }
}

TEST(CNBTyping, H264FramesByTheirFirstSlice) {
  struct {
    std::vector<BYTE> frame;
    PacketType type;
  } kFrames[] = {
      {{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 0x88}, kPACKET_TYPE_I},
      {{0, 0, 0, 1, 0x41, 0x9A, 0}, kPACKET_TYPE_P},
      {{0, 0, 0, 1, 0x41, 0xB8, 0}, kPACKET_TYPE_I},
      {{0, 0, 0, 1, 0x41, 0x88, 0}, kPACKET_TYPE_I},  // the one I byte outside the B0 row
      {{0, 0, 0, 1, 0x41, 0x89, 0}, kPACKET_TYPE_P},
      {{0, 0, 0, 1, 0x41, 0x87, 0}, kPACKET_TYPE_P},
      {{0, 0, 0, 1, 0x06, 5, 0, 0, 0, 1, 0x41, 0xE0}, kPACKET_TYPE_P},
      {{1, 2, 3, 4, 5, 6}, kPACKET_TYPE_NONE},
      {{0, 0, 0, 1}, kPACKET_TYPE_NONE},  // a start code at the very end reads nothing past it
  };
  for (const auto& c : kFrames) {
    EXPECT_EQ(CNBH264FrameType(c.frame.data(), static_cast<int>(c.frame.size())), c.type) << &c - kFrames;
  }
  std::vector<BYTE> late(1100, 0xAA);
  late[1030] = 0, late[1031] = 0, late[1032] = 0, late[1033] = 1, late[1034] = 0x65;
  EXPECT_EQ(CNBH264FrameType(late.data(), static_cast<int>(late.size())), kPACKET_TYPE_NONE);
}

TEST_F(CNBTest, ConnectReadsTheListsAndStreamsOverRtspOnTheCamerasPort) {
  Camera("IGP1000", 2);
  m_cam.Group("audio", "audioflag = 0\r\nencoding = 3\r\n");
  m_cam.Group("ptzcfg", "cameraid = 200\r\n");
  CCNBIPCam d;
  LITE_CONNECT_PARAM p = Record("IGP1000");
  EXPECT_FALSE(d.OnConnect(&p));  // nothing listens on port 1
  EXPECT_EQ(std::string(d.RtspUrl().c_str()), "rtsp://admin:secret@127.0.0.1:1/live");
  EXPECT_EQ(d.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(d.AudioCodec(), static_cast<DWORD>(qvACodecG711));
  EXPECT_EQ(d.CameraID(), 200);  // out of range, used all the same
  d.Home();
  EXPECT_EQ(m_cam.PtzOrders().back(), "/cnb-cgi/ptzCtl?cmd=44&id=200");

  // Without "rtspport" the stream is asked for on 554.
  m_cam.Group("rtp", "rtpmode = 1\r\n");
  CCNBIPCam plain;
  LITE_CONNECT_PARAM q = Record("IGP1000");
  strcpy(q.Password, "p@ss:w/rd");
  EXPECT_FALSE(plain.OnConnect(&q));
  EXPECT_EQ(std::string(plain.RtspUrl().c_str()), "rtsp://admin:p%40ss%3aw%2frd@127.0.0.1:554/live");

  struct {
    const char* model;
    const char* failingGroup;
    bool asked;
  } kFailures[] = {
      {"IDC4000T", nullptr, false},  // no row: refused before any request
      {"IGP1000", "sysinfo", true},
      {"IGP1000", "condition", true},
      {"IGP1000", "video", true},
  };
  for (const auto& c : kFailures) {
    SCOPED_TRACE(c.failingGroup ? c.failingGroup : c.model);
    Camera("IGP1000", 2);
    if (c.failingGroup) m_cam.Erase(std::string("group:") + c.failingGroup);
    m_cam.ClearLog();
    CCNBIPCam f;
    LITE_CONNECT_PARAM r = Record(c.model);
    EXPECT_FALSE(f.OnConnect(&r));
    EXPECT_EQ(f.GetChStatus(), qvCamDisconnect);
    EXPECT_EQ(m_cam.Log().empty(), !c.asked);
    EXPECT_TRUE(f.RtspUrl().empty());
  }
}

// A megapixel model's MJPEG pictures need the large stream buffer; a
// smaller model's, or another codec's, keep the client's own.
TEST_F(CNBTest, OnlyMegapixelMjpegStreamsTakeTheLargeBuffer) {
  struct {
    const char* model;
    int codec;
    bool large;
  } kCases[] = {
      {"IGP1030", 1, true},    // 1280 wide, MJPEG
      {"IVP4030VR", 1, true},  // 1280 wide, MJPEG
      {"IGP1030", 3, false},   // 1280 wide, H.264
      {"INS2000", 1, false},   // 704 wide, MJPEG
      {"IGP1000", 1, false},   // 640 wide, MJPEG
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.model) + " codec " + std::to_string(c.codec));
    Camera(c.model, c.codec);
    CCNBIPCam d;
    const int own = d.RtspSocketBuffer();
    LITE_CONNECT_PARAM p = Record(c.model);
    EXPECT_FALSE(d.OnConnect(&p));  // nothing listens on port 1
    ASSERT_FALSE(d.RtspUrl().empty());
    EXPECT_EQ(d.RtspSocketBuffer(), c.large ? 3686400 : own);
  }
}

TEST_F(CNBTest, AccountCheckTakesTheLastListingOfTheAccount) {
  struct {
    const char* users;  // null: no list
    BOOL operatorAuth;
  } kCases[] = {
      {"count = 1\r\nusername_0 = admin\r\nusergroup_0 = Viewer\r\n", FALSE},
      {"count = 2\r\nusername_0 = admin\r\nusergroup_0 = Viewer\r\nusername_1 = admin\r\nusergroup_1 = Operator\r\n",
       TRUE},
      {"count = 1\r\nusername_0 = guest\r\nusergroup_0 = Viewer\r\n", TRUE},
      {"count = 0\r\nusername_0 = admin\r\nusergroup_0 = Janitor\r\n", FALSE},
      {nullptr, FALSE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.users ? c.users : "none");
    Camera("IGP1000-T1", 1);
    if (c.users) m_cam.Group("users", c.users);
    else m_cam.Erase("group:users");
    m_cam.PushParts("/cgi-bin/mjpeg.cgi", {{"image/jpeg", "j"}}, 50, true);
    CCNBIPCam d;
    LITE_CONNECT_PARAM p = Record("IGP1000");
    ASSERT_TRUE(d.OnConnect(&p));  // the check does not stop the connect
    EXPECT_EQ(d.OperatorAuth(), c.operatorAuth);
    d.OnDisconnect();
  }
}

TEST_F(CNBTest, TPlatformsStreamOverHttpByTheirCodec) {
  struct {
    int codec;
    const char* path;
    const BYTE* frame;
    int frameLength;
    PacketType type;
  } kCases[] = {
      {1, "/cgi-bin/mjpeg.cgi", reinterpret_cast<const BYTE*>("\xFF\xD8"), 2, kPACKET_TYPE_I},
      {2, "/cgi-bin/mpeg4.cgi", reinterpret_cast<const BYTE*>("\x00\x00\x01\xB6\x40"), 5, kPACKET_TYPE_P},
      {2, "/cgi-bin/mpeg4.cgi", reinterpret_cast<const BYTE*>("\x00\x00\x01\xB6\x10"), 5, kPACKET_TYPE_I},
      {2, "/cgi-bin/mpeg4.cgi", reinterpret_cast<const BYTE*>("\x00\x00\x01\xB3\x40"), 5, kPACKET_TYPE_I},
      {3, "/cgi-bin/mpeg4.cgi", reinterpret_cast<const BYTE*>("\x00\x00\x00\x01\x65\x88"), 6, kPACKET_TYPE_I},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.codec);
    Camera("DM365-T1", c.codec);
    m_cam.PushParts(c.path, {{c.codec == 1 ? "image/jpeg" : "video/mpeg4", "v"}}, 50, true);
    m_cam.ClearLog();
    CCNBIPCam d;
    LITE_CONNECT_PARAM p = Record("IVP4000VR", LITE_PROTOCOL_HTTP);
    ASSERT_TRUE(d.OnConnect(&p));
    EXPECT_TRUE(d.IsTModel());
    EXPECT_TRUE(d.RtspUrl().empty());
    EXPECT_TRUE(m_cam.WaitCount(c.path, 1, 10000));
    PacketType t = kPACKET_TYPE_NONE;
    d.GetVideoPacketType(&t, c.frame, c.frameLength);
    EXPECT_EQ(t, c.type);
    // Connecting: the connect asks nothing. Its own pages are counted: the
    // stream and event receivers go on asking beside it.
    const size_t asked = m_cam.CountOf("/cgi-bin/Param.cgi");
    EXPECT_TRUE(d.OnConnect(&p));
    EXPECT_EQ(m_cam.CountOf("/cgi-bin/Param.cgi"), asked);
    d.OnDisconnect();
  }
  // Audio typed by the camera's encoding; AAC is not recorded.
  struct {
    const char* model;
    const char* audio;  // null: no list
    PacketType type;
  } kAudio[] = {{"IVP4000VR", "encoding = 2\r\n", kPACKET_TYPE_A8KPCM_REV},
                {"IVP4000VR", "encoding = 3\r\n", kPACKET_TYPE_AG711},
                {"IVP4000VR", "encoding = 7\r\n", kPACKET_TYPE_AG726_16},
                {"IVP4030VR", nullptr, kPACKET_TYPE_NONE}};
  for (const auto& c : kAudio) {
    SCOPED_TRACE(c.model);
    Camera("DM365-T1", 1);
    if (c.audio) m_cam.Group("audio", c.audio);
    else m_cam.Erase("group:audio");
    CCNBIPCam d;
    LITE_CONNECT_PARAM p = Record(c.model, LITE_PROTOCOL_HTTP);
    ASSERT_TRUE(d.OnConnect(&p));
    PacketType t = kPACKET_TYPE_NONE;
    EXPECT_EQ(d.GetAudioPacketType(&t) != FALSE, c.type != kPACKET_TYPE_NONE);
    EXPECT_EQ(t, c.type);
    d.OnDisconnect();
  }
}

TEST_F(CNBTest, SubStreamConnectNeedsADualStreamModelAndASmallResolution) {
  Camera("DM365-T1", 2);
  m_cam.PushParts("/cgi-bin/mpeg4.cgi", {{"video/mpeg4", "v"}}, 50, true);
  CCNBIPCam single;
  LITE_CONNECT_PARAM s = Record("IGP1000", LITE_PROTOCOL_HTTP);
  ASSERT_TRUE(single.OnConnect(&s));
  EXPECT_FALSE(single.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  single.OnDisconnect();

  CCNBIPCam d;
  LITE_CONNECT_PARAM p = Record("IGP1030", LITE_PROTOCOL_HTTP);
  ASSERT_TRUE(d.OnConnect(&p));
  m_cam.Group("video", "codec = 2\r\nresolution = 4\r\n");
  m_cam.Group("rtp", "rtspport = 554\r\nmrtspport = 1\r\n");
  EXPECT_FALSE(d.OnDualStreamingConnect(kDUAL_STREAM_QCIF));  // XGA has no second stream
  EXPECT_EQ(d.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnecting);
  EXPECT_EQ(d.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamConnecting);
  EXPECT_TRUE(m_cam.Orders().empty());
  EXPECT_TRUE(d.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(d.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));

  m_cam.Group("video", "codec = 2\r\nresolution = 1\r\n");
  EXPECT_FALSE(d.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // nothing listens on the second port
  EXPECT_EQ(m_cam.Orders(), (std::vector<std::string>{"action=update&video.dualresolution=1&video.dualframerate=8"
                                                      "&video.dualquality=3&video.dualcodecflag=1"}));
  EXPECT_EQ(std::string(d.SecondRtspUrl().c_str()), "rtsp://admin:secret@127.0.0.1:1/live");
  EXPECT_TRUE(d.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // still connecting: nothing more
  EXPECT_EQ(m_cam.Orders().size(), 1u);
  d.OnDisconnect();
}

TEST_F(CNBTest, PtzMovesStopsAndPresets) {
  Camera("DM365-T1", 1);
  m_cam.PushParts("/cgi-bin/mjpeg.cgi", {{"image/jpeg", "j"}}, 50, true);
  CCNBIPCam d;
  d.TiltPanStop();  // disconnected: nothing sent
  d.OnPtz(44);
  EXPECT_TRUE(m_cam.PtzOrders().empty());
  LITE_CONNECT_PARAM p = Record("IGP1030", LITE_PROTOCOL_HTTP);
  p.ID = 0;
  ASSERT_TRUE(d.OnConnect(&p));
  EXPECT_EQ(d.GetPTZCapabilty(), 127u);
  d.PanStop();  // before any move: 45
  d.PanLeft();
  d.PanStop();
  d.PanRight();
  d.PanStop();
  d.UpRight();
  d.TiltStop();
  d.TiltStop();
  d.ZoomTele();
  d.ZoomStop();
  d.SetPreset(0, "Door");
  d.SetPreset(16, "Far");
  d.SetPreset(3, "Gate");
  d.ClearPreset(3);
  d.GoToPreset(2);
  EXPECT_EQ(m_cam.PtzOrders(), (std::vector<std::string>{
                                   "/cnb-cgi/ptzCtl?cmd=45&ps=0&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=69&ps=-35&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=70&ps=0&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=71&ps=35&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=72&ps=0&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=75&ps=35&ts=35",
                                   "/cnb-cgi/ptzCtl?cmd=76&ps=0&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=76&ps=0&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=55&ps=0&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=56&ps=0&ts=0",
                                   "/cnb-cgi/ptzCtl?cmd=100&&id=1&pr=1",
                                   "/cnb-cgi/ptzCtl?cmd=100&&id=1&pr=17",
                                   "/cnb-cgi/ptzCtl?cmd=100&&id=1&pr=4",
                                   "/cnb-cgi/ptzCtl?cmd=101&&id=1&pr=4",
                                   "/cnb-cgi/ptzCtl?cmd=102&id=1&ps=36&ts=36&pr=3",
                               }));
  // The bare order goes only to a camera that streams.
  ASSERT_TRUE(WaitUntil([&] { return d.GetChStatus() == qvCamConnected; }, 10000));
  m_cam.ClearLog();
  d.OnPtz(44);
  EXPECT_EQ(m_cam.PtzOrders(), (std::vector<std::string>{"/cnb-cgi/ptzCtl?cmd=44&id=1"}));
  EXPECT_STREQ(d.GetPresetName(0), "Door");
  EXPECT_STREQ(d.GetPresetName(3), "");
  EXPECT_STREQ(d.GetPresetName(16), "");  // past the presets the monitor sees
  int max = 0;
  BOOL indexed = TRUE;
  d.GetPresetParam(max, indexed);
  EXPECT_EQ(max, 16);
  EXPECT_FALSE(indexed);
  char names[32][64] = {};
  ASSERT_TRUE(CamLoadPresetNames(kCNBPresetFile, 0, names));
  EXPECT_STREQ(names[0], "Door");
  EXPECT_STREQ(names[3], "");
  // Only presets 0-15 reach the file; the cleared one stays as an empty key.
  auto file = CamOpenSettingsForWrite("CNBPresetName.ini");
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(file->GetValue("PresetNum0", "Camera01").c_str()), "Door");
  EXPECT_EQ(std::string(file->GetValue("PresetNum16", "Camera01").c_str()), "");
  file.reset();
  // The names come back at the next connect of a PTZ model.
  CCNBIPCam again;
  ASSERT_TRUE(again.OnConnect(&p));
  EXPECT_STREQ(again.GetPresetName(0), "Door");
  again.OnDisconnect();
  d.OnDisconnect();

  // A model without PTZ bits goes to no preset.
  m_cam.ClearLog();
  CCNBIPCam fixed;
  LITE_CONNECT_PARAM f = Record("IDP4030VR", LITE_PROTOCOL_HTTP);
  ASSERT_TRUE(fixed.OnConnect(&f));
  fixed.GoToPreset(0);
  EXPECT_TRUE(m_cam.PtzOrders().empty());
  EXPECT_EQ(fixed.GetPTZCapabilty(), 0u);
  fixed.OnDisconnect();
}

}  // namespace
}  // namespace cnbtest
