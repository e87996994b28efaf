// The Dahua event handler, the driver's connect requests and stream
// choice, PTZ, presets, outputs, packet typing and the sub-stream pacing
// against the fake camera.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Dahua/DahuaEventHandler.h"
#include "IPCamNAS/Dahua/DahuaFake.h"
#include "IPCamNAS/Dahua/DahuaIPCam.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/FrameSinks.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace dahuatest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// The driver as a connect would leave it, on an RTSP port of the test's.
class CDahuaProbe : public CDahuaIPCam {
 public:
  explicit CDahuaProbe(long rtspPort = kRtspPort) { m_RTSPPort = rtspPort; }
  void Ready(long port, int modelIndex, eCompressType type = COMPRESS_H264, const char* stream = "Main") {
    strcpy(m_HostIP, "127.0.0.1");
    strcpy(m_UserName, "admin");
    strcpy(m_Password, "secret");
    strcpy(m_Base64Auth, "YWRtaW46c2VjcmV0");
    m_Port = port;
    m_Channel = 1;
    m_ModelIndex = modelIndex;
    m_ID = 0;
    m_CompressType = type;
    snprintf(m_sMultiStreamName, sizeof(m_sMultiStreamName), "%s", stream);
    SetChStatus(qvCamConnected);
  }
  // The size rule armed as a sub-stream start arms it, at the clock's now.
  void ArmSizePacing() {
    m_bIsNeedToCountBitrate = TRUE;
    m_lowPacer.Start(GetMsCount());
    m_minPacer.Start(GetMsCount());
  }
  // Both tiles as a viewer's connects leave them, with no client started.
  void OpenTiles() {
    SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnected);
    SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnected);
  }
  const char* StreamName() const { return m_sMultiStreamName; }
  int SubType() const { return m_iSubType; }
  eCompressType Compression() const { return m_CompressType; }
  int Width() const { return m_ZyloFileHeaderExt.width; }
};

// Counts the sub-stream pictures the frame path hands the live pools.
class CTileCounter : public ILivePacketSink {
 public:
  CTileCounter() { SetFrameSinks(this, nullptr); }
  ~CTileCounter() override { SetFrameSinks(nullptr, nullptr); }
  void PutLiveHeader(long, BYTE*, int) override {}
  void PutLivePacket(eLiveSourceType source, long, BYTE*, int, BYTE*, int, BOOL, RECORDING_STATUS) override {
    ++(source == kLiveSourceCIF ? cif : qcif);
  }
  std::atomic<int> cif{0}, qcif{0};
};

class DahuaTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_DAHUA, LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_DAHUA;
    return p;
  }
  void Handler(CDahuaEventHandler& h, int inputs, int outputs, bool motion) {
    if (inputs > 0 || outputs > 0) h.RegisterDahuaIOStatusCallBack(CCallbackRecorder::IO, &m_events, inputs, outputs);
    if (motion) h.RegisterDahuaMDStatusCallBack(CCallbackRecorder::Motion, 4, 1);
    h.SetAddress("127.0.0.1");
    h.SetPort(static_cast<DWORD>(m_cam.Port()));
    h.SetBase64Auth("YWRtaW46c2VjcmV0");
  }
  size_t Count(const std::string& e) {
    size_t n = 0;
    for (const std::string& s : m_events.Events()) n += s == e ? 1 : 0;
    return n;
  }
  // The ptz.cgi queries after "action=", in order.
  std::vector<std::string> Ptz() { return m_cam.Queries("/cgi-bin/ptz.cgi"); }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CDahuaFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(DahuaTest, HandlerReportsInputsOutputsAndMotionChanges) {
  CCallbackRecorder::s_current = &m_events;
  m_cam.InStates("result=3\r\n");
  m_cam.OutStates("result=1\r\n");
  m_cam.MotionText("Code=VideoMotion\r\nchannels[2]=0\r\n");
  CDahuaEventHandler h;
  Handler(h, 2, 1, true);
  EXPECT_FALSE(h.Release());  // none ran
  ASSERT_TRUE(h.Create());
  EXPECT_TRUE(h.Create());  // one runs already
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("io:3") && m_events.Has("do:1") && m_events.Has("motion:1"); }));
  // Channel 1 is index 0 of the camera: another channel's motion is none.
  m_cam.MotionText("channels[0]=1\r\nchannels[4]=2\r\n");
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("motion:0"); }));
  // A reply without "result" repeats the last value; a long one is cut.
  m_cam.InStates("nothing\r\n");
  const size_t before = Count("io:3");
  ASSERT_TRUE(WaitUntil([&] { return Count("io:3") >= before + 2; }));
  m_cam.InStates("result=1234567890123\r\n");
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("io:1234567"); }));
  EXPECT_TRUE(h.Release());
  EXPECT_EQ(Count("motion:1"), 1u);
  EXPECT_EQ(Count("motion:0"), 1u);
  const FakeRequest first = m_cam.LogOf("/cgi-bin/alarm.cgi").at(0);
  EXPECT_EQ(first.target, "/cgi-bin/alarm.cgi?action=getInStates");
  EXPECT_EQ(first.Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/eventManager.cgi").at(0).target,
            "/cgi-bin/eventManager.cgi?action=getEventIndexes&code=VideoMotion");
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(DahuaTest, HandlerWithoutIOAsksForMotionOnly) {
  CCallbackRecorder::s_current = &m_events;
  m_cam.MotionText("channels[1]=0\r\n");
  CDahuaEventHandler h;
  Handler(h, 0, 0, true);
  ASSERT_TRUE(h.Create());
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("motion:1"); }));
  h.Release();
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/alarm.cgi"), 0u);
  CCallbackRecorder::s_current = nullptr;
}

