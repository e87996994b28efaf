// The PanasonicPro driver against the fake camera: the factory row's
// statics, the answer readers, packet typing, what a connect reads and
// starts (motion areas, firmware and RTSP probes, session id, MJPEG with
// G.726 audio, RTSP), the audio receiver's requests, and the sub-stream
// receiver.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/PanasonicPro/PanasonicProFake.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCam.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace panasonicprotest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;
using Strings = std::vector<std::string>;

// Opens two protected members of the driver to the tests. PacketTyping sets model and format by
// hand, so it needs no camera, and the connect tests read back the format that OnConnect settled
// on, which can differ from the stored one.
class CTypedPanasonicPro : public CPanasonicProIPCam {
 public:
  using CIPCamBaseLite::m_CompressType;
  using CIPCamBaseLite::m_ModelIndex;
};

// Runs without a camera or a driver object. The expected numbers pin the model table's size and
// order: with 44 rows, index 43 is the last name and 44 the first to give null. A row added or
// moved ahead of "WV-NS202A" shifts its index 31 and must be matched here. An unknown name gives
// -1, a brand index past the end LITE_BRAND_NONE.
TEST(PanasonicProDriverStatics, FactoryRowAndReaders) {
  EXPECT_EQ(1, CPanasonicProIPCam::GetBrandCount());
  EXPECT_EQ(LITE_BRAND_PANASONIC, CPanasonicProIPCam::GetBrand(0));
  EXPECT_EQ(LITE_BRAND_NONE, CPanasonicProIPCam::GetBrand(1));
  EXPECT_EQ(44, CPanasonicProIPCam::GetModelCount());
  EXPECT_STREQ("WV-SW395", CPanasonicProIPCam::GetModelName(43));
  EXPECT_EQ(nullptr, CPanasonicProIPCam::GetModelName(44));
  EXPECT_EQ(31, CPanasonicProIPCam::GetModelIndex("WV-NS202A"));
  EXPECT_EQ(-1, CPanasonicProIPCam::GetModelIndex("WV-NW502"));

  // The same text goes through both readers, which differ in the separators they take:
  // "RTSPMODE,1" is 1 for the DWORD reader and a failure for the Long reader, while "=" and ":"
  // work for both. Blanks and line breaks may stand before the separator, as in the RTSPPORT row
  // that gives 554, but not after it.
  struct Number {
    const char* text;
    const char* key;
    bool asDword;
    bool asLong;
    DWORD value;
  } const numbers[] = {
      {"RTSPMODE,1\r\n", "RTSPMODE", true, false, 1},
      {"RTSPMODE=1\r\n", "RTSPMODE", true, true, 1},
      {"UID:4321;x", "UID", true, true, 4321},
      {"UID: 4321", "UID", false, false, 0},  // a blank ends the value
      {"RTSPPORT \r\n=554 ", "RTSPPORT", true, true, 554},
      {"RTSPPORT=abc", "RTSPPORT", false, false, 0},
      {"RTSPMODE 1", "RTSPMODE", false, false, 0},
  };
  for (const Number& n : numbers) {
    DWORD a = 0, b = 0;
    EXPECT_EQ(n.asDword, PanasonicProGetOptionsAsDWORD(n.text, n.key, a) != FALSE) << n.text;
    EXPECT_EQ(n.asLong, PanasonicProGetOptionsAsLong(n.text, n.key, b) != FALSE) << n.text;
    // The number is compared where the DWORD reader is expected to succeed. What the output holds
    // after a failure is left open.
    if (n.asDword) {
      EXPECT_EQ(n.value, a) << n.text;
    }
  }
}

