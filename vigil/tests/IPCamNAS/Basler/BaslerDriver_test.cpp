// The Basler driver and its receivers: the I/O poller, the MJPEG receiver
// (pictures, buffer growth, five failures), the connect's stream by encoder
// type and its RTSP address, frame typing with the motion text of H.264 SEI
// units and JPEG pictures, the output order, and no thread left behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Basler/BaslerFake.h"
#include "IPCamNAS/Basler/BaslerIPCam.h"
#include "IPCamNAS/Basler/BaslerReceivers.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace baslertest {
namespace {

using camkittest::Bytes;
using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

int AssertLines() {
  std::ifstream in(QvAssertLogPath());
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find("ASSERT fail") != std::string::npos;
  return n;
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The thread count once it reaches expected (a joined thread can stay
// listed for a moment), waiting up to a second.
int SettledThreadCount(int expected) {
  int n = ThreadCount();
  for (int i = 0; i < 100 && n != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadCount();
  }
  return n;
}

// An H.264 SEI unit of payload type 5 whose text (from byte 24) is text,
// followed by an IDR slice.
Bytes SeiFrame(const std::string& text) {
  Bytes frame = {0x00, 0x00, 0x00, 0x01, 0x06, 0x05, 0x20};
  frame.resize(24, 0x11);  // the unit's identifier
  frame.insert(frame.end(), text.begin(), text.end());
  frame.push_back(0x80);
  const Bytes idr = camkittest::H264Idr();
  frame.insert(frame.end(), idr.begin(), idr.end());
  return frame;
}

// A JPEG whose text block (marked 'F' at byte 116) carries text.
std::string MotionJpeg(const std::string& text, int seed = 0) {
  Bytes payload(92, ' ');  // the segment's payload starts at byte 24
  payload.push_back('F');
  payload.insert(payload.end(), text.begin(), text.end());
  const Bytes jpeg = camkittest::MakeJpeg(64, 48, seed);
  return camkittest::AsString(camkittest::InsertJpegSegment(jpeg, camkittest::JpegSegment(0xE1, payload), 1));
}

// The driver as a connect would leave it, and its protected parts.
class CBaslerProbe : public CBaslerIPCam {
 public:
  void Ready(eCompressType type, long id = 3) {
    strcpy(m_HostIP, "127.0.0.1");
    m_ModelIndex = 3;
    m_ID = id;
    m_CompressType = type;
    SetChStatus(qvCamConnected);
  }
  void Camera(int port) {
    m_Port = port;
    Build64Auth("admin", "secret", m_Base64Auth, sizeof(m_Base64Auth));
  }
  BOOL RtspPort(int* port) { return ReadRtspPort(port); }
  void SetModelIndex(int index) { m_ModelIndex = index; }
};

class CMjpegProbe : public CBaslerMjpegReceiver {
 public:
  int BufferSize() const { return m_buffer.Size(); }
};

class BaslerDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { CCallbackRecorder::s_current = &m_events; }
  void TearDown() override { CCallbackRecorder::s_current = nullptr; }
  LITE_CONNECT_PARAM Record(const char* model = "BIP-640c", LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_BASLER, protocol);
    p.Brand = LITE_BRAND_BASLER;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CBaslerFakeCamera m_cam;
  CCallbackRecorder m_events;
  const std::string m_auth = camkittest::Base64("admin:secret");
};

TEST_F(BaslerDriverTest, IOPollerReportsBothPinsAndBacksOffAfterAFailure) {
  CQvManualClock clock(camkittest::MonotonicForMsCount(5000));
  CQvClockOverride use(&clock);
  m_cam.Set("IOPins.InputPin0", "1");
  CBaslerIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetBase64Auth(m_auth.c_str());
  EXPECT_FALSE(io.Create(0, 1));  // no input: no poller, output or not
  ASSERT_TRUE(io.Create(1, 1));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 1; }));
  const FakeRequest first = m_cam.LogOf("/cgi-bin/param_if.cgi").at(0);
  EXPECT_EQ(first.query, "NumActions=2&Action_0=IOPins.InputPin0.GetValue&Action_1=IOPins.OutputPin0.GetValue");
  EXPECT_EQ(first.Header("Authorization"), "Basic " + m_auth);
  // Reported again unchanged; a value that is no pin state is off.
  m_cam.Set("IOPins.OutputPin0", "x");
  const int asserts = AssertLines();
  clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 2; }));
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:1/0", "dio:1/0"}));
  EXPECT_EQ(AssertLines(), asserts + 1);
  // A failed poll reports nothing and the next one waits 30 s.
  m_cam.SetFault("/cgi-bin/param_if.cgi", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "", -1, true, 1});
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/param_if.cgi", 3, 10000));
  clock.Advance(2001);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/param_if.cgi"), 3u);
  m_cam.Set("IOPins.OutputPin0", "1");
  clock.Advance(28000);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 3; }));
  EXPECT_EQ(m_events.Events().back(), "dio:1/1");
  io.Release();
}

