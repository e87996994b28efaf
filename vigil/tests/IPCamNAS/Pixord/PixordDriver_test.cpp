// The Pixord receivers, the driver's connect requests, PTZ, presets, the
// output, packet typing and the sub-stream block cut against the fake camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/Pixord/PixordFake.h"
#include "IPCamNAS/Pixord/PixordIOHandler.h"
#include "IPCamNAS/Pixord/PixordIPCam.h"
#include "IPCamNAS/Pixord/PixordMDReceiver.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace pixordtest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// The driver as a connect would leave it.
class CPixordProbe : public CPixordIPCam {
 public:
  // Fills in by hand the fields the calls under test read, so a probe can send orders without
  // OnConnect() or a stream. The channel counts from 1 here and from 0 on the wire: m_Channel 1
  // becomes the ch=0 that PtzWordsPresetsAndOutput expects.
  void Ready(long port, int modelIndex, eCompressType type = COMPRESS_H264) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_Channel = 1;
    m_ModelIndex = modelIndex;
    m_ID = 3;
    m_CompressType = type;
    // The guard lets a test pass an index that has no row, such as the -1 in TypesFramesAndAudio;
    // the capability and codec fields then keep what the constructor gave them. The index is
    // stored above, before Row() is asked.
    if (Row() != nullptr) {
      m_dwPTZCaps = Row()->PTZCaps;
      m_dwAudioCodec = Row()->AudioCodec;
    }
    // Without this status the moves would be dropped, as the PanLeft() at the end of
    // PtzWordsPresetsAndOutput shows.
    SetChStatus(qvCamConnected);
  }
};