// The driver is not connected here. The test moves it from state to state through m_ModelIndex and
// m_CompressType and feeds it the first bytes of a frame.
TEST(PanasonicProDriverStatics, PacketTyping) {
  CTypedPanasonicPro driver;
  // Starts as P so that the NONE expected below must have been written by the driver, even though
  // the call returns FALSE.
  PacketType type = kPACKET_TYPE_P;
  // No model: nothing is typed.
  const BYTE b6[] = {0, 0, 1, 0xB6, 0x3F};
  EXPECT_FALSE(driver.GetVideoPacketType(&type, b6, 5));
  EXPECT_EQ(kPACKET_TYPE_NONE, type);
  EXPECT_FALSE(driver.GetAudioPacketType(&type));

  // From here on a valid model index is set, which is the condition for typing frames and audio.
  driver.m_ModelIndex = CPanasonicProIPCam::GetModelIndex("WV-NS202");
  EXPECT_FALSE(driver.GetVideoPacketType(&type, 0x000001B0));  // the start code alone never decides
  struct Case {
    eCompressType format;
    std::vector<BYTE> frame;
    PacketType type;
  } const cases[] = {
      {COMPRESS_MPEG4, {0, 0, 1, 0xB6, 0x3F}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0, 0, 1, 0xB6, 0x40}, kPACKET_TYPE_P},
      {COMPRESS_MPEG4, {0, 0, 1, 0x20, 0x00}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0, 0, 1, 0x2F, 0x00}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0, 0, 1, 0xB0, 0x00}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0, 0, 1, 0xB3, 0x00}, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, {0, 0, 1, 0x30, 0x00}, kPACKET_TYPE_P},
      {COMPRESS_MJPEG, {0xFF, 0xD8, 0xFF}, kPACKET_TYPE_I},
      {COMPRESS_H264, {0, 0, 0, 1, 0x65, 0x88}, kPACKET_TYPE_I},
      {COMPRESS_H264, {0, 0, 0, 1, 0x41, 0x9A}, kPACKET_TYPE_P},
  };
  for (const Case& c : cases) {
    driver.m_CompressType = c.format;
    EXPECT_EQ(c.type != kPACKET_TYPE_NONE,
              driver.GetVideoPacketType(&type, c.frame.data(), static_cast<int>(c.frame.size())) != FALSE);
    EXPECT_EQ(c.type, type) << c.format << " " << std::hex << static_cast<int>(c.frame[3]);
  }
  // Audio typing does not look at the frame or at the video format left over from the last row; a
  // model is enough.
  EXPECT_TRUE(driver.GetAudioPacketType(&type));
  EXPECT_EQ(kPACKET_TYPE_AG726_32, type);
}

// Gives a test its own data root, shortened timings and a fake camera. Members are destroyed in
// reverse order, so the camera goes first and the root last. Drivers are locals of the test bodies
// and are gone before any of them.
class PanasonicProDriverTest : public ::testing::Test {
 protected:
  // Saves the video format alone, as the first flag says, and leaves the other settings to what
  // the driver reads from the camera. A test picks its codec through this stored value, so the
  // record must be made before OnConnect. The ID is set before the save because the save is made
  // for that record.
  LITE_CONNECT_PARAM Record(const char* model, long id, eCompressType stored) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_PANASONICPRO);
    p.Brand = LITE_BRAND_PANASONIC;
    p.ID = id;
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = stored;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    EXPECT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
    return p;
  }
  // Full targets, path and query, in the order the camera logged them. Callers index the result,
  // so they first wait for the request or assert that the list is not empty.
  Strings Targets(const std::string& path) {
    Strings out;
    for (const FakeRequest& r : m_cam.LogOf(path)) out.push_back(r.target);
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicProFakeCamera m_cam;
};