TEST_F(BaslerDriverTest, IOValueReader) {
  char v[8] = "x";
  EXPECT_TRUE(CBaslerIOHandler::GetParameterAsString4("Return_0= \"1\"\nReturn_1=0", "Return_0=", v, sizeof(v)));
  EXPECT_STREQ(v, "1");
  EXPECT_TRUE(CBaslerIOHandler::GetParameterAsString4("Return_0=123456789<", "Return_0=", v, sizeof(v)));
  EXPECT_STREQ(v, "1234567");  // cut to the field
  EXPECT_FALSE(CBaslerIOHandler::GetParameterAsString4("Return_1=1", "Return_0=", v, sizeof(v)));
  EXPECT_STREQ(v, "");
}

TEST_F(BaslerDriverTest, MjpegReceiverDeliversPicturesAndGrowsItsBuffer) {
  const std::string small = "\xFF\xD8" + std::string(10, 'a');
  const std::string big = "\xFF\xD8" + std::string(3000000 - 2, 'b');
  m_cam.PushJpegs({small, big}, 2);
  CMjpegProbe r;
  ASSERT_TRUE(r.Connect("127.0.0.1", m_auth.c_str(), m_cam.Port(), 1, 2048000, CCallbackRecorder::Data, &m_events,
                        CCallbackRecorder::Motion, 3, FALSE));
  EXPECT_FALSE(r.Connect("127.0.0.1", m_auth.c_str(), m_cam.Port(), 1, 2048000, CCallbackRecorder::Data, &m_events,
                         nullptr, 3, FALSE));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 3; }, 15000));
  EXPECT_EQ(r.BufferSize(), 4096000);
  r.Disconnect();
  const std::vector<std::string> events = m_events.Events();
  EXPECT_EQ(events[0], "frame:" + small);
  EXPECT_EQ(events[1].size(), big.size() + 6);
  const FakeRequest request = m_cam.LogOf("/cgi-bin/mjpeg").at(0);
  EXPECT_EQ(request.raw.substr(0, request.raw.find("\r\n")), "GET /cgi-bin/mjpeg? HTTP/1.1");
  EXPECT_EQ(request.Header("Host"), "127.0.0.1");
  EXPECT_EQ(request.Header("User-Agent"), "Mozilla/5.0");
  EXPECT_EQ(request.Header("Authorization"), "Basic " + m_auth);
  EXPECT_EQ(r.BufferSize(), 0);
}

