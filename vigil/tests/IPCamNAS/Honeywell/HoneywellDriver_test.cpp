// The Honeywell alarm reader (alarm text judged, the alarm connection and
// the keep-alive login), the driver's Pelco-D frames, presets and PTZ
// settings, its connect, output and sub-stream probe against the fake
// camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Honeywell/HoneywellFake.h"
#include "IPCamNAS/Honeywell/HoneywellIOHandler.h"
#include "IPCamNAS/Honeywell/HoneywellIPCam.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace honeywelltest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// Each case feeds its chunks to one handler and lists the events expected from all of them
// together. "dio:a/b" gives input, then output, and the handler remembers both: in the three-chunk
// case the input goes on (1/0), output state 0 reads as on because the output is inverted (1/1),
// and the last chunk clears the input alone (0/1).
TEST(HoneywellIOHandlerTest, JudgesAlarmText) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> events;
  } cases[] = {
      {{"MD<2> OFF\r\nMD<4> ON\r\n"}, {"motion:1"}},  // an ON outweighs an OFF
      {{"MD<5> OFF"}, {"motion:0"}},
      {{"MD<1> ON", "MD<1> ON"}, {"motion:1", "motion:1"}},  // a level, every chunk
      {{"INPUT ALARM ON"}, {"dio:1/0"}},
      {{"INPUT ALARM ON", "ALARM OUTPUT STATE 0", "INPUT ALARM OFF"}, {"dio:1/0", "dio:1/1", "dio:0/1"}},
      // One input/output change per chunk, the first test that matches.
      {{"ALARM OUTPUT STATE 0 INPUT ALARM ON"}, {"dio:1/0"}},
      {{"ALARM OUTPUT STATE 1"}, {"dio:0/0"}},
      {{"hello"}, {}},
  };
  // A new handler per case keeps the input and output state of one case out of the next. The
  // failure message prints chunks[0], so every case needs at least one chunk.
  for (const Case& c : cases) {
    CCallbackRecorder rec;
    CCallbackRecorder::s_current = &rec;
    CHoneywellIOHandler handler;
    handler.RegisterIOStatusCallBack(CCallbackRecorder::IO, &rec);
    handler.RegisterMotionDetectCallBack(CCallbackRecorder::Motion, 2);
    for (const std::string& chunk : c.chunks) handler.Judge(chunk.c_str());
    EXPECT_EQ(rec.Events(), c.events) << c.chunks[0];
  }
  // The static pointer would otherwise keep the address of a recorder that ended with the loop
  // body.
  CCallbackRecorder::s_current = nullptr;
}

// Declaration order matters here: m_clockUse takes the address of m_clock, so the clock must be
// built before it and destroyed after it. The camera comes last, so it starts with the timing and
// clock overrides in place and is gone before they are undone.
class HoneywellBase : public ::testing::Test {
 protected:
  // The manual clock starts at the real monotonic time and not at zero. From then on a test moves
  // it with Advance, which lets a 900 s interval pass at once. GetMsCount() runs in the body,
  // after the override has been installed.
  HoneywellBase() : m_clock(QvClock().MonotonicMs()), m_clockUse(&m_clock) { GetMsCount(); }
  LITE_CONNECT_PARAM Record(const char* model, long id = 0) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_HONEYWELL, LITE_PROTOCOL_UDP);
    p.Brand = LITE_BRAND_HONEYWELL;
    p.ID = id;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CQvManualClock m_clock;
  CQvClockOverride m_clockUse;
  CHoneywellFakeCamera m_cam;
};

using HoneywellIOTest = HoneywellBase;