// Motion is any of the camera's indexes 0 to 4 naming the channel, and no
// later one; each row changes the answer and is reported.
TEST_F(DahuaTest, HandlerReadsMotionFromIndexesZeroToFour) {
  CCallbackRecorder::s_current = &m_events;
  const struct {
    const char* text;
    bool motion;
  } rows[] = {
      {"channels[4]=0\r\n", true},
      {"channels[5]=0\r\n", false},
      {"channels[3]=0\r\nchannels[4]=1\r\n", true},
      {"channels[0]=1\r\nchannels[4]=1\r\n", false},
  };
  CDahuaEventHandler h;
  Handler(h, 0, 0, true);
  m_cam.MotionText(rows[0].text);
  ASSERT_TRUE(h.Create());
  size_t on = 0, off = 0;
  for (const auto& row : rows) {
    m_cam.MotionText(row.text);
    (row.motion ? on : off) += 1;
    EXPECT_TRUE(WaitUntil([&] { return Count("motion:1") == on && Count("motion:0") == off; }, 10000)) << row.text;
  }
  h.Release();
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(DahuaTest, HandlerBacksOffAfterAFailureAndReturns) {
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride use(&clock);
  GetMsCount();
  // The first poll alone fails: a fault cleared once the request is logged
  // could still miss it, as the fake logs a request before it answers.
  m_cam.SetFault("/cgi-bin/alarm.cgi", [] {
    camkittest::FakeFault f;
    f.statusLine = "HTTP/1.0 404 Not Found";
    f.times = 1;
    return f;
  }());
  m_cam.InStates("result=2\r\n");
  CDahuaEventHandler h;
  Handler(h, 1, 0, false);
  ASSERT_TRUE(h.Create());
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/alarm.cgi", 1, 10000));  // the first poll comes at once
  clock.Advance(29999);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/alarm.cgi"), 1u);
  EXPECT_TRUE(m_events.Events().empty());  // a failure reports nothing
  clock.Advance(2);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/alarm.cgi", 2, 10000));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("io:2"); }));
  // Answered: the next poll 200 ms on.
  clock.Advance(200);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/alarm.cgi"), 2u);
  clock.Advance(1);
  EXPECT_TRUE(m_cam.WaitCount("/cgi-bin/alarm.cgi", 3, 10000));
  h.Release();
}

TEST_F(DahuaTest, HandlerReleaseEndsARequestInProgress) {
  camkittest::FakeFault silent;
  silent.silenceMs = 20000;
  m_cam.SetFault("/cgi-bin/eventManager.cgi", silent);
  CDahuaEventHandler h;
  Handler(h, 0, 0, true);
  CCallbackRecorder::s_current = &m_events;
  ASSERT_TRUE(h.Create());
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/eventManager.cgi", 1, 10000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(h.Release());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(DahuaTest, ConnectReadsTheStreamAndPlaysItsSubtype) {
  camkittest::CRtspRecorder rtsp(0);  // takes the request, then fails the stream
  m_cam.Line("table.VideoStandard", "NTSC");
  m_cam.EncodeStream("Main", {{"AudioEnable", "true"},
                              {"Audio.Compression", "G.711A"},
                              {"Video.Compression", "H.264"},
                              {"Video.Height", "1080"},
                              {"Video.Width", "1920"}});
  m_cam.EncodeStream("Extra", {{"AudioEnable", "true"},
                               {"Audio.Compression", "G.711Mu"},
                               {"Video.Compression", "MJPG"},
                               {"Video.Height", "480"},
                               {"Video.Width", "704"}});
  struct Case {
    const char* model;
    const char* saved;  // null: none saved
    int subType;
    eCompressType compression;
    int width;
    PacketType audio;
  } cases[] = {
      {"HF3211", "704x480", 1, COMPRESS_MJPEG, 704, kPACKET_TYPE_AG711_MULAW_LOUD},
      {"HF3211", "1920x1080", 0, COMPRESS_H264, 1920, kPACKET_TYPE_AG711_ALAW_LOUD},
      {"HF3211", nullptr, 0, COMPRESS_H264, 1920, kPACKET_TYPE_AG711_ALAW_LOUD},
      {"HF3300", "704x480", 0, COMPRESS_H264, 1920, kPACKET_TYPE_AG711_ALAW_LOUD},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    LITE_CONNECT_PARAM p = Record(c.model);
    p.ID = n;
    if (c.saved != nullptr) {
      CAMERA_VIDEO_PARAM v;
      v.ResolutionValue = c.saved;
      CAMERA_PARAM_INI wanted{};
      wanted.ResolutionInIni = TRUE;
      ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &wanted));
    }
    CDahuaProbe cam(rtsp.Port());
    EXPECT_FALSE(cam.OnConnect(&p));
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_EQ(cam.Compression(), c.compression);
    EXPECT_EQ(cam.Width(), c.width);
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(cam.GetAudioPacketType(&type));
    EXPECT_EQ(type, c.audio);
    ASSERT_EQ(rtsp.Lines().size(), static_cast<size_t>(n + 1));
    // Channel 1: index 0 in the keys, "channel=1" in the URL.
    EXPECT_EQ(rtsp.Lines().back(), "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) +
                                       "/cam/realmonitor?channel=1&subtype=" + std::to_string(c.subType) + " RTSP/1.0");
    ++n;
  }
  EXPECT_EQ(m_cam.Queries("/cgi-bin/configManager.cgi").at(0), "action=getConfig&name=VideoStandard");
  EXPECT_EQ(m_cam.Queries("/cgi-bin/configManager.cgi").at(1), "action=getConfig&name=Encode");

  // Another audio compression gives no audio type.
  m_cam.EncodeStream("Main", {{"Audio.Compression", "AAC"}});
  CDahuaProbe aac(rtsp.Port());
  LITE_CONNECT_PARAM p = Record("HF3300");
  EXPECT_FALSE(aac.OnConnect(&p));
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_FALSE(aac.GetAudioPacketType(&type));
  // No model, no request; a camera without its configuration, no stream.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM x = Record("HF3211X");
  CDahuaProbe unknown(rtsp.Port());
  EXPECT_FALSE(unknown.OnConnect(&x));
  EXPECT_TRUE(m_cam.Log().empty());
  camkittest::FakeFault notFound;
  notFound.statusLine = "HTTP/1.0 404 Not Found";
  m_cam.SetFault("/cgi-bin/configManager.cgi", notFound);
  const size_t lines = rtsp.Lines().size();
  CDahuaProbe refused(rtsp.Port());
  EXPECT_FALSE(refused.OnConnect(&p));
  EXPECT_EQ(rtsp.Lines().size(), lines);
}