TEST_F(BaslerDriverTest, MjpegReceiverEndsAfterFiveFailuresInARow) {
  // Every connection is closed at once.
  camkittest::CFakeTcpServer refusing([](camkittest::CFakeConn&) {});
  CMjpegProbe r;
  ASSERT_TRUE(r.Connect("127.0.0.1", m_auth.c_str(), refusing.Port(), 1, 2048000, CCallbackRecorder::Data, &m_events,
                        nullptr, 3, FALSE));
  EXPECT_EQ(camkittest::SettledCount([&] { return static_cast<size_t>(refusing.Accepted()); }), 5u);
  EXPECT_TRUE(r.Disconnect());
  EXPECT_EQ(m_events.Count(), 0u);

  // Channel 0 never connects; Disconnect ends it all the same.
  CMjpegProbe idle;
  ASSERT_TRUE(idle.Connect("127.0.0.1", m_auth.c_str(), refusing.Port(), 0, 2048000, CCallbackRecorder::Data, &m_events,
                           nullptr, 3, FALSE));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(idle.Disconnect());
  EXPECT_EQ(refusing.Accepted(), 5);
  // Texts that do not end within their fields, and no buffer, are refused.
  const std::string longHost(140, '1');
  EXPECT_FALSE(
      idle.Connect(longHost.c_str(), "", 80, 1, 2048000, CCallbackRecorder::Data, &m_events, nullptr, 3, FALSE));
  EXPECT_FALSE(idle.Connect("127.0.0.1", "", 80, 1, 0, CCallbackRecorder::Data, &m_events, nullptr, 3, FALSE));
}

TEST_F(BaslerDriverTest, MjpegPartWithoutLengthBreaksTheStream) {
  // The next part could not be found: each such stream counts as a failure.
  m_cam.Stream("/cgi-bin/mjpeg", [](const FakeRequest&, camkittest::CFakeConn& conn) {
    conn.Send(
        "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n"
        "--b\r\nContent-Type: image/jpeg\r\n\r\n\xFF\xD8\xFF\xD9\r\n");
    conn.Pause(5000);
  });
  CMjpegProbe r;
  ASSERT_TRUE(r.Connect("127.0.0.1", m_auth.c_str(), m_cam.Port(), 1, 2048000, CCallbackRecorder::Data, &m_events,
                        nullptr, 3, FALSE));
  EXPECT_EQ(camkittest::SettledCount([&] { return m_cam.CountOf("/cgi-bin/mjpeg"); }), 5u);
  EXPECT_TRUE(r.Disconnect());
  EXPECT_EQ(m_events.Count(), 0u);
}

TEST_F(BaslerDriverTest, JpegEncoderStreamsOverHttpWithMotionAndIO) {
  const int threads = ThreadCount();
  m_cam.Set("Stream.EncoderType", "JPEG");
  m_cam.PushJpegs({MotionJpeg("Motion=(yes)[x]")}, 5);
  CBaslerProbe cam;
  LITE_CONNECT_PARAM p = Record();
  ASSERT_TRUE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetCompressType(), COMPRESS_MJPEG);
  // The first picture may already have marked it connected.
  EXPECT_NE(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_TRUE(cam.OnConnect(&p));  // connecting or connected already
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/mjpeg", 1, 5000));
  // The I/O poller runs too: its request reaches the camera.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/param_if.cgi"))
          if (r.query.find("IOPins.InputPin0") != std::string::npos) return true;
        return false;
      },
      10000));
  EXPECT_TRUE(cam.OnDisconnect());
  EXPECT_FALSE(cam.OnDisconnect());
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(SettledThreadCount(threads), threads);
}