// Members are built in this order and destroyed in reverse, so the short timings are in force
// before the fake camera starts and until after it has stopped.
class PixordTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, long port) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_PIXORD, LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_PIXORD;
    return p;
  }
  // In the order they were sent: orders on connections of their own are
  // read on threads of their own, so the log may hold them the other way
  // round; connections are accepted in the order they were made.
  std::vector<std::string> Commands() {
    std::vector<camkittest::FakeRequest> log = m_cam.LogOf("/cgi-bin/admin/ptz.cgi");
    // The sort has to be stable: requests that share a connection compare equal and must keep
    // their logged order.
    std::stable_sort(log.begin(), log.end(), [](const camkittest::FakeRequest& a, const camkittest::FakeRequest& b) {
      return a.connection < b.connection;
    });
    std::vector<std::string> out;
    // Keeps everything after "cmd=", so a preset order comes out with its point, as in
    // "save_preset&point=3". Both PTZ forms the fake expects carry "cmd=", which the unchecked
    // find() relies on.
    for (const camkittest::FakeRequest& r : log) out.push_back(r.target.substr(r.target.find("cmd=") + 4));
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPixordFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(PixordTest, MotionPartsReportTheirStateEachTime) {
  // Expected states, part by part: 70 + 30 reaches 100 and gives 1; 69 + 30 is 99 and gives 0; the
  // third part has no level and gives 0; the fourth has no group and gives 0 in spite of its high
  // numbers; 80 + 20 gives 1 again, with semicolons as separators and blanks around an equals
  // sign. The three zeros in a row must arrive as three events, not as one change.
  m_cam.MotionParts(
      {"group=1\r\nlevel=70\r\nsensitivity=30", "group=1&level=69&sensitivity=30", "group = 1\r\nsensitivity=30",
       "level=100\r\nsensitivity=100", "group=2;level = 80;sensitivity=20"},
      5);
  CCallbackRecorder::s_current = &m_events;
  CPixordMDReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, CCallbackRecorder::Motion, 4));
  // A second Connect() on a running receiver is refused and leaves the first one working: the
  // events below still arrive, and the logged request carries the first call's credentials.
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, CCallbackRecorder::Motion, 4));
  // The fake holds the connection open after its last part, so the parts are not replayed by a
  // reconnect and the exact comparison below can hold.
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 5; }, 10000));
  r.Disconnect();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0", "motion:0", "motion:0", "motion:1"}));
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/motioninfo").at(0).raw,
            "GET /cgi-bin/admin/motioninfo HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");
  // The recorder is reached through a static pointer, which must not outlive m_events, a member of
  // this fixture.
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(PixordTest, MotionReceiverLeavesACameraAbsentAtTheStartAlone) {
  // The port is read while the camera still runs, so that after Stop() it names an address where
  // the camera no longer answers.
  const int port = m_cam.Port();
  m_cam.Stop();
  CCallbackRecorder::s_current = &m_events;
  CPixordMDReceiver r;
  // Connect() reports success with no camera there, so its result says that the receiver started,
  // not that a connection was made.
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", port, 1, CCallbackRecorder::Motion, 4));
  // Stopping is prompt although the worker idles.
  EXPECT_TRUE(r.Disconnect());
  EXPECT_TRUE(m_events.Events().empty());
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(PixordTest, IOPollerReadsOneIndexPastTheCountsAndReportsBoth) {
  // Each state is a bit at its index. Inputs low, high, high give 2 + 4 = 6 and two high outputs
  // give 1 + 2 = 3. I03 and O02 are high on purpose: reading one index further would turn the
  // result into 14 and 7.
  m_cam.Answer("/cgi-bin/admin/gpiostatus.cgi",
               camkittest::HttpAnswer(200, "OK",
                                      "Input.I00.Status=low\r\nInput.I01.Status=high\r\nInput.I02.Status=high\r\n"
                                      "Input.I03.Status=high\r\nOutput.O00.Status=high\r\nOutput.O01.Status=high\r\n"
                                      "Output.O02.Status=high\r\n"));
  CPixordIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetBase64Auth("YWRtaW46c2VjcmV0");
  // With no inputs the poller refuses to start even though an output is asked for, and the same
  // object can still be created properly afterwards.
  EXPECT_FALSE(io.Create(0, 1));
  ASSERT_TRUE(io.Create(2, 1));
  ASSERT_TRUE(WaitUntil([&] { return !m_events.Events().empty(); }));
  io.Release();
  // Inputs 0 to 2 and outputs 0 to 1 are read.
  EXPECT_EQ(m_events.Events().at(0), "dio:6/3");
  ASSERT_GE(m_cam.CountOf("/cgi-bin/admin/gpiostatus.cgi"), 2u);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/gpiostatus.cgi").at(0).Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
}

TEST_F(PixordTest, IOPollerWithoutAnAnswerAsksNoOutputsAndBacksOff) {
  // The manual clock starts at the present monotonic time and is installed before the poller
  // exists, so the poller's intervals pass only when the test advances it.
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride use(&clock);
  GetMsCount();
  m_cam.Answer("/cgi-bin/admin/gpiostatus.cgi", camkittest::HttpAnswer(404, "Not Found", ""));
  CPixordIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  ASSERT_TRUE(io.Create(1, 1));
  clock.Advance(2500);  // past the first interval, however young the recorder
  // The first poll must have met the 404 before the good answer is put in place, or there would be
  // no failure to back off from.
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/admin/gpiostatus.cgi", 1, 10000));
  m_cam.Answer("/cgi-bin/admin/gpiostatus.cgi", camkittest::HttpAnswer(200, "OK", "Input.I00.Status=high\r\n"));
  // The normal interval passes: still backing off.
  clock.Advance(2500);
  // Real time for the worker to act on the advanced clock. The count staying at 1 shows two
  // things: no output request followed the failed input request, and the next poll is being held
  // back.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/gpiostatus.cgi"), 1u);
  clock.Advance(30000);
  EXPECT_TRUE(WaitUntil([&] { return !m_events.Events().empty(); }, 10000));
  io.Release();
  // Input 0 is high, which is bit value 1; the answer has no output line, so the outputs read as
  // 0.
  EXPECT_EQ(m_events.Events().at(0), "dio:1/0");
}

TEST_F(PixordTest, ConnectAsksTheCameraAndPlaysItsPathOnItsRtspPort) {
  camkittest::CRtspRecorder rtsp(0);  // takes the request, then fails the stream
  m_cam.Param("Audio.A00.Enabled", "yes");
  m_cam.Param("Network.RTSP.Port", std::to_string(rtsp.Port()));
  m_cam.Param("Image.I00.G00.Stream.Format", "h264");
  m_cam.Param("Image.I00.G00.Stream.SessionPath", "live1.sdp");
  m_cam.Param("Image.I01.G00.Stream.SessionPath", "live2.sdp");
  CPixordIPCam cam;
  LITE_CONNECT_PARAM p = Record("P600", m_cam.Port());
  // The connect fails because the stream does, but by then the camera has been asked and the
  // DESCRIBE sent, and those are what is checked.
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  ASSERT_FALSE(rtsp.Lines().empty());
  EXPECT_EQ(rtsp.Lines().at(0), "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/live1.sdp RTSP/1.0");
  // Channel 1 maps to the groups numbered 00. The Image.I01.G00 request comes last and concerns
  // the sub-stream path.
  EXPECT_EQ(m_cam.Targets("/cgi-bin/admin/param.cgi"),
            (std::vector<std::string>{"/cgi-bin/admin/param.cgi?actions=listgroup&Audio.A00",
                                      "/cgi-bin/admin/param.cgi?actions=listgroup&Network",
                                      "/cgi-bin/admin/param.cgi?actions=listgroup&Image.I00.G00",
                                      "/cgi-bin/admin/param.cgi?actions=listgroup&Image.I01.G00"}));

  // PD636 is switched to H.264 and gets no sub-stream path; a name that is
  // no row's is refused before any request.
  m_cam.ClearLog();
  CPixordIPCam pd;
  LITE_CONNECT_PARAM q = Record("PD636", m_cam.Port());
  EXPECT_FALSE(pd.OnConnect(&q));
  // Checking the last request also proves that no Image.I01 group was asked for after the format
  // update.
  EXPECT_EQ(m_cam.Targets("/cgi-bin/admin/param.cgi").back(),
            "/cgi-bin/admin/param.cgi?actions=update&Image.I00.G00.Stream.Format=h264");
  m_cam.ClearLog();
  CPixordIPCam other;
  LITE_CONNECT_PARAM x = Record("P600X", m_cam.Port());
  EXPECT_FALSE(other.OnConnect(&x));
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(PixordTest, PtzWordsPresetsAndOutput) {
  CPixordProbe cam;
  cam.Ready(m_cam.Port(), 6);  // PV6901: PTZ, one output
  // Diagonals have no word of their own and go out as two orders, vertical first, so the six calls
  // here make eight commands.
  cam.DownLeft();
  cam.UpRight();
  cam.ZoomTele();
  cam.ZoomWide();
  cam.TiltPanStop();
  cam.PanRight();
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{"down", "left", "up", "right", "zoomin", "zoomout", "stop", "right"}));
  EXPECT_EQ(m_cam.Targets("/cgi-bin/admin/ptz.cgi").at(0), "/cgi-bin/admin/ptz.cgi?action=ptz_play&ch=0&cmd=down");

  m_cam.ClearLog();
  // Focus is a short step: the move is followed by a stop without a further call. The two travel
  // on different connections, which is why Commands() sorts by connection.
  cam.FocusNear();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"focusin", "stop"}));
  EXPECT_NE(m_cam.LogOf("/cgi-bin/admin/ptz.cgi").at(0).connection,
            m_cam.LogOf("/cgi-bin/admin/ptz.cgi").at(1).connection);

  m_cam.ClearLog();
  // Preset numbers count from 0 in the driver and from 1 on the wire, so preset 2 is sent as
  // point=3.
  cam.SetPreset(2, "door");
  cam.GoToPreset(2);
  cam.ClearPreset(2);
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{"save_preset&point=3", "go_preset&point=3", "delete_preset&point=3"}));
  EXPECT_STREQ(cam.GetPresetName(2), "");
  cam.SetPreset(5, "gate");
  // The save order carries only the point and the fake answers only "OK", so the second probe
  // cannot have learnt "gate" from the camera; SyncPresetPoint() finds it on the recorder's side.
  CPixordProbe again;
  again.Ready(m_cam.Port(), 6);
  ASSERT_TRUE(again.SyncPresetPoint());
  EXPECT_STREQ(again.GetPresetName(5), "gate");
  // Sixteen presets run from 0 to 15, so 16 and -1 are the nearest indexes outside; both give an
  // empty string.
  EXPECT_STREQ(again.GetPresetName(16), "");
  EXPECT_STREQ(again.GetPresetName(-1), "");
  // Both variables start with values other than the expected ones, so the call has to write them.
  int most = 0;
  BOOL index = TRUE;
  again.GetPresetParam(most, index);
  EXPECT_EQ(most, 16);
  EXPECT_FALSE(index);

  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, false);
  const std::vector<std::string> params = m_cam.Targets("/cgi-bin/admin/param.cgi");
  // The log was last cleared before the presets, so a count of two also shows that no preset call
  // touched param.cgi. Output orders say "action=" where the format update says "actions=", and
  // the strict fake tells them apart.
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0], "/cgi-bin/admin/param.cgi?action=update&Output.O00.Status=high");
  EXPECT_EQ(params[1], "/cgi-bin/admin/param.cgi?action=update&Output.O00.Status=low");

  // Without PTZ bits the go-to stays home; set and clear are still sent.
  // Without outputs nothing is switched.
  m_cam.ClearLog();
  CPixordProbe plain;
  plain.Ready(m_cam.Port(), 1);  // P606
  plain.GoToPreset(0);
  plain.SetPreset(0, "a");
  plain.ClearPreset(0);
  plain.SetDOLevel(0, true);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"save_preset&point=1", "delete_preset&point=1"}));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/param.cgi"), 0u);
  // Moves wait for a connected channel.
  plain.SetChStatus(qvCamConnecting);
  plain.PanLeft();
  // The two are the save and delete orders from above; the log was not cleared, so PanLeft() added
  // nothing.
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/ptz.cgi"), 2u);
}

