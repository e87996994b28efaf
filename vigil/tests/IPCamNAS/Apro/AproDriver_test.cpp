// The Apro stream receiver, I/O poller, driver and PTZ against the fake
// camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Apro/AproFake.h"
#include "IPCamNAS/Apro/AproHTTPReceiver.h"
#include "IPCamNAS/Apro/AproIOHandler.h"
#include "IPCamNAS/Apro/AproIPCam.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "base/QvClock.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace aprotest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// Checks the account substitution, the stream receiver, the input and output poller and the whole
// driver over loopback against CAproFakeCamera. Tests script the camera's answers and streams,
// start the object under test, and wait for recorded callbacks or logged requests, since both
// arrive while the test goes on. Where pacing or a timeout counts in seconds, a manual clock is
// advanced, while real sleeps give the stream time to deliver at the frozen clock reading. The
// driver tests also save the video settings first, because connecting picks its stream from them.
const char* const kData = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
// The two tables are read by position: a character found in the first is replaced by the one at
// the same place in the second. They must stay equally long.
const char* const kKey = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA9876543210-_";

class AproTest : public ::testing::Test {
 protected:
  AproTest() { CCallbackRecorder::s_current = &m_events; }
  // Receivers and drivers are locals of the test bodies, so they are gone before the recorder is
  // taken away here.
  ~AproTest() override { CCallbackRecorder::s_current = nullptr; }
  // Keeps the events of one kind in their order of arrival and cuts the prefix off, so callers
  // compare bare contents.
  std::vector<std::string> Of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : m_events.Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }
  // Not part of the constructor, because one test needs the state without tables. The file is
  // flushed so that the driver code can read the values from it.
  void Seeds() {
    auto ini = CamOpenSettingsForWrite("AproSettings.ini");
    ASSERT_TRUE(ini);
    ini->SetValue("DataSeed", kData, "Password");
    ini->SetValue("KeySeed", kKey, "Password");
    ini->FlushToFile();
  }
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_APRO, protocol);
    p.Brand = LITE_BRAND_SANTEC;
    return p;
  }

  // The root comes first and so outlives the camera, the timings and the recorder.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAproFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(AproTest, PasswordSubstitutionNeedsItsTables) {
  // The output is filled with the password beforehand, since whatever is not substituted is left
  // standing in it.
  char out[32] = "aZ9_";
  EXPECT_FALSE(Password_Encode("aZ9_", out));  // no tables: nothing substituted
  EXPECT_STREQ(out, "aZ9_");
  Seeds();
  ASSERT_TRUE(Password_Encode("aZ9_", out));
  // "a" is at place 26 of the first table and "Z" at place 26 of the second; "Z" at 25 gives "a",
  // "9" at 61 gives "0", and "_" at 62 gives "-".
  EXPECT_STREQ(out, "Za0-");
  char partly[32] = "ab c";
  // The blank is in neither table and ends the substitution: "ab" has become "ZY", but the "c"
  // behind it stays. FALSE therefore does not mean that the output is unchanged.
  EXPECT_FALSE(Password_Encode("ab c", partly));
  EXPECT_STREQ(partly, "ZY c");
}

TEST_F(AproTest, RequestsCarryTheAccountInTheQuery) {
  // The tables must be written before connecting, or "ab" would go out as it is.
  Seeds();
  struct Case {
    eCompressType format;
    int resolution;
    const char* password;
    // The whole request, byte for byte: MJPEG is asked for with GET, the other two formats with
    // HEAD and a Connection header.
    const char* expected;
  } kCases[] = {
      {COMPRESS_MJPEG, 2, "ab", "GET /ipcam/mjpeg.cgi?id=admin&pass=ZY HTTP/1.1 \r\n\r\n"},
      {COMPRESS_H264, 0, "ab",
       "HEAD /ipcam/avccif.cgi?id=admin&pass=ZY&ifrmonly=0 HTTP/1.1 \r\n"
       "Connection: Keep-Alive\r\n\r\n"},
      {COMPRESS_MPEG4, 1, "ab",
       "HEAD /ipcam/mpeg4.cgi?id=admin&pass=ZY&ifrmonly=0 HTTP/1.1 \r\n"
       "Connection: Keep-Alive\r\n\r\n"},
      // What the substitution leaves from a blank on is percent-encoded.
      {COMPRESS_MJPEG, 2, "a b&c", "GET /ipcam/mjpeg.cgi?id=admin&pass=Z%20b%26c HTTP/1.1 \r\n\r\n"},
  };
  for (const Case& c : kCases) {
    // Empties the log so that its first entry belongs to this case.
    m_cam.ClearLog();
    m_cam.Answer("/ipcam/mjpeg.cgi", camkittest::HttpAnswer(404, "Not Found", ""));
    CAproHTTPReceiver r;
    ASSERT_TRUE(r.Connect("127.0.0.1", m_cam.Port(), "admin", c.password, 1, 65536, c.format, c.resolution, 3,
                          CCallbackRecorder::Data, &m_events, "NONE"));
    // Connect can return before the request has reached the camera, so the log is polled.
    ASSERT_TRUE(WaitUntil([&] { return !m_cam.Log().empty(); }));
    r.Disconnect();
    EXPECT_EQ(m_cam.Log().at(0).raw, c.expected);
  }
}