TEST_F(HoneywellIOTest, AlarmConnectionAndKeepAliveLogin) {
  // The output model reads its contacts first (inverted), then keeps the
  // alarm connection.
  m_cam.Document("AlarmSettings",
                 "<AlarmSettings><AlarmInput>0</AlarmInput><AlarmOutput>1</AlarmOutput>"
                 "</AlarmSettings>");
  // The recorder is declared outside the block so that it outlives the handler, which is given its
  // address for callbacks.
  CCallbackRecorder rec;
  CCallbackRecorder::s_current = &rec;
  {
    CHoneywellIOHandler handler;
    handler.RegisterIOStatusCallBack(CCallbackRecorder::IO, &rec);
    handler.RegisterMotionDetectCallBack(CCallbackRecorder::Motion, 2);
    handler.SetIniData("admin", "secret");
    handler.SetAddress("127.0.0.1");
    handler.SetPort(static_cast<DWORD>(m_cam.Port()));
    handler.SetModelName("HCD554IP");
    EXPECT_TRUE(handler.Create(0, 1, 0));
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/alarmHTTPAction", 1, 10000));
    // The raw request is compared, not the body, since the length line stands after the blank line
    // that ends the head. The expected text has 69 characters, so asking for up to 78 also shows
    // that nothing follows ALARMS.
    EXPECT_EQ(m_cam.LogOf("/cgi-bin/alarmHTTPAction")[0].raw.substr(0, 78),
              "POST /cgi-bin/alarmHTTPAction HTTP/1.1\r\n\r\nContent-Length: 6\r\n\r\nALARMS");
    m_cam.PushAlarm("INPUT ALARM OFF");
    m_cam.PushAlarm("MD<1> ON");
    // One event comes from the contacts read at the start, where input 0 and output 1 are both
    // inverted to "dio:1/0". The two pushed texts add "dio:0/0" and "motion:1".
    EXPECT_TRUE(WaitUntil([&] { return rec.Count() >= 3; }, 10000));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"dio:1/0", "dio:0/0", "motion:1"}));
    handler.Release();
  }
  // An exact list: one login and one read of the contacts. With the alarm connection open and the
  // clock not advanced, no further login may show up here.
  EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction"),
            (std::vector<std::string>{"lstUser=admin&txtPassword=secret", "<AlarmSettings/>"}));

  // A model without inputs, outputs and motion only logs in, every 900 s.
  m_cam.ClearLog();
  CHoneywellIOHandler quiet;
  quiet.SetIniData("admin", "secret");
  quiet.SetAddress("127.0.0.1");
  quiet.SetPort(static_cast<DWORD>(m_cam.Port()));
  quiet.SetModelName("ACUIX");
  quiet.Create(0, 0, 0);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/loginHTTPAction", 1, 10000));
  // The boundary is tested from both sides. At exactly kKeepAliveLoginMs no second login is due,
  // and one more millisecond brings it. A missing request cannot be waited for, so the 200 ms of
  // real time give the handler the chance to send one too early.
  m_clock.Advance(CHoneywellIOHandler::kKeepAliveLoginMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/loginHTTPAction"), 1u);
  m_clock.Advance(1);
  EXPECT_TRUE(m_cam.WaitCount("/cgi-bin/loginHTTPAction", 2, 10000));
  quiet.Release();
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/alarmHTTPAction"), 0u);
  CCallbackRecorder::s_current = nullptr;
}

// The driver as a connect would leave it.
class CHoneywellProbe : public CHoneywellIPCam {
 public:
  // Fills in the connection state without any network traffic. The model is a row of the model
  // table: 0 the PTZ model, 1 the output model, 4 the 1280-wide one. m_ModelIndex is set before
  // Row() is read for the PTZ capabilities.
  void Ready(long port, int model = 0) {
    strcpy(m_HostIP, "127.0.0.1");
    strcpy(m_UserName, "admin");
    strcpy(m_Password, "secret");
    m_Port = port;
    m_ModelIndex = model;
    m_ID = 1;
    m_dwPTZCaps = Row()->PTZCaps;
    SetChStatus(qvCamConnected);
  }
};

using HoneywellDriverTest = HoneywellBase;