TEST_F(PixordTest, TypesFramesAndAudio) {
  // The lengths are given because the data starts with zero bytes, at which a plain C string would
  // end. The low five bits of the byte after the H.264 start code are the NAL type: 0x65 gives 5,
  // an IDR picture, and 0x41 gives 1, an ordinary slice.
  const std::string idr("\x00\x00\x00\x01\x65\x88", 6), slice("\x00\x00\x00\x01\x41\x9a", 6);
  const std::string vol("\x00\x00\x01\xB0\x01", 5), intra("\x00\x00\x01\xB6\x10", 5), pvop("\x00\x00\x01\xB6\x50", 5);
  struct Case {
    eCompressType type;
    std::string frame;
    PacketType expect;
  } cases[] = {
      {COMPRESS_MJPEG, "\xFF\xD8", kPACKET_TYPE_I}, {COMPRESS_MPEG4, vol, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, intra, kPACKET_TYPE_I},      {COMPRESS_MPEG4, pvop, kPACKET_TYPE_P},
      {COMPRESS_MPEG4, "xyzw", kPACKET_TYPE_P},     {COMPRESS_H264, idr, kPACKET_TYPE_I},
      {COMPRESS_H264, slice, kPACKET_TYPE_P},
  };
  for (const Case& c : cases) {
    CPixordProbe cam;
    cam.Ready(m_cam.Port(), 0, c.type);
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(
        cam.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(c.frame.data()), static_cast<int>(c.frame.size())));
    EXPECT_EQ(type, c.expect) << c.type;
  }
  CPixordProbe p600, pd636, none;
  p600.Ready(m_cam.Port(), 0);
  pd636.Ready(m_cam.Port(), 3);
  none.Ready(m_cam.Port(), -1);
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(p600.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_AG711);
  EXPECT_FALSE(pd636.GetAudioPacketType(&type));
  // The variable still held the G.711 type from the call before, so a refusal overwrites it.
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
  EXPECT_FALSE(none.GetAudioPacketType(&type));
  // Without a model row even a clear key picture is refused.
  EXPECT_FALSE(none.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(idr.data()), 6));
  EXPECT_FALSE(p600.GetVideoPacketType(&type, 0u));
}

TEST(PixordSubStream, UserDataBlockAtTheEndIsCut) {
  struct Case {
    int at;  // where 00 00 01 B2 starts in a 100-byte frame; -1 none
    int cut;
  } cases[] = {{56, 44}, {54, 46}, {55, 0}, {-1, 0}};
  for (const Case& c : cases) {
    std::string frame(100, 'x');
    if (c.at >= 0) frame.replace(static_cast<size_t>(c.at), 4, std::string("\x00\x00\x01\xB2", 4));
    EXPECT_EQ(CamUserDataTrailerLength(reinterpret_cast<const BYTE*>(frame.data()), 100), c.cut) << c.at;
  }
  // A frame that is nothing but the marker is too short to hold a trailer.
  EXPECT_EQ(CamUserDataTrailerLength(reinterpret_cast<const BYTE*>("\x00\x00\x01\xB2"), 4), 0);
}

}  // namespace
}  // namespace pixordtest