TEST_F(AproTest, MainStreamCutsAtTheTokenAndFeedsTheSubStreams) {
  // Larger than the 1,310,720 bytes given to Connect, to show that a picture beyond that size
  // still arrives whole.
  const std::string big(2000000, 'v');
  m_cam.PushParts("/ipcam/mjpeg.cgi", "--apro",
                  {{"image/jpeg", "one"},
                   {"text/plain", "x"},
                   {"audio/basic", "pcm"},
                   {"image/jpeg", big},
                   {"image/jpeg", "three"}},
                  5, false);
  CAproHTTPReceiver r;
  ASSERT_TRUE(r.Connect("127.0.0.1", m_cam.Port(), "admin", "pw", 1, 1310720, COMPRESS_MJPEG, 2, 3,
                        CCallbackRecorder::Data, &m_events, "NONE"));
  r.RegisterSubStreamDataCallBack(CCallbackRecorder::Cif, CCallbackRecorder::Qcif);
  // The three pictures are also the proof that the text part between them was skipped: it counts
  // neither as picture nor as sound.
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 3; }));
  r.Disconnect();
  const std::vector<std::string> frames = Of("frame:");
  EXPECT_EQ(frames[0], "one");
  EXPECT_EQ(frames[1].size(), big.size());
  EXPECT_EQ(frames[2], "three");
  EXPECT_EQ(Of("audio:"), (std::vector<std::string>{"pcm"}));
  // The first sub-stream pictures wait for the first second.
  EXPECT_TRUE(Of("cif:").empty());
}

TEST_F(AproTest, SubStreamReceiverPacesByPictureSize) {
  m_cam.PushParts("/ipcam/mjpeg.cgi", "myboundary", {{"image/jpeg", std::string(25000, 'j')}}, 20, true);
  // Starts from the real reading, so the switch to the manual clock makes no jump in time. The
  // clock is declared before its override and the receiver after both, so they are torn down in
  // the reverse order.
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride use(&clock);
  CAproHTTPReceiver r;
  ASSERT_TRUE(r.Connect("127.0.0.1", m_cam.Port(), "admin", "pw", 1, 65536, COMPRESS_MJPEG, 0, 3,
                        CCallbackRecorder::Cif, &m_events, "LOW"));
  // Pictures keep coming every 20 ms of real time, but the clock stands still, so the first second
  // does not pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(Of("cif:").empty());
  // One millisecond past the first second lets a single picture through; the others are then held
  // back because the clock has stopped again.
  clock.Advance(1001);
  ASSERT_TRUE(WaitUntil([&] { return Of("cif:").size() == 1; }));
  clock.Advance(666);  // 37,500 / 25,000 = 1.5 a second: 666 ms is not yet more
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Of("cif:").size(), 1u);
  // The total is now 667 ms. The wait works out as 1000 / 1.5, or 666 in whole milliseconds, and
  // must be exceeded, not just reached.
  clock.Advance(1);
  EXPECT_TRUE(WaitUntil([&] { return Of("cif:").size() == 2; }));
  r.Disconnect();
  // For sub-stream pictures the recorder notes the size and not the contents.
  EXPECT_EQ(Of("cif:").at(0), "25000");
}