TEST_F(DahuaTest, SubStreamsTakeTheOtherStreamSetToJpeg) {
  camkittest::CRtspRecorder rtsp(0);
  struct Case {
    const char* inUse;
    const char* other;
    int subType;
  } cases[] = {{"Extra", "Main", 0}, {"Main", "Extra", 1}};
  for (const Case& c : cases) {
    m_cam.ClearLog();
    CDahuaProbe cam(rtsp.Port());
    cam.Ready(m_cam.Port(), 4, COMPRESS_MJPEG, c.inUse);
    EXPECT_FALSE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // the stream fails
    EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
    EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
    const std::string s = c.other;
    EXPECT_EQ(m_cam.Writes(),
              std::vector<std::string>{"&Encode[0]." + s + "Format[0].Video.Compression=MJPG&Encode[0]." + s +
                                       "Format[0].VideoEnable=true&Encode[0]." + s + "Format[0].Video.FPS=5"});
    ASSERT_FALSE(rtsp.Lines().empty());
    EXPECT_NE(rtsp.Lines().back().find("/cam/realmonitor?channel=1&subtype=" + std::to_string(c.subType) + " "),
              std::string::npos);
  }
  CDahuaProbe cam(rtsp.Port());
  cam.Ready(m_cam.Port(), 0);
  EXPECT_FALSE(cam.OnDualStreamingConnect(static_cast<DUAL_STREAM_TYPE>(5)));
}