TEST_F(HoneywellDriverTest, PelcoFramesPresetsAndAddress) {
  CHoneywellProbe cam;
  cam.Ready(m_cam.Port());
  // The checksum is the sum of address, two command bytes and two data bytes: 01 + 00 + 02 + 14 +
  // 00 = 17 in hex. PanRight below sends this very frame, so before any settings are read the
  // address is 1 and the speed 20 (hex 14).
  EXPECT_EQ(CHoneywellIPCam::PelcoD_checksum("01", "00", "02", "14", "00"), 0x17);
  cam.PanRight();
  cam.PanLeft();
  cam.TiltUp();
  cam.TiltDown();
  cam.UpRight();
  cam.DownLeft();
  cam.ZoomTele();
  cam.ZoomWide();
  cam.PanStop();
  cam.TiltStop();
  // Presets count from 0 here and from 1 in the frame, so preset 0 is sent as 01. Preset 4 is past
  // the last one and sends nothing, which is why twelve calls give eleven frames.
  cam.GoToPreset(0);
  cam.GoToPreset(4);
  const std::vector<std::string> frames = {"08ff010002140017", "08ff010004140019", "08ff01000800141d",
                                           "08ff010010001425", "08ff01000a141433", "08ff01001414143d",
                                           "08ff010020000021", "08ff010040000041", "08ff010000000001",
                                           "08ff010000000001", "08ff010007000109"};
  std::vector<std::string> bodies;
  for (const std::string& f : frames) bodies.push_back("<PTZCommand>" + f + "</PTZCommand>");
  EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction"), bodies);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/loginHTTPAction")[0].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");

  m_cam.ClearLog();
  cam.FocusNear();
  cam.AutoFocus();
  const std::vector<FakeRequest> focus = m_cam.LogOf("/cgi-bin/loginHTTPAction");
  ASSERT_EQ(focus.size(), 4u);
  EXPECT_EQ(focus[0].body, "<PTZCommand>08ff010100000002</PTZCommand>");
  EXPECT_EQ(focus[1].body, "<PTZCommand>08ff010000000001</PTZCommand>");
  EXPECT_EQ(focus[2].body, "<PTZCommand>08ff01002b00002c</PTZCommand>");
  // FocusNear sends its move and then, about half a second later, the stop frame by itself, so the
  // caller is held up for that time.
  EXPECT_GE(focus[1].atMs - focus[0].atMs, 490u);

  // Presets: four, named once the camera took the set frame.
  m_cam.ClearLog();
  int most = 0;
  BOOL index = FALSE;
  cam.GetPresetParam(most, index);
  EXPECT_EQ(most, 4);
  // Only the first call reaches the camera, with preset 3 sent as 04. An empty name and an index
  // past the end are dropped without a request.
  cam.SetPreset(3, "Dock");
  cam.SetPreset(2, "");
  cam.SetPreset(4, "Past");
  EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction"),
            (std::vector<std::string>{"<PTZCommand>08ff010003000408</PTZCommand>"}));
  EXPECT_STREQ(cam.GetPresetName(3), "Dock");
  EXPECT_STREQ(cam.GetPresetName(4), "");
  camkittest::FakeFault refused;
  refused.statusLine = "HTTP/1.0 500 Internal Server Error";
  refused.times = 1;
  // The fault hits one request only. Since the camera did not take the frame, the new name is not
  // stored and "Dock" stays.
  m_cam.SetFault("/cgi-bin/loginHTTPAction", refused);
  cam.SetPreset(3, "Gate");
  EXPECT_STREQ(cam.GetPresetName(3), "Dock");
  CHoneywellProbe other;
  other.Ready(m_cam.Port(), 1);
  // The second driver object has the same m_ID and finds the name the first one stored, so names
  // are kept outside the object. Its model offers no presets, yet the sync still succeeds.
  EXPECT_TRUE(other.SyncPresetPoint());
  EXPECT_STREQ(other.GetPresetName(3), "Dock");
  other.GetPresetParam(most, index);
  EXPECT_EQ(most, 0);
  m_cam.ClearLog();
  cam.ClearPreset(3);
  EXPECT_TRUE(m_cam.Log().empty());
  EXPECT_STREQ(cam.GetPresetName(3), "");

  // The camera's address and speed: speeds outside 1-62 become 62, an
  // address that two digits cannot hold is refused and PTZ then sends
  // nothing.
  struct Case {
    const char* address;
    const char* speed;
    const char* frame;  // PanRight; null: nothing sent
  } cases[] = {
      {"16", "1", "08ff100002010013"},  {"1", "0", "08ff0100023e0041"}, {"1", "63", "08ff0100023e0041"},
      {"255", "x", "08ffff00023e003f"}, {"300", "20", nullptr},         {"-1", "20", nullptr},
      {"2", "62", "08ff0200023e0042"},
  };
  // Address 16 at speed 1 gives 10 + 02 + 01 = 13 in hex. Address 255 at speed 62 gives ff + 02 +
  // 3e = 13f, of which the low byte 3f is sent. GetPTZStatus answers TRUE even for a refused
  // address, and the last case shows that a good address brings PTZ back.
  for (const Case& c : cases) {
    m_cam.Document("PTZSettings", std::string("<PTZSettings><CamAddress>") + c.address + "</CamAddress><PTZspeed>" +
                                      c.speed + "</PTZspeed></PTZSettings>");
    EXPECT_TRUE(cam.GetPTZStatus());
    // Reading the settings posts to the same path as the frames, so the log is cleared between the
    // two.
    m_cam.ClearLog();
    cam.PanRight();
    EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction"),
              c.frame != nullptr ? std::vector<std::string>{std::string("<PTZCommand>") + c.frame + "</PTZCommand>"}
                                 : std::vector<std::string>{})
        << c.address << "/" << c.speed;
  }
}