TEST_F(AproTest, AudioWithoutVideoForTenSecondsEndsTheStream) {
  m_cam.Stream("/ipcam/mjpeg.cgi", [](const FakeRequest&, camkittest::CFakeConn& conn) {
    if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=--b\r\n\r\n")) return;
    const std::string video = "\r\n--b\r\nContent-Type: image/jpeg\r\nContent-Length: 1\r\n\r\nv";
    if (!conn.Send(video)) return;
    // Up to four seconds of sound follow the single picture, far longer than the test listens, so
    // the camera is still sending when the deliveries stop.
    for (int i = 0; i < 400; ++i) {
      const std::string audio = "\r\n--b\r\nContent-Type: audio/basic\r\nContent-Length: 2\r\n\r\nau";
      if (!conn.Send(audio) || !conn.Pause(10)) return;
    }
  });
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride use(&clock);
  CAproHTTPReceiver r;
  ASSERT_TRUE(r.Connect("127.0.0.1", m_cam.Port(), "admin", "pw", 1, 65536, COMPRESS_MJPEG, 0, 3,
                        CCallbackRecorder::Data, &m_events, "NONE"));
  // Sound has to be flowing before the clock jumps, so that the picture's time is taken at the old
  // reading.
  ASSERT_TRUE(WaitUntil([&] { return Of("audio:").size() >= 3; }));
  clock.Advance(10001);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Counted after a pause, so packets already under way at the jump do not disturb the comparison.
  const size_t heard = Of("audio:").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Of("audio:").size(), heard);
  // One picture in all shows that the stream was not asked for again: a new connection would have
  // begun with another.
  EXPECT_EQ(Of("frame:").size(), 1u);
  r.Disconnect();
}

TEST_F(AproTest, IoPollerKeepsInputOneAndAddsMotion) {
  m_cam.Set("getalarmstatus", "0001");
  m_cam.Set("giooutstate", "0");
  CAproIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events, FALSE);
  io.RegisterMDStatusCallBack(CCallbackRecorder::Motion, 3);
  // Callbacks, address and port are set before Create, which starts the polling.
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  // A first count of zero is refused, and the same object can still be created properly
  // afterwards.
  EXPECT_FALSE(io.Create(0, 1));
  ASSERT_TRUE(io.Create(1, 1));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:1/0"); }));
  // Motion is added but input 1 is not withdrawn: the list at the end has "dio:0/0" only after
  // "0000" is set.
  m_cam.Set("getalarmstatus", "0002");
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("motion:1"); }));
  m_cam.Set("getalarmstatus", "0000");
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("motion:0"); }));
  // Polling is stopped before the full list is compared, so nothing can be added meanwhile.
  io.Release();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:1/0", "motion:1", "dio:0/0", "motion:0"}));
}

TEST_F(AproTest, VideoServerInputsFromTheirWordAndLongRepliesFail) {
  // This word alone would mean input 1. The expected report is input 2, which shows that
  // "getalarminstatus" is used in its place.
  m_cam.Set("getalarmstatus", "0001");
  m_cam.Set("getalarminstatus", "01");
  m_cam.Set("giooutstate", "1");
  m_cam.Set("giooutstate2", "1");
  CAproIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events, TRUE);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  ASSERT_TRUE(io.Create(2, 2));
  // In "01" the second character stands for input 2, worth 2. The two outputs are both on, 1 + 2,
  // which makes 3.
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:2/3"); }));
  // A reply over the 1024-byte buffer fails the poll: nothing new reported.
  m_cam.Set("getalarminstatus", "11" + std::string(1100, ' '));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  io.Release();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:2/3"}));
}

class AproDriverTest : public AproTest {
 protected:
  // Gives the camera the answers a connect and the poller ask for. Tests differ in the codec mode
  // and resolution, and add or erase further values afterwards.
  void Camera(const char* mode, const char* res) {
    for (auto kv : std::vector<std::pair<const char*, const char*>>{{"imagesource", "0"},
                                                                    {"videocodecmode", mode},
                                                                    {"videocodecres", res},
                                                                    {"jpegframerate", "3"},
                                                                    {"livequality", "2"},
                                                                    {"mpeg4cvalue", "4000"},
                                                                    {"mpeg4framerate", "0"},
                                                                    {"mpeg42cvalue", "1500"},
                                                                    {"mpeg42framerate", "0"},
                                                                    {"supportaudio", "1"},
                                                                    {"twoway", "2"},
                                                                    {"getalarmstatus", "0000"},
                                                                    {"giooutstate", "0"}})
      m_cam.Set(kv.first, kv.second);
  }
  // Call this before OnConnect, which takes the stream format from the saved settings: with MPEG-4
  // saved the driver asks for "/ipcam/mpeg4.cgi".
  void Saved(LITE_CONNECT_PARAM& p, eCompressType format, const char* res) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    v.ResolutionValue = res;
    CAMERA_PARAM_INI flags{TRUE, TRUE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
  }
};