TEST_F(PanasonicProDriverTest, MjpegConnectWithMotionAreasAndAudio) {
  // The values come back further down: LIVESIZE and LIVEINT in the picture request as
  // resolution=640 and framerate=5, AUDIO in the audio request as mode=in. Area 1 is complete,
  // area 2 is disabled in spite of a bound, area 3 is enabled without bounds, and area 4 is not
  // mentioned and must end up disabled.
  const std::string areas =
      "LIVESIZE, \"640\"\nLIVEQUAL, \"Fine\"\nLIVEINT, \"5\"\nAUDIO, \"inout\"\n"
      "VMDSTATUS1, \"enable\"\nVMDULX1, \"160\"\nVMDBRX1, \"480\"\nVMDULY1, \"120\"\nVMDBRY1, \"360\"\n"
      "VMDSTATUS2, \"disable\"\nVMDULX2, \"1\"\nVMDSTATUS3, \"enable\"\n";
  m_cam.Page("/cgi-bin/setdata", areas);
  m_cam.SessionAnswer("UID=4321\r\naBitrate=16\r\n");
  m_cam.PushPictures({"pic-01"}, 40, true);
  m_cam.PushAudio({std::string(80, 'a')}, 40, true);
  // Bounds become fractions of a picture size that depends on the model. For WV-NS202 it is
  // 640x480: 160/640 and 120/480 give 0.25, 480/640 and 360/480 give 0.75. For WV-NP240 it is
  // 320x240, so the same bounds give 0.5 and 1.5; a result above 1 is kept and not clamped.
  struct Case {
    const char* model;
    float low, high;  // area 1's left and top, right and bottom
  } const cases[] = {{"WV-NS202", 0.25f, 0.75f}, {"WV-NP240", 0.5f, 1.5f}};
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The first entries and exact counts checked below are this case's own, so the log must start
    // empty.
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(c.model, id++, COMPRESS_MJPEG);
    CTypedPanasonicPro driver;
    ASSERT_TRUE(driver.OnConnect(&p));
    // Receivers work in their own threads, so the channel may be connecting or already connected
    // at this point. The check accepts both.
    EXPECT_NE(qvCamDisconnect, driver.GetChStatus());
    EXPECT_EQ(COMPRESS_MJPEG, driver.m_CompressType);
    EXPECT_STREQ("mjpeg", driver.DefaultVideoFormat());
    EXPECT_EQ(TRUE, driver.Area(0).bEnable);
    EXPECT_FLOAT_EQ(c.low, driver.Area(0).left);
    EXPECT_FLOAT_EQ(c.high, driver.Area(0).right);
    EXPECT_FLOAT_EQ(c.low, driver.Area(0).top);
    EXPECT_FLOAT_EQ(c.high, driver.Area(0).bottom);
    EXPECT_FALSE(driver.Area(1).bEnable);
    EXPECT_TRUE(driver.Area(2).bEnable);  // enabled without bounds: all zero
    EXPECT_EQ(0.0f, driver.Area(2).right);
    EXPECT_FALSE(driver.Area(3).bEnable);
    // aBitrate 16: G.726 at 16 kbit/s, still typed as 32.
    EXPECT_EQ(static_cast<DWORD>(qvACodecG726_16), driver.AudioCodec());
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(driver.GetAudioPacketType(&type));
    EXPECT_EQ(kPACKET_TYPE_AG726_32, type);
    EXPECT_EQ(4321u, driver.SessionId());

    // Needs no wait: OnConnect has already taken the session id from this answer. What follows
    // "page=" is left open, so the target is compared as a prefix.
    const FakeRequest uid = m_cam.LogOf("/cgi-bin/getuid").at(0);
    EXPECT_EQ(0u, uid.target.find("/cgi-bin/getuid?FILE=2&vcodec=jpeg&page="));
    EXPECT_EQ("Basic YWRtaW46c2VjcmV0", uid.Header("Authorization"));
    EXPECT_EQ((Strings{"/cgi-bin/getdata?req=RTSPMODE&RTSPPORT"}), Targets("/cgi-bin/getdata"));  // no probe for MJPEG
    // The picture and audio requests come from the receivers' threads and may arrive after
    // OnConnect has returned, hence the waits before the log is indexed.
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 1, 5000));
    EXPECT_EQ("/cgi-bin/jpeg?connect=start&framerate=5&resolution=640&UID=4321&ch=1", Targets("/cgi-bin/jpeg")[0]);
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/audio", 1, 5000));
    EXPECT_EQ("/cgi-bin/audio?connect=start&protocol=http&mode=in&UID=4321", Targets("/cgi-bin/audio")[0]);
    // Shows that the body of the audio answer is read and buffered, not just that the request went
    // out.
    EXPECT_TRUE(WaitUntil([&] { return driver.AudioReceiver().BufferSize() > 0; }));

    // Connecting already: the connect asks nothing (the running receivers'
    // own requests go on beside it, so only the connect's pages count).
    const auto connectAsks = [&] {
      return m_cam.CountOf("/cgi-bin/getuid") + m_cam.CountOf("/cgi-bin/getdata") + m_cam.CountOf("/cgi-bin/setdata") +
             m_cam.CountOf("/cgi-bin/getinfo");
    };
    const size_t asked = connectAsks();
    EXPECT_TRUE(driver.OnConnect(&p));
    EXPECT_EQ(asked, connectAsks());
    EXPECT_TRUE(driver.OnDisconnect());
    EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
    // Two requests are the start and the stop. Waiting for the second makes back() the stop
    // request and keeps a late one out of the next case's log.
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 2, 5000));
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/audio", 2, 5000));
    EXPECT_EQ("/cgi-bin/jpeg?connect=stop&UID=4321&ch=1", Targets("/cgi-bin/jpeg").back());
    EXPECT_EQ("/cgi-bin/audio?connect=stop&protocol=http&mode=in&UID=4321", Targets("/cgi-bin/audio").back());
  }
}