TEST_F(HoneywellDriverTest, ConnectOutputAndSubStreamProbe) {
  // A refused login ends the connect; an unknown model asks nothing.
  m_cam.RefuseLogin(true);
  CHoneywellIPCam refused;
  LITE_CONNECT_PARAM p = Record("HCD554IP");
  EXPECT_FALSE(refused.OnConnect(&p));
  EXPECT_EQ(refused.GetChStatus(), qvCamDisconnect);
  m_cam.RefuseLogin(false);
  m_cam.ClearLog();
  CHoneywellIPCam unknown;
  // "HD3" is only the start of a table name. The registry lookups accept such a prefix, but the
  // connect wants the whole name and gives up before the first request.
  LITE_CONNECT_PARAM q = Record("HD3");
  EXPECT_FALSE(unknown.OnConnect(&q));
  EXPECT_TRUE(m_cam.Log().empty());

  // The stream address by line; an MDIP login without a cookie goes on.
  m_cam.NoCookie(true);
  for (const char* model : {"HD4MDIP", "HNVE1"}) {
    CHoneywellIPCam cam;
    LITE_CONNECT_PARAM r = Record(model);
    cam.OnConnect(&r);  // nothing serves RTSP on 127.0.0.1:554: the stream fails
    cam.OnDisconnect();
  }
  m_cam.NoCookie(false);
  // Only the MDIP model may appear on this path. The login and the audio query are all it gets, so
  // HNVE1 used the other line.
  EXPECT_EQ(m_cam.Bodies("/goform/loginHTTPAction"),
            (std::vector<std::string>{"lstUser=admin&txtPassword=secret", "<AudioConfiguration/>"}));

  // The output, inverted: on with the camera at 1 writes 0; at 0 nothing is
  // written and the state is reported.
  CHoneywellProbe out;
  out.Ready(m_cam.Port(), 1);
  m_cam.ClearLog();
  m_cam.Document("AlarmSettings",
                 "<AlarmSettings><AlarmInput>1</AlarmInput><AlarmOutput>1</AlarmOutput>"
                 "</AlarmSettings>");
  // The call reads the contacts before it decides. Output 1 means off for this inverted contact,
  // so switching on has to write 0, and that write is the last body.
  out.SetDOLevel(0, true);
  EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction").back(),
            "<AlarmSettings><AlarmOutput>0</AlarmOutput></AlarmSettings>");
  m_cam.ClearLog();
  m_cam.Document("AlarmSettings",
                 "<AlarmSettings><AlarmInput>1</AlarmInput><AlarmOutput>0</AlarmOutput>"
                 "</AlarmSettings>");
  out.SetDOLevel(0, true);
  EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction"),
            (std::vector<std::string>{"lstUser=admin&txtPassword=secret", "<AlarmSettings/>"}));
  // Models without the output ask nothing.
  CHoneywellProbe ptz;
  ptz.Ready(m_cam.Port(), 0);
  m_cam.ClearLog();
  ptz.SetDOLevel(0, true);
  EXPECT_TRUE(m_cam.Log().empty());

  // The megapixel camera at full size offers no sub-stream.
  CHoneywellProbe mega;
  mega.Ready(m_cam.Port(), 4);
  // The size configured on the camera decides. The end-to-end test gives its MDIP camera 640x480,
  // and there the CIF and QCIF kinds do connect.
  m_cam.Document("CodecParams", "<CodecParams><width>1280</width><height>720</height></CodecParams>");
  EXPECT_FALSE(mega.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(mega.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
  EXPECT_FALSE(mega.OnDualStreamingConnect(kDUAL_STREAM_4CIF));
}

}  // namespace
}  // namespace honeywelltest