TEST_F(AproDriverTest, TransportFollowsSeriesFormatAndProtocol) {
  // A D1 camera's MPEG-4 always comes over HTTP.
  Camera("1", "0");
  m_cam.PushParts("/ipcam/mpeg4.cgi", "--b", {{"image/mpeg4", std::string("\x00\x00\x01\xB0\x01", 5)}}, 20, true);
  CAproIPCam d1;
  LITE_CONNECT_PARAM p = Record("SNC-620/W", LITE_PROTOCOL_TCP);
  Saved(p, COMPRESS_MPEG4, "2");
  ASSERT_TRUE(d1.OnConnect(&p));
  // The record asks for TCP, so an empty RTSP address is the sign that the protocol was overruled.
  EXPECT_TRUE(d1.RtspUrl().empty());
  EXPECT_TRUE(m_cam.WaitCount("/ipcam/mpeg4.cgi", 1, 5000));
  // Connecting: the connect asks nothing (the running receiver and I/O
  // poller go on asking beside it, so only the other requests count).
  const auto connectAsks = [&] {
    const std::vector<camkittest::FakeRequest> log = m_cam.Log();
    return std::count_if(log.begin(), log.end(), [](const camkittest::FakeRequest& r) {
      return r.path != "/ipcam/mpeg4.cgi" && r.query != "getalarmstatus" && r.query != "getalarminstatus" &&
             r.query != "paratest=giooutstate" && r.query != "paratest=giooutstate2";
    });
  };
  const auto asked = connectAsks();
  // A second connect during the first returns TRUE without asking the camera about its settings
  // again.
  EXPECT_TRUE(d1.OnConnect(&p));
  EXPECT_EQ(connectAsks(), asked);
  // Ends the receiver and the poller, whose requests would otherwise land in the log that must
  // stay empty below.
  d1.OnDisconnect();

  // A model known only by prefix is refused before anything is asked.
  CAproIPCam unknown;
  // The name lacks the "/W" of the full model name used above, so it matches just the beginning of
  // a table entry.
  LITE_CONNECT_PARAM q = Record("SNC-620", LITE_PROTOCOL_TCP);
  m_cam.ClearLog();
  EXPECT_FALSE(unknown.OnConnect(&q));
  EXPECT_TRUE(m_cam.Log().empty());

  // A 1.3-megapixel camera with its own RTSP port: a refused stream fails.
  Camera("1", "2");
  m_cam.Set("nvrmode", "0");
  m_cam.Set("rtspmode", "1");
  m_cam.Set("rtsp_port", "1");
  CAproIPCam mega;
  LITE_CONNECT_PARAM m = Record("SNC-6201M", LITE_PROTOCOL_UDP);
  Saved(m, COMPRESS_MPEG4, "3");
  EXPECT_FALSE(mega.OnConnect(&m));
  // The address stays readable after the failed connect, which shows that the camera's own port
  // went into it.
  EXPECT_EQ(std::string(mega.RtspUrl().c_str()), "rtsp://127.0.0.1:1/mpeg4");
  EXPECT_EQ(mega.GetChStatus(), qvCamDisconnect);
  // Without a port value the connect fails earlier, before an address has been built.
  m_cam.Erase("rtsp_port");
  CAproIPCam noPort;
  EXPECT_FALSE(noPort.OnConnect(&m));
  EXPECT_TRUE(noPort.RtspUrl().empty());
}