// The stored format, the settings page and the firmware answer go in; the codec word of the
// session request, the RTSP probes and the way the stream starts come out. The first two rows
// differ in firmware alone, which turns "mpeg4" into "mpeg-4".
TEST_F(PanasonicProDriverTest, ProbesAndCodecWordByModelAndFirmware) {
  struct Case {
    const char* model;
    eCompressType stored;
    const char* setdata;
    bool newFirmware;
    const char* vcodec;
    Strings probes;  // getdata requests after the firmware one
  } const cases[] = {
      {"WV-NS202",
       COMPRESS_MPEG4,
       "MPEG, \"1\"\nSTREAMMODE, \"0\"\n",
       true,
       "mpeg4",
       {"/cgi-bin/getdata?req=RTSPMODE", "/cgi-bin/getdata?req=RTSPPORT"}},
      {"WV-NS202",
       COMPRESS_MPEG4,
       "MPEG, \"1\"\nSTREAMMODE, \"0\"\n",
       false,
       "mpeg-4",
       {"/cgi-bin/getdata?req=RTSPMODE", "/cgi-bin/getdata?req=RTSPPORT"}},
      // The NewEx series asks with "mpeg-4" whatever the firmware.
      {"WV-SC385",
       COMPRESS_MPEG4,
       "MPEG, \"1\"\nSTREAMMODE, \"0\"\n",
       true,
       "mpeg-4",
       {"/cgi-bin/getdata?req=RTSPMODE", "/cgi-bin/getdata?req=RTSPPORT"}},
      {"WV-NP502",
       COMPRESS_H264,
       "H264, \"1\"\nSTREAMMODE, \"1\"\n",
       true,
       "h264",
       {"/cgi-bin/getdata?req=H264RTSPMODE", "/cgi-bin/getdata?req=RTSPPORT"}},
      // H.264 on a model outside the list: not probed.
      {"WV-SC385", COMPRESS_H264, "H264, \"1\"\nSTREAMMODE, \"1\"\n", true, "h264", {}},
      // Never probed.
      {"WV-NW960", COMPRESS_MPEG4, "MPEG, \"1\"\nSTREAMMODE, \"0\"\n", true, "mpeg4", {}},
      // H.264 stored while the camera streams MPEG-4: the settings reader
      // already falls back to MJPEG.
      {"WV-NP502", COMPRESS_H264, "H264, \"1\"\nSTREAMMODE, \"0\"\n", true, "jpeg", {}},
  };
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.vcodec + (c.newFirmware ? " new" : " old"));
    m_cam.ClearLog();
    m_cam.Page("/cgi-bin/setdata", c.setdata);
    // This combined query is the firmware probe, a page apart from the single RTSPMODE and
    // RTSPPORT queries below. An empty answer stands for old firmware.
    m_cam.Getdata("req=RTSPMODE&RTSPPORT", c.newFirmware ? "RTSPMODE,1\r\nRTSPPORT,554\r\n" : "");
    // RTSP announced, but nothing listens on port 1: the start fails.
    m_cam.Getdata("req=RTSPMODE", "RTSPMODE,1\r\n");
    m_cam.Getdata("req=H264RTSPMODE", "H264RTSPMODE=1\r\n");
    m_cam.Getdata("req=RTSPPORT", "RTSPPORT,1\r\n");
    m_cam.PushPictures({"pic-01"}, 40, true);
    LITE_CONNECT_PARAM p = Record(c.model, id++, c.stored);
    CTypedPanasonicPro driver;
    // Kept instead of asserted, because the rows that probe RTSP are expected to fail here.
    const BOOL connected = driver.OnConnect(&p);
    const Strings getdata = Targets("/cgi-bin/getdata");
    // Guards the element access and the begin() + 1 below, both undefined on an empty list.
    ASSERT_FALSE(getdata.empty());
    EXPECT_EQ("/cgi-bin/getdata?req=RTSPMODE&RTSPPORT", getdata[0]);
    EXPECT_EQ(c.probes, Strings(getdata.begin() + 1, getdata.end()));
    const FakeRequest uid = m_cam.LogOf("/cgi-bin/getuid").at(0);
    EXPECT_EQ(0u, uid.target.find(std::string("/cgi-bin/getuid?FILE=2&vcodec=") + c.vcodec + "&page=")) << uid.target;
    // In these rows a probe is answered with RTSP switched on, so having probes, supporting RTSP
    // and failing to connect go together. A failed RTSP start does not fall back to the camera's
    // own stream.
    EXPECT_EQ(!c.probes.empty(), driver.SupportsRtsp() != FALSE);
    // RTSP finds no server; without RTSP the cameras' own streams start.
    EXPECT_EQ(c.probes.empty(), connected != FALSE);
    EXPECT_FALSE(driver.RtspRunning());
    // Both spellings, "mpeg4" and "mpeg-4", lead to the same stream path.
    const std::string stream = std::string(c.vcodec) == "jpeg"   ? "/cgi-bin/jpeg"
                               : std::string(c.vcodec) == "h264" ? "/cgi-bin/h264"
                                                                 : "/cgi-bin/mpeg4";
    // The receiver asks for the stream from its own thread: a disconnect
    // before that would stop a stream never asked for.
    if (connected) {
      EXPECT_TRUE(m_cam.WaitCount(stream, 1, 5000));
    }
    driver.OnDisconnect();
    if (connected) {
      EXPECT_TRUE(m_cam.WaitCount(stream, 2, 5000));  // the stop, before the next case
    }
  }
}