TEST_F(DahuaTest, PtzPresetsAndOutputs) {
  CDahuaProbe cam;
  cam.Ready(m_cam.Port(), 0);  // HF3300: one output
  cam.PanLeft();
  cam.PanRight();
  cam.UpRight();
  cam.ZoomTele();
  cam.PanStop();
  cam.FocusNear();
  cam.GoToPreset(0);
  cam.SetPreset(31, "gate");
  cam.ClearPreset(2);
  EXPECT_EQ(Ptz(), (std::vector<std::string>{"action=start&channel=0&code=Left&arg1=8&arg2=0&arg3=0",
                                             "action=start&channel=0&code=Right&arg1=8&arg2=0&arg3=0",
                                             "action=start&channel=0&code=RightUp&arg1=4&arg2=4&arg3=0",
                                             "action=start&channel=0&code=ZoomTele&arg1=0&arg2=2&arg3=0",
                                             "action=stop&channel=0&code=Right&arg1=0&arg2=0&arg3=0",
                                             "action=start&channel=0&code=FocusNear&arg1=0&arg2=2&arg3=0",
                                             "action=stop&channel=0&code=FocusFar&arg1=0&arg2=0&arg3=0",
                                             "action=start&channel=0&code=GotoPreset&arg1=1&arg2=0&arg3=0",
                                             "action=start&channel=0&code=SetPreset&arg1=32&arg2=0&arg3=0",
                                             "action=start&channel=0&code=ClearPreset&arg1=3&arg2=0&arg3=0"}));
  CDahuaProbe again;
  again.Ready(m_cam.Port(), 0);
  ASSERT_TRUE(again.SyncPresetPoint());
  EXPECT_STREQ(again.GetPresetName(31), "gate");
  EXPECT_STREQ(again.GetPresetName(32), "");
  int most = 0;
  BOOL index = FALSE;
  again.GetPresetParam(most, index);
  EXPECT_EQ(most, 32);
  EXPECT_TRUE(index);

  // An output is switched once per change; a pin past the model's count
  // never.
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(1, true);
  cam.SetDOLevel(-1, true);
  cam.SetDOLevel(0, false);
  EXPECT_EQ(m_cam.Writes(), (std::vector<std::string>{"&AlarmOut[0].Mode=1", "&AlarmOut[0].Mode=2"}));

  // Moves wait for a connected channel, presets for one that is not
  // disconnected.
  m_cam.ClearLog();
  cam.SetChStatus(qvCamDisconnect);
  cam.PanLeft();
  cam.GoToPreset(1);
  cam.SetDOLevel(0, true);
  EXPECT_FALSE(cam.SyncPresetPoint());
  EXPECT_TRUE(m_cam.Log().empty());
  EXPECT_EQ(cam.GetPTZCapabilty(), 0u);
  cam.SetChStatus(qvCamConnecting);
  EXPECT_EQ(cam.GetPTZCapabilty(), 0x7Du);
}