TEST_F(AproDriverTest, MovePresetsAndOutputs) {
  Camera("1", "0");
  m_cam.PushParts("/ipcam/mjpeg.cgi", "--b", {{"image/jpeg", "j"}}, 20, true);
  CAproIPCam d;
  LITE_CONNECT_PARAM p = Record("SNC-670ID/W", LITE_PROTOCOL_HTTP);
  p.ID = 0;
  Saved(p, COMPRESS_MJPEG, "0");
  ASSERT_TRUE(d.OnConnect(&p));
  // Set by hand, so the commands below do not depend on when the first picture arrives.
  d.SetChStatus(qvCamConnected);
  m_cam.ClearCommands();
  // The middle of a 320 by 240 picture asks for no movement, so nothing is sent.
  d.Move(160, 120);
  EXPECT_TRUE(m_cam.Commands().empty());
  m_cam.ClearLog();
  // 30 left of the middle and 20 above it give "leftup"; 190 and 140 below lie on the opposite
  // side and give "rightdown".
  d.Move(130, 100);
  // Picked out before the next move, so the list holds one start and its stop, whose distance in
  // time is checked further down.
  std::vector<FakeRequest> moved;
  for (const FakeRequest& r : m_cam.LogOf("/vb.htm"))
    if (r.query.rfind("ipncptz", 0) == 0) moved.push_back(r);
  d.Move(190, 140);
  // Presets count from 0 here and from 1 on the wire, in three digits: 9 becomes "presgo010" and 0
  // becomes "presgo001".
  d.GoToPreset(9);
  d.GoToPreset(0);
  // The line break is removed from the name before it is stored; the camera gets the number only.
  d.SetPreset(2, "Door\r\n1");
  // Sends no command: the expected list goes from "presse003" straight on to "right0".
  d.ClearPreset(3);
  d.PanRight();
  // The two equal calls together add one set-up command and one relay command to the list.
  d.SetDOLevel(0, true);
  d.SetDOLevel(0, true);
  EXPECT_EQ(m_cam.Commands(),
            (std::vector<std::string>{"ipncptz=leftup", "ipncptz=ptzstop", "ipncptz=rightdown", "ipncptz=ptzstop",
                                      "ipncptz=presgo010", "ipncptz=presgo001", "ipncptz=presse003", "ipncptz=right0",
                                      "setgioouttype=1&setgiooutenable=1", "setrelayonoff=1"}));
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_GE(moved[1].atMs - moved[0].atMs, 190u);
  EXPECT_STREQ(d.GetPresetName(2), "Door1");
  char names[32][64] = {};
  // Reads the names back from their file, to show that the preset was saved and not just kept in
  // the driver.
  ASSERT_TRUE(CamLoadPresetNames(CamPresetFile{"AproPresetName.ini", 16, 16}, 0, names));
  EXPECT_STREQ(names[2], "Door1");
  int max = 0;
  BOOL indexed = FALSE;
  d.GetPresetParam(max, indexed);
  EXPECT_EQ(max, 10);
  // A refused set keeps the old name.
  m_cam.Reply("NG");
  d.SetPreset(2, "Gate");
  EXPECT_STREQ(d.GetPresetName(2), "Door1");
  d.OnDisconnect();
}

TEST_F(AproDriverTest, PacketTyping) {
  CAproIPCam d;
  Camera("1", "0");
  m_cam.PushParts("/ipcam/mpeg4.cgi", "--b", {{"image/mpeg4", "x"}}, 20, true);
  LITE_CONNECT_PARAM p = Record("SNC-620/W", LITE_PROTOCOL_HTTP);
  Saved(p, COMPRESS_MPEG4, "2");
  // Connected first, because what an object start means depends on the camera's series.
  ASSERT_TRUE(d.OnConnect(&p));
  PacketType t = kPACKET_TYPE_NONE;
  // After the picture start code 00 00 01 B6 the top two bits give the type: 0x3F begins with 00,
  // a key frame, and 0x40 with 01, a predicted one.
  const BYTE intra[] = {0, 0, 1, 0xB6, 0x3F}, inter[] = {0, 0, 1, 0xB6, 0x40}, object[] = {0, 0, 1, 0x05, 0};
  EXPECT_TRUE(d.GetVideoPacketType(&t, intra, 5));
  EXPECT_EQ(t, kPACKET_TYPE_I);
  EXPECT_TRUE(d.GetVideoPacketType(&t, inter, 5));
  EXPECT_EQ(t, kPACKET_TYPE_P);
  EXPECT_TRUE(d.GetVideoPacketType(&t, object, 5));  // D1: an object start is a key frame
  EXPECT_EQ(t, kPACKET_TYPE_I);
  EXPECT_FALSE(d.GetVideoPacketType(&t, 0x010000u));
  // Reset, so that the audio type found below cannot be a leftover of the video calls.
  t = kPACKET_TYPE_NONE;
  EXPECT_TRUE(d.GetAudioPacketType(&t));
  EXPECT_EQ(t, kPACKET_TYPE_AG711);
  d.OnDisconnect();
  EXPECT_EQ(CAproIPCam::GetBrand(1), LITE_BRAND_NONE);
}

}  // namespace
}  // namespace aprotest