TEST_F(PanasonicProDriverTest, RtspStreamOnTheAnnouncedPort) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/mpeg4", "admin", "secret", {"--alias", "MediaInput/mpeg4=/mpeg4"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Page("/cgi-bin/setdata", "MPEG, \"1\"\nSTREAMMODE, \"0\"\nAUDIO, \"inout\"\n");
  m_cam.Getdata("req=RTSPMODE&RTSPPORT", "RTSPMODE,1\r\n");
  m_cam.Getdata("req=RTSPMODE", "RTSPMODE,1\r\n");
  // The server's real port travels through the camera's answer. The driver has no other way to
  // learn it, so a successful connect proves that the announced port is used.
  m_cam.Getdata("req=RTSPPORT", "RTSPPORT," + std::to_string(server.Port()) + "\r\n");
  LITE_CONNECT_PARAM p = Record("WV-NS202", 0, COMPRESS_MPEG4);
  p.Protocol = LITE_PROTOCOL_TCP;
  CTypedPanasonicPro driver;
  ASSERT_TRUE(driver.OnConnect(&p));
  EXPECT_TRUE(driver.RtspRunning());
  EXPECT_EQ(COMPRESS_MPEG4, driver.m_CompressType);
  // The server's line for a request it answered may come a moment later.
  EXPECT_TRUE(server.WaitFor("REQUEST DESCRIBE", 5000));
  EXPECT_EQ(1u, server.Count("REQUEST DESCRIBE"));
  // Leaves time for a receiver started by mistake to send its request. Without the pause the zero
  // counts could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Audio comes with the session: no receiver of its own, no stream by CGI.
  EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/audio"));
  EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/jpeg"));
  EXPECT_TRUE(driver.OnDisconnect());
  EXPECT_FALSE(driver.RtspRunning());
}