TEST_F(BaslerDriverTest, RtspAddressFollowsTheEncoderAndTheCamerasPort) {
  // Nothing behind the recorder: the stream fails, the address is kept.
  camkittest::CRtspRecorder rtsp(0);
  m_cam.Set("Streaming.RTSPPort", std::to_string(rtsp.Port()));
  struct Case {
    const char* encoder;
    const char* path;
    eCompressType type;
  } cases[] = {{"MPEG4", "/mpeg4", COMPRESS_MPEG4},
               {"H_264", "/h264?metainfo=sei", COMPRESS_H264},
               {"H264", "/h264?metainfo=sei", COMPRESS_H264}};
  for (const Case& c : cases) {
    m_cam.Set("Stream.EncoderType", c.encoder);
    CBaslerProbe cam;
    LITE_CONNECT_PARAM p = Record();
    EXPECT_FALSE(cam.OnConnect(&p)) << c.encoder;
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_EQ(cam.GetCompressType(), c.type);
    ASSERT_FALSE(rtsp.Lines().empty());
    const std::string line = rtsp.Lines().back();
    EXPECT_EQ(line.substr(line.find(' ') + 1), "rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + c.path + " RTSP/1.0")
        << c.encoder;
  }
  // Without the stream selection the port is 554; selected but without the
  // twelve values, the connect fails.
  CBaslerProbe cam;
  cam.Ready(COMPRESS_H264);
  cam.Camera(m_cam.Port());
  int port = 0;
  m_cam.Refuse("Stream.StreamSelector.SetValue");
  EXPECT_TRUE(cam.RtspPort(&port));
  EXPECT_EQ(port, 554);
  m_cam.Refuse("Stream.StreamSelector.SetValue", false);
  m_cam.Refuse("Stream.EncoderType.GetValue");
  EXPECT_FALSE(cam.RtspPort(&port));
  CBaslerProbe refused;
  LITE_CONNECT_PARAM p = Record();
  EXPECT_FALSE(refused.OnConnect(&p));
  EXPECT_EQ(refused.GetChStatus(), qvCamDisconnect);
}

TEST_F(BaslerDriverTest, ConnectRefusesWhatItCannotServe) {
  CBaslerProbe cam;
  LITE_CONNECT_PARAM p = Record("BIP-640");  // no whole name
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_FALSE(cam.OnConnect(nullptr));
  p = Record();
  p.HostIP[0] = '\0';
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/param_if.cgi"), 0u);
}

TEST_F(BaslerDriverTest, SeiMotionTextSetsTheState) {
  CBaslerProbe cam;
  cam.Ready(COMPRESS_H264, 4);
  cam.RegisterMDStatusCallBack(CCallbackRecorder::Motion, 4);
  PacketType type = kPACKET_TYPE_P;
  struct Case {
    const char* text;
    const char* reported;  // "" when nothing may be reported
    int asserts;
  } cases[] = {
      {"Time=1 Motion=(yes) Zone=1", "motion:1", 0},
      {"Motion=(no)[Motion=(yes)]", "motion:0", 0},
      {"Motion=(yes)", "motion:1", 0},
      // Neither word: the last state again, and an assertion line.
      {"Motion=(maybe)", "motion:1", 1},
      // The text is cut at '[': no '(' before it, no state.
      {"Motion=[(no)]", "", 0},
      {"Nothing here", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m_events.Clear();
    const int asserts = AssertLines();
    Bytes frame = SeiFrame(c.text);
    EXPECT_TRUE(cam.GetVideoPacketType(&type, frame.data(), static_cast<int>(frame.size())));
    EXPECT_EQ(type, kPACKET_TYPE_I);
    EXPECT_EQ(m_events.Events(), c.reported[0] ? std::vector<std::string>{c.reported} : std::vector<std::string>{});
    EXPECT_EQ(AssertLines(), asserts + c.asserts);
  }
  // A slice without SEI is typed and reads no text.
  m_events.Clear();
  const Bytes slice = camkittest::H264Slice();
  EXPECT_TRUE(cam.GetVideoPacketType(&type, slice.data(), static_cast<int>(slice.size())));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  EXPECT_EQ(m_events.Count(), 0u);
}

TEST_F(BaslerDriverTest, FrameTypingByCompression) {
  CBaslerProbe cam;
  cam.Ready(COMPRESS_MJPEG, 5);
  cam.RegisterMDStatusCallBack(CCallbackRecorder::Motion, 5);
  PacketType type = kPACKET_TYPE_P;
  // MJPEG: every picture is a key picture; the start-code question leaves
  // the type to the data question.
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0xD8u));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  const std::string moving = MotionJpeg("Motion=(yes)"), still = MotionJpeg("Motion=(no)");
  EXPECT_TRUE(cam.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(moving.data()), int(moving.size())));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(still.data()), int(still.size())));
  const Bytes plain = camkittest::MakeJpeg(64, 48);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, plain.data(), static_cast<int>(plain.size())));
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));

  cam.Ready(COMPRESS_MPEG4);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0xB6u));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
  const Bytes vop = camkittest::Mpeg4Vop(1);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, vop.data(), static_cast<int>(vop.size())));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  // No audio on any model.
  EXPECT_FALSE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);

  const int asserts = AssertLines();
  cam.SetModelIndex(10);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, vop.data(), static_cast<int>(vop.size())));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
  EXPECT_EQ(AssertLines(), asserts + 1);
}