TEST_F(DahuaTest, TypesFramesByCompression) {
  const std::string idr("\x00\x00\x00\x01\x65\x88", 6), slice("\x00\x00\x00\x01\x41\x9a", 6);
  const std::string ivop("\x00\x00\x01\xB6\x10", 5), pvop("\x00\x00\x01\xB6\x50", 5);
  struct Case {
    eCompressType type;
    std::string frame;
    PacketType expect;
  } cases[] = {
      {COMPRESS_MJPEG, "\xFF\xD8", kPACKET_TYPE_I},   {COMPRESS_H264, idr, kPACKET_TYPE_I},
      {COMPRESS_H264, slice, kPACKET_TYPE_P},         {COMPRESS_MPEG4, ivop, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, pvop, kPACKET_TYPE_P},         {COMPRESS_MPEG4, "xyzw", kPACKET_TYPE_NONE},
      {COMPRESS_NONE, "\xFF\xD8", kPACKET_TYPE_NONE},
  };
  for (const Case& c : cases) {
    CDahuaProbe cam;
    cam.Ready(m_cam.Port(), 0, c.type);
    PacketType type = kPACKET_TYPE_P;
    EXPECT_EQ(cam.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(c.frame.data()),
                                     static_cast<int>(c.frame.size())) != FALSE,
              c.expect != kPACKET_TYPE_NONE);
    EXPECT_EQ(type, c.expect) << c.type;
  }
  CDahuaProbe none;
  none.Ready(m_cam.Port(), -1);
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_FALSE(none.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(idr.data()), 6));
  EXPECT_FALSE(none.GetVideoPacketType(&type, 0u));
  EXPECT_FALSE(none.GetAudioPacketType(&type));
  EXPECT_EQ(none.GetDINum() + none.GetDONum(), 0);
}

TEST_F(DahuaTest, SubStreamPacingByCountAndBySize) {
  CTileCounter tiles;
  std::string picture(37500, 'j');
  BYTE* data = reinterpret_cast<BYTE*>(&picture[0]);
  {
    // Every picture to CIF, pictures 0, 3 and 6 to QCIF.
    CDahuaProbe cam;
    cam.Ready(m_cam.Port(), 0);
    cam.OpenTiles();
    for (int i = 0; i < 7; ++i) CDahuaIPCam::DahuaDualStreamDataCallback(data, 100, FALSE, 0, &cam);
    EXPECT_EQ(tiles.cif.load(), 7);
    EXPECT_EQ(tiles.qcif.load(), 3);
    // An ended tile gets nothing more, so no picture marks it connected again.
    EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
    for (int i = 0; i < 3; ++i) CDahuaIPCam::DahuaDualStreamDataCallback(data, 100, FALSE, 0, &cam);
    EXPECT_EQ(tiles.cif.load(), 10);
    EXPECT_EQ(tiles.qcif.load(), 3);
    EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
  }
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride use(&clock);
  GetMsCount();
  struct Case {
    int length, gapMs, frames, cif, qcif;
  } cases[] = {
      // 37,500 bytes: one a second to CIF, one per 3 s to QCIF.
      {37500, 100, 30, 3, 1},
      // 3,000 bytes over a second: the most, ten, to CIF; four to QCIF.
      {3000, 10, 100, 10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    tiles.cif = tiles.qcif = 0;
    CDahuaProbe cam;
    cam.Ready(m_cam.Port(), 4);
    cam.OpenTiles();
    cam.ArmSizePacing();
    clock.Advance(1001);
    for (int i = 0; i < c.frames; ++i) {
      CDahuaIPCam::DahuaDualStreamDataCallback(data, c.length, FALSE, 0, &cam);
      clock.Advance(static_cast<uint64_t>(c.gapMs));
    }
    EXPECT_EQ(tiles.cif.load(), c.cif);
    EXPECT_EQ(tiles.qcif.load(), c.qcif);
  }
}

}  // namespace
}  // namespace dahuatest