TEST_F(PanasonicProDriverTest, OneReceiverFeedsBothSubStreams) {
  m_cam.PushPictures({"pic-01"}, 40, true);
  // The sub-stream's size and rate follow the capture mode. WV-NP502 gets 320 at 2 frames with
  // "1.3m", and 640 at 1 frame with "3m" or with an answer that names no mode. Without an answer
  // it gets 320 at 2 frames, as WV-NS202 does.
  struct Case {
    const char* model;
    const char* info;  // null: no answer
    const char* start;
  } const cases[] = {
      {"WV-NS202", "", "framerate=2&resolution=320"},
      {"WV-NP502", "ImageCaptureMode=1.3m\r\n", "framerate=2&resolution=320"},
      {"WV-NP502", "ImageCaptureMode=3m\r\n", "framerate=1&resolution=640"},
      {"WV-NP502", "NAME=WV-NP502\r\n", "framerate=1&resolution=640"},
      {"WV-NP502", nullptr, "framerate=2&resolution=320"},
  };
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + (c.info != nullptr ? c.info : "no answer"));
    LITE_CONNECT_PARAM p = Record(c.model, id++, COMPRESS_MJPEG);
    CTypedPanasonicPro driver;
    EXPECT_FALSE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // no camera yet
    ASSERT_TRUE(driver.OnConnect(&p));
    // Set after OnConnect, so this answer is the one in place when the sub-stream starts.
    if (c.info != nullptr) {
      m_cam.Page("/cgi-bin/getinfo", c.info);
    } else {
      m_cam.Answer("/cgi-bin/getinfo", camkittest::HttpAnswer(404, "Not Found", ""));
    }
    // The main stream's start must be logged before the log is cleared. Arriving later, it would
    // be counted as the sub-stream's request.
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 1, 5000));
    m_cam.ClearLog();
    ASSERT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
    EXPECT_TRUE(driver.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // the one receiver runs already
    EXPECT_EQ(qvCamConnecting, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF));
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 1, 5000));
    // Two connect calls and one session request: the second call joined the running receiver.
    EXPECT_EQ(1u, m_cam.CountOf("/cgi-bin/getuid"));
    const Strings started = Targets("/cgi-bin/jpeg");
    EXPECT_NE(std::string::npos, started[0].find(c.start)) << ::testing::PrintToString(started);
    EXPECT_EQ(0u, m_cam.LogOf("/cgi-bin/getuid")[0].target.find("/cgi-bin/getuid?FILE=2&vcodec=jpeg&page="));
    // QCIF only unmarks; CIF stops the receiver for both.
    EXPECT_TRUE(driver.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
    EXPECT_EQ(qvCamDisconnect, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF));
    EXPECT_EQ(1u, m_cam.CountOf("/cgi-bin/jpeg"));
    EXPECT_TRUE(driver.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
    EXPECT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 2, 5000));  // its stop request
    EXPECT_EQ(qvCamDisconnect, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF));
    EXPECT_TRUE(driver.OnDisconnect());
    // The third request since the log was cleared, after the sub-stream's start and stop.
    EXPECT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 3, 5000));  // the main stream's stop, before the next case
    m_cam.ClearLog();
    // Replaces this case's capture mode or 404, so that the next case's OnConnect does not meet
    // it.
    m_cam.Page("/cgi-bin/getinfo", "ratio=4_3\r\n");
  }
  CTypedPanasonicPro driver;
  // A type outside the known streams is refused by connect and disconnect alike.
  EXPECT_FALSE(driver.OnDualStreamingConnect(static_cast<DUAL_STREAM_TYPE>(7)));
  EXPECT_FALSE(driver.OnDualStreamingDisconnect(static_cast<DUAL_STREAM_TYPE>(7)));
}

}  // namespace
}  // namespace panasonicprotest