TEST_F(BaslerDriverTest, OutputOrderPtzAndPresets) {
  CBaslerProbe cam;
  cam.Ready(COMPRESS_H264);
  cam.Camera(m_cam.Port());
  cam.SetDOLevel(3, true);  // whatever the pin: output 0
  cam.SetDOLevel(0, false);
  EXPECT_EQ(m_cam.Orders(), (std::vector<std::string>{"IOPins.OutputPin0=1", "IOPins.OutputPin0=0"}));
  EXPECT_EQ(cam.GetPTZCapabilty(), 0u);
  int presets = -1;
  BOOL hasIndex = TRUE;
  cam.GetPresetParam(presets, hasIndex);
  EXPECT_EQ(presets, 0);
  EXPECT_FALSE(hasIndex);
  EXPECT_STREQ(cam.GetPresetName(1), "");
  EXPECT_TRUE(cam.SyncPresetPoint());
  EXPECT_EQ(cam.GetDINum() * 10 + cam.GetDONum(), 11);
  // Disconnected: no order.
  cam.SetChStatus(qvCamDisconnect);
  cam.SetDOLevel(0, true);
  EXPECT_EQ(m_cam.Orders().size(), 2u);
  EXPECT_FALSE(cam.SyncPresetPoint());

  EXPECT_EQ(CBaslerIPCam::GetModelIndex("BIP-640c-dn"), 6);
  EXPECT_EQ(CBaslerIPCam::GetModelIndex("BIP-640"), -1);
  EXPECT_EQ(CBaslerIPCam::GetBrand(0), LITE_BRAND_BASLER);
  EXPECT_EQ(CBaslerIPCam::GetBrand(1), LITE_BRAND_NONE);
  EXPECT_STREQ(CBaslerIPCam::GetModelName(9), "BIP-D1000c-dn");
  EXPECT_EQ(CBaslerIPCam::GetModelName(10), nullptr);
}

}  // namespace
}  // namespace baslertest

namespace baslertest {
namespace {

TEST(BaslerOptions, ValuesAfterTheKeyAndItsEquals) {
  const char reply[] = "Encoder.Type\r\n =JPEG stream\r\nRTSPPort=8554;x\r\nGap= 5\r\nNone 7\r\n";
  struct Case {
    const char* key;
    bool found;
    const char* text;
    bool number;
    int value;
  } cases[] = {
      {"Encoder.Type", true, "JPEG stream", false, 0},  // blanks and line ends before '=' skipped
      {"RTSPPort", true, "8554;x", true, 8554},         // the number stops at ';'
      {"Gap", true, " 5", false, 0},                    // a blank after '=' ends the number at once
      {"None", false, "", false, 0},                    // no '='
      {"Missing", false, "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    char text[32] = "kept";
    EXPECT_EQ(c.found, BaslerGetOptionsAsString(reply, c.key, text, sizeof(text)) != FALSE);
    EXPECT_STREQ(c.found ? c.text : "kept", text);
    int value = -1;
    EXPECT_EQ(c.number, BaslerGetOptionsAsInt(reply, c.key, value) != FALSE);
    EXPECT_EQ(c.number ? c.value : -1, value);
  }
  // A value longer than the caller's field is refused, not cut.
  char small[4] = "abc";
  EXPECT_FALSE(BaslerGetOptionsAsString(reply, "Encoder.Type", small, sizeof(small)));
  EXPECT_STREQ("abc", small);
  // The order record holds one of its operands at a time.
  BASLER_PTZ_PARAM order{};
  order.op = BASLER_PTZ_SETPRESET;
  order.preset.presetNumber = 3;
  snprintf(order.preset.presetName, sizeof(order.preset.presetName), "%s", "Door");
  EXPECT_STREQ(order.preset.presetName, "Door");
}

}  // namespace
}  // namespace baslertest
