// The DynaColor driver: the stream-list correction and stream choice by
// model type, the connect's update request, address and audio against the
// fake camera, outputs and the snapshot sub-stream, and the family through
// the camera monitor with the GStreamer RTSP server, motion pushed on port
// 5656, inputs, sub-streams and supervision.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/DynaColor/DynaColorFake.h"
#include "IPCamNAS/DynaColor/DynaColorIPCam.h"
#include "IPCamNAS/DynaColor/DynaColorIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace dynacolortest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Opens the driver's protected state to the tests, so that PTZ, output and preset calls can be
// tried without a connect that succeeds.
class CDynaColorProbe : public CDynaColorIPCam {
 public:
  // Stands in for the part of OnConnect these tests need. What a connect would fill beyond these
  // fields stays unset, the PTZ bits among them; a test that needs those calls Caps.
  void Ready(long port, int model = 19) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_ModelIndex = model;
    // Each probe made ready gets the same channel number, so a second probe finds the preset names
    // that the first one stored.
    m_ID = 2;
    // With this status OnConnect returns TRUE at once, and the named PTZ moves and SetPreset send
    // their orders.
    SetChStatus(qvCamConnected);
  }
  BOOL MergeNal() const { return m_bDynacolorMergeNALWorkAround; }
  void Caps(DWORD caps) { m_dwPTZCaps = caps; }
};

// Both functions are static and work on the list text alone, so no camera runs here. A row gives
// the camera's list, whether the model type accepts it for the codec, and the full list to write
// back.
TEST(DynaColorStreams, ListCorrectionAndStreamChoiceByModelType) {
  struct Case {
    DynacolorModleTypeEnum type;
    int codec;
    const char* list;
    BOOL ok;
    // Empty together with ok TRUE means that the list can stay as it is. "720p,720p,disable" with
    // H.264 on a Vseries needs no update, while "disable,720p,disable" becomes
    // "720p,720p,disable".
    const char* update;
    // Depends on type and list but not on the codec, so an MJPEG row can be true as well. In this
    // table it is true for the three-entry lists that start with "disable".
    bool second;
  } cases[] = {
      {Dynacolor_Vseries, COMPRESS_H264, "disable,720p,disable", TRUE, "720p,720p,disable", true},
      {Dynacolor_Vseries, COMPRESS_H264, "720p,720p,disable", TRUE, "", false},
      {Dynacolor_nNV062, COMPRESS_H264, "720p,disable,disable", TRUE, "720p,720p,disable", false},
      {Dynacolor_nNV102, COMPRESS_MJPEG, "disable,720p,vga", TRUE, "720p,720p,disable", true},
      {Dynacolor_IPPTZ, COMPRESS_H264, "disable,d1,cif", TRUE, "", true},
      {Dynacolor_NH221, COMPRESS_MJPEG, "disable,disable,quadvga,disable", TRUE, "quadvga,disable,disable,disable",
       false},
      {Dynacolor_NH061, COMPRESS_MPEG4, "quadvga,disable,disable,disable", TRUE, "quadvga,quadvga,disable,disable",
       false},
      {Dynacolor_HWWDR, COMPRESS_H264, "quadvga,disable,disable,disable", TRUE, "quadvga,disable,quadvga,disable",
       false},
      {Dynacolor_nZH06X, COMPRESS_MPEG4, "quadvga,disable", TRUE, "quadvga,vga", false},
      // Layouts the model type does not have.
      {Dynacolor_nZH06X, COMPRESS_H264, "quadvga,vga", FALSE, "", false},
      {Dynacolor_nZH06X, COMPRESS_MJPEG, "quadvga,vga,vga", FALSE, "", false},
      {Dynacolor_nNV062, COMPRESS_H264, "720p,720p,disable,disable", FALSE, "", false},
      {Dynacolor_nNV062, COMPRESS_MPEG4, "720p,720p,disable", FALSE, "", false},
      {DynaColor_ModelTypeError, COMPRESS_MJPEG, "720p,720p,disable", FALSE, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.codec) + " " + c.list);
    // The "x" makes an accepted row fail if the function leaves the update untouched instead of
    // emptying it.
    QvString update("x"), corrected;
    EXPECT_EQ(CDynaColorIPCam::CorrectResolution(c.type, c.codec, c.list, &update, &corrected), c.ok);
    // For a refused layout the update text is not checked, but the stream choice below still is.
    if (c.ok) {
      EXPECT_EQ(update, c.update);
    }
    EXPECT_EQ(CDynaColorIPCam::SecondH264Stream(c.type, c.list), c.second);
  }
}

// Runs the driver's own OnConnect against a fake web side and an RTSP recorder that hangs up. A
// connect that gets as far as the stream therefore still returns FALSE, and the tests judge it by
// the requests it left in the two logs.
class DynaColorDriverTest : public ::testing::Test {
 protected:
  // The baseline has three settings that an H.264 connect changes: the resolution list, the "alaw"
  // bit rate and the "full" duplex mode. Param overwrites by key, so calling this again within a
  // test restores these values.
  void SetUp() override {
    m_cam.Param("Image.I0.Appearance.Resolution", "disable,720p,disable");
    m_cam.Param("Network.RTSP.Port", std::to_string(m_rtsp.Port()));
    m_cam.Param("Properties.Audio.Audio", "yes");
    m_cam.Param("Properties.Audio.Format", "g711");
    m_cam.Param("AudioSource.A0.BitRate", "alaw");
    m_cam.Param("Audio.DuplexMode", "full");
  }
  LITE_CONNECT_PARAM Record(const char* model = "GCI-H0602B", LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_DYNACOLOR, protocol);
    p.Brand = LITE_BRAND_GRUNDIG;
    return p;
  }
  // Puts the codec where OnConnect looks for it, the channel's settings file, so it must run
  // before the connect. With nothing stored the driver takes MJPEG.
  void StoreCodec(const LITE_CONNECT_PARAM& p, eCompressType codec) {
    // The save function takes a pointer to a non-const record, so it gets a copy.
    LITE_CONNECT_PARAM rec = p;
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = codec;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    // A failed ASSERT leaves this helper and not the calling test, which is still marked as
    // failed.
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&rec, &v, &flags));
  }
  // Listing and updating use the same page, so the query's prefix tells them apart. The result
  // keeps the order in which the camera was asked.
  std::vector<std::string> Updates() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/admin/param.cgi")) {
      if (r.query.rfind("action=update", 0) == 0) out.push_back(r.query);
    }
    return out;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CDynaColorFakeCamera m_cam;
  camkittest::CRtspRecorder m_rtsp{0};  // closes each connection: the start fails
};

TEST_F(DynaColorDriverTest, ConnectTurnsOnTheStreamAndAudioThenAsksTheRightAddress) {
  LITE_CONNECT_PARAM p = Record();
  StoreCodec(p, COMPRESS_H264);
  CDynaColorProbe cam;
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);  // rolled back after the failed start
  // The whole vector is compared: the three changes must travel in one request, and no second
  // update may follow.
  EXPECT_EQ(Updates(), (std::vector<std::string>{
                           "action=update&Image.I0.Appearance.Resolution=720p,720p,disable&Audio.DuplexMode=get"
                           "&AudioSource.A0.BitRate=ulaw"}));
  // The camera's list started with "disable", so the driver asks for the second H.264 stream.
  EXPECT_EQ(m_rtsp.Lines().at(0), "DESCRIBE rtsp://127.0.0.1:" + std::to_string(m_rtsp.Port()) + "/h264_2 RTSP/1.0");
  // The very first request already carries the credentials; the driver does not wait to be
  // challenged.
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/param.cgi").at(0).Header("Authorization"),
            "Basic " + camkittest::Base64("admin:secret"));
  PacketType audio = kPACKET_TYPE_NONE;
  EXPECT_TRUE(cam.GetAudioPacketType(&audio));
  // The camera said "alaw", but the type reported is the one that goes with the "ulaw" the update
  // has just asked for.
  EXPECT_EQ(audio, kPACKET_TYPE_AG711);
  EXPECT_FALSE(cam.MergeNal());

  // Nothing to change: no update; MJPEG (no stored codec) plays "jpeg".
  m_cam.ClearLog();
  // These three values already suit the driver. The bit rate "32000" is kept as it is and gives
  // the AG726 type below, instead of being turned into "ulaw".
  m_cam.Param("Image.I0.Appearance.Resolution", "720p,720p,disable");
  m_cam.Param("AudioSource.A0.BitRate", "32000");
  m_cam.Param("Audio.DuplexMode", "get");
  LITE_CONNECT_PARAM mjpeg = Record("GCI-K0322V");
  // A channel of its own, so that the H.264 codec stored for the first record does not apply.
  mjpeg.ID = 1;
  CDynaColorProbe second;
  EXPECT_FALSE(second.OnConnect(&mjpeg));
  EXPECT_TRUE(Updates().empty());
  EXPECT_EQ(m_rtsp.Lines().back(), "DESCRIBE rtsp://127.0.0.1:" + std::to_string(m_rtsp.Port()) + "/jpeg RTSP/1.0");
  EXPECT_TRUE(second.GetAudioPacketType(&audio));
  EXPECT_EQ(audio, kPACKET_TYPE_AG726_32_L);
  // The default codec went to the channel's settings file.
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&mjpeg, &stored, &flags));
  EXPECT_EQ(stored.VideoFormatValue, COMPRESS_MJPEG);

  // Audio off on the camera: video only, no audio type.
  m_cam.Param("Properties.Audio.Audio", "no");
  CDynaColorProbe mute;
  EXPECT_FALSE(mute.OnConnect(&mjpeg));
  // Starts from a real type, to prove that the call resets the value to NONE as well as returning
  // FALSE.
  audio = kPACKET_TYPE_AG711;
  EXPECT_FALSE(mute.GetAudioPacketType(&audio));
  EXPECT_EQ(audio, kPACKET_TYPE_NONE);
}

TEST_F(DynaColorDriverTest, ConnectFailuresStopBeforeTheStream) {
  // Failures after the settings request leave the channel disconnected, as
  // every failed connect does, and ask nothing more.
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    eCompressType codec;
  } cases[] = {
      {"unknown bit rate", "AudioSource.A0.BitRate", "8000", COMPRESS_H264},
      {"no such layout", "Image.I0.Appearance.Resolution", "720p,720p,disable", COMPRESS_MPEG4},
      {"too few streams", "Image.I0.Appearance.Resolution", "720p,720p", COMPRESS_H264},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the previous row's change. Otherwise the bit rate "8000" of the first row would still
    // be there and could make the second row fail for the wrong reason.
    SetUp();
    // The count below is per row, so the requests of the row before must go.
    m_cam.ClearLog();
    m_cam.Param(c.key, c.value);
    LITE_CONNECT_PARAM p = Record();
    StoreCodec(p, c.codec);
    CDynaColorProbe cam;
    EXPECT_FALSE(cam.OnConnect(&p));
    // One request is the settings list itself, so no update was sent once the settings had been
    // refused.
    EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/param.cgi"), 1u);
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_TRUE(m_rtsp.Lines().empty());
  }
  // A camera that names no RTSP port.
  CDynaColorFakeCamera portless;
  portless.Param("Image.I0.Appearance.Resolution", "720p,720p,disable");
  portless.Param("Properties.Audio.Audio", "no");
  LITE_CONNECT_PARAM p = Record("GCI-K0322V");
  // Same record, but pointed at the second camera, whose settings lack the Network.RTSP.Port key.
  p.Port = portless.Port();
  CDynaColorProbe noPort;
  EXPECT_FALSE(noPort.OnConnect(&p));
  EXPECT_EQ(portless.CountOf("/cgi-bin/admin/param.cgi"), 1u);
  EXPECT_TRUE(m_rtsp.Lines().empty());

  // A model outside the table asks nothing.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM unknown = Record("GCI-H06");
  CDynaColorProbe cam;
  EXPECT_FALSE(cam.OnConnect(&unknown));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_TRUE(m_cam.Log().empty());
  // Connected already: TRUE, nothing asked.
  CDynaColorProbe busy;
  busy.Ready(m_cam.Port());
  // The same unknown model that was refused above now gives TRUE, so the check for an existing
  // connection comes before the model lookup.
  EXPECT_TRUE(busy.OnConnect(&unknown));
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(DynaColorDriverTest, OutputsOnlyOnChangeAndOneSnapshotReceiverForBothSubStreams) {
  CDynaColorProbe cam;
  cam.Ready(m_cam.Port());
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(1, true);  // the model has one output
  cam.SetDOLevel(0, false);
  std::vector<std::string> orders;
  for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/io/output.cgi")) orders.push_back(r.query);
  // Five words of state, two orders: the repeated TRUE sends nothing, and the second output does
  // not exist. Output 0 is pin 1 to the camera, with "/" for on and "\" for off.
  EXPECT_EQ(orders, (std::vector<std::string>{"action=1:/", "action=1:\\"}));
  EXPECT_EQ(cam.GetDOStatus(), 0u);

  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  // QCIF was asked for, yet CIF shows the connecting state: one snapshot receiver serves both
  // sub-streams, and its state is kept under CIF.
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnecting);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpg/image.cgi", 1, 10000));
  // QCIF off: the receiver keeps running; on again: nothing started.
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
  // The count is taken after QCIF went off and on again, so one more fetch proves that the
  // receiver is still running.
  const size_t fetched = m_cam.CountOf("/cgi-bin/jpg/image.cgi");
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpg/image.cgi", fetched + 1, 10000));
  // CIF off stops it.
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  // Read straight after the disconnect, so the receiver must have stopped fetching by the time
  // that call returns.
  const size_t last = m_cam.CountOf("/cgi-bin/jpg/image.cgi");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/jpg/image.cgi"), last);
  EXPECT_FALSE(cam.OnDualStreamingConnect(static_cast<DUAL_STREAM_TYPE>(2)));
}

TEST_F(DynaColorDriverTest, PtzOrdersAndTenNamedPresets) {
  for (const char* page : {"/cgi-bin/com/ptz.cgi", "/cgi-bin/com/ptzconfig.cgi"}) {
    // The fake camera's strict list admits the PTZ requests but has no reply for these two pages,
    // so the test supplies one.
    m_cam.Answer(page, camkittest::HttpAnswer(200, "OK", "OK\r\n"));
  }
  // Reads the whole log on each call, path and query together, so ClearLog marks where the next
  // comparison starts.
  auto targets = [&] {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.Log()) out.push_back(r.target);
    return out;
  };
  CDynaColorProbe idle;
  idle.Ready(m_cam.Port(), 20);
  // Must follow Ready, which sets the channel connected.
  idle.SetChStatus(qvCamDisconnect);
  idle.PanLeft();
  idle.SetPreset(0, "Gate");
  EXPECT_TRUE(m_cam.Log().empty());
  // A move towards a point goes whatever the state; the cut is towards zero.
  idle.Move(0, 0);
  idle.Move(159, 121);
  // Each Move sends a speed and then a stop, which makes four requests for two calls. The corner
  // 0,0 gives the full pan -100 and tilt 100, while 159,121 gives speeds that are cut to 0.
  EXPECT_EQ(targets(),
            (std::vector<std::string>{
                "/cgi-bin/com/ptz.cgi?continuouspantiltmove=-100,100", "/cgi-bin/com/ptz.cgi?continuouspantiltmove=0,0",
                "/cgi-bin/com/ptz.cgi?continuouspantiltmove=0,0", "/cgi-bin/com/ptz.cgi?continuouspantiltmove=0,0"}));

  CDynaColorProbe cam;
  cam.Ready(m_cam.Port(), 20);
  // Set by hand because Ready goes through no connect. Without these bits GetPresetParam reports 0
  // presets, as the probe named later shows.
  cam.Caps(0x7D);
  EXPECT_TRUE(cam.SupportMove());
  EXPECT_FALSE(cam.SupportHome());
  m_cam.ClearLog();
  cam.DownLeft();
  cam.PanRight();
  cam.FocusFar();
  cam.ZoomStop();
  // Diagonal moves go at 30 and straight ones at 40. FocusFar takes two requests, in this order:
  // autofocus off, then the focus step.
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "/cgi-bin/com/ptz.cgi?continuouspantiltmove=-30,-30",
                           "/cgi-bin/com/ptz.cgi?continuouspantiltmove=40,0", "/cgi-bin/com/ptz.cgi?autofocus=off",
                           "/cgi-bin/com/ptz.cgi?rfocus=-100", "/cgi-bin/com/ptz.cgi?continuouszoommove=0"}));

  // Presets: sent from 1, named once the camera took them, kept by the store.
  m_cam.ClearLog();
  cam.SetPreset(0, "Gate");
  cam.SetPreset(9, "Yard");
  cam.SetPreset(10, "Past");  // no slot: nothing sent
  cam.SetPreset(1, "");
  // Slots count from 0 here and from 1 on the camera, so 0 and 9 go out as 1 and 10. The empty
  // name for slot 1 sends nothing either.
  EXPECT_EQ(targets(), (std::vector<std::string>{"/cgi-bin/com/ptzconfig.cgi?setserverpresetno=1",
                                                 "/cgi-bin/com/ptzconfig.cgi?setserverpresetno=10"}));
  EXPECT_STREQ(cam.GetPresetName(0), "Gate");
  // From here the preset page answers 500. A refused SetPreset must leave the old name in place,
  // so the name follows what the camera accepted.
  m_cam.SetFault("/cgi-bin/com/ptzconfig.cgi", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 500 Error"});
  cam.SetPreset(0, "Refused");
  EXPECT_STREQ(cam.GetPresetName(0), "Gate");
  cam.ClearPreset(9);  // cleared although the camera refuses
  EXPECT_STREQ(cam.GetPresetName(9), "");
  // The removal was still asked for, so the name is dropped whatever the camera's answer, not
  // instead of the request.
  EXPECT_EQ(m_cam.Log().back().target, "/cgi-bin/com/ptzconfig.cgi?removeserverpresetno=10");
  // Going to a preset uses the other page, which has no fault set.
  cam.GoToPreset(4);
  EXPECT_EQ(m_cam.Log().back().target, "/cgi-bin/com/ptz.cgi?gotoserverpresetno=5");
  int max = 0;
  BOOL byIndex = FALSE;
  cam.GetPresetParam(max, byIndex);
  EXPECT_EQ(max, 10);
  EXPECT_TRUE(byIndex);
  // An index outside the name slots, on either side, gives an empty name.
  EXPECT_STREQ(cam.GetPresetName(32), "");
  EXPECT_STREQ(cam.GetPresetName(-1), "");

  CDynaColorProbe later;  // the same channel after a restart
  later.Ready(m_cam.Port(), 20);
  // Loads the names from the store. The empty slot 9 below shows that ClearPreset removed the
  // stored name too, not just the one in memory.
  ASSERT_TRUE(later.SyncPresetPoint());
  EXPECT_STREQ(later.GetPresetName(0), "Gate");
  EXPECT_STREQ(later.GetPresetName(9), "");
  later.GetPresetParam(max, byIndex);
  EXPECT_EQ(max, 0);  // no PTZ bits before a connection
  CDynaColorProbe fixed;
  fixed.Ready(m_cam.Port(), 19);
  EXPECT_FALSE(fixed.SupportMove());
  // A driver that was given no model at all must also answer FALSE.
  EXPECT_FALSE(CDynaColorProbe().SupportMove());
}

// Has static lifetime because the registration in the fixture takes its address.
const ManufactorModuleItem kDynaColorFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_DYNACOLOR, CDynaColorIPCam);

class DynaColorMonitorBase : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
};

class DynaColorMonitorTest : public camkittest::MonitorTestOn<DynaColorMonitorBase> {
 protected:
  // Makes the family known to the monitor by info row, factory row and brand, so that CreateIPCam
  // can build the driver from a plain camera record.
  camkittest::CFamilyRegistration m_reg{kDynaColorInfoRow, &kDynaColorFactoryRow, {LITE_BRAND_GRUNDIG}};
};

// A DynaColor camera on a loopback address of its own: web port, motion
// port 5656 and an RTSP port that relays to the GStreamer server, showing
// the second H.264 stream without audio.
struct CDynaColorRig {
  // Has to succeed before the other members are used, since the pointers stay null and param stays
  // unfilled until their step is reached. The motion port comes first because its number is fixed:
  // it decides the address, and the web and RTSP ports then follow on that address.
  bool Start() {
    if (!server.WaitReady()) return false;
    motion = camkittest::OnOwnLoopback<CDynaColorMotionPort>(
        [](const std::string& a) { return std::make_unique<CDynaColorMotionPort>(a); },
        [](const CDynaColorMotionPort& p) { return p.Listening(); });
    if (motion == nullptr) return false;
    const std::string host = motion->Address();
    // Port 0 lets the system choose; the record below takes the number from the camera object.
    cam = std::make_unique<CDynaColorFakeCamera>(host, 0);
    if (!cam->Listening()) return false;
    const int serverPort = server.Port();
    rtsp = std::make_unique<camkittest::CFakeTcpServer>(
        [serverPort](camkittest::CFakeConn& conn) {
          std::string head;
          if (conn.RecvHead(&head, 5000)) conn.Relay(serverPort, head);
        },
        host.c_str(), 0);
    cam->Param("Image.I0.Appearance.Resolution", "disable,720p,disable");
    // The driver learns the relay's port from the camera's settings, not from the record.
    cam->Param("Network.RTSP.Port", std::to_string(rtsp->Port()));
    cam->Param("Properties.Audio.Audio", "no");
    param = camkittest::LoopbackCamera("GCI-H0602B", cam->Port(), LITE_MANUFACTORER_DYNACOLOR, LITE_PROTOCOL_TCP);
    // The record must name the rig's own address; otherwise the driver would look for port 5656 on
    // another one.
    strcpy(param.HostIP, host.c_str());
    param.Brand = LITE_BRAND_GRUNDIG;
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = COMPRESS_H264;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    return IPCamSaveVideoParamInIni(&param, &v, &flags) != FALSE;
  }

  // Declared first and so destroyed last, after the relay that connects to it. The alias makes the
  // path "h264_2" play the stream mounted at "/h264".
  rtspgst::GstServer server{"basic", 60, "/h264", "admin", "secret", {"--alias", "h264_2=/h264"}};
  std::unique_ptr<CDynaColorMotionPort> motion;
  std::unique_ptr<CDynaColorFakeCamera> cam;
  std::unique_ptr<camkittest::CFakeTcpServer> rtsp;
  LITE_CONNECT_PARAM param{};
};

TEST_F(DynaColorMonitorTest, StreamsTheSecondH264StreamWithMotionInputSubStreamsAndReconnects) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  CDynaColorRig rig;
  ASSERT_TRUE(rig.Start());
  rtspgst::GstServer& server = rig.server;
  CDynaColorMotionPort* motion = rig.motion.get();
  CDynaColorFakeCamera& cam = *rig.cam;
  // Set before the camera is created, so that the input is active from the first poll on.
  cam.Pin("input", 1, true);
  LITE_CONNECT_PARAM p = rig.param;

  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 20000));
  const std::vector<int> types = RecordedTypes(0);
  EXPECT_NE(std::find(types.begin(), types.end(), kPACKET_TYPE_I), types.end());
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 15000));
  // The server's log line is read on its own and may come after the pictures.
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST PLAY") != 0; }, 5000));

  // Motion pushed on 5656: the first level sets the threshold, a later one
  // above it is motion.
  ASSERT_TRUE(WaitUntil([&] { return motion->Accepted() >= 1; }, 15000));
  motion->Push("96$");
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(501);
        motion->Push("40$");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return monitor->GetMotionValue(0) != FALSE;
      },
      15000));
  // The poller's turns come on the recorder's clock.
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        // Active pin 1 is the lowest bit of the input status, hence exactly 1.
        return monitor->GetDIStatus(0) == 1;
      },
      15000));

  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(200);
        // Both sources must get packets, though a single snapshot receiver feeds them.
        return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0;
      },
      20000));
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));

  // Taken before the restart, so that a play request from the first connection cannot pass for the
  // reconnect.
  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Lets requests that were still under way reach the log before the count is fixed.
  const size_t asked = camkittest::SettledCount([&] { return cam.Log().size(); });
  // A minute on the recorder's clock would bring due any poll or retry that outlived the camera;
  // the real sleep after it gives threads time to act on it.
  m_clock.Advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(cam.Log().size(), asked);
}

// A camera whose settings page refuses the first connect (a stream layout
// the family has no stream for) and answers the next: the refusal leaves
// the channel disconnected, and the monitor's retry connects it for real.
TEST_F(DynaColorMonitorTest, ACameraThatRefusedIsConnectedAtTheNextRetry) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  CDynaColorRig rig;
  ASSERT_TRUE(rig.Start());
  // Replaces the good list that Start has set. Two entries are too few, which ends the connect
  // after the settings request.
  rig.cam->Param("Image.I0.Appearance.Resolution", "720p,720p");
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&rig.param, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_EQ(monitor->GetIPCamChStatus(0), qvCamDisconnect);
  EXPECT_EQ(rig.cam->CountOf("/cgi-bin/admin/param.cgi"), 1u);

  rig.cam->Param("Image.I0.Appearance.Resolution", "disable,720p,disable");
  // One millisecond past the retry time, so the check that follows finds the retry due.
  m_clock.Advance(CIPCamMonitor::kRetryLostMs + 1);  // a first connect that failed: lost
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  // At least 2 and not exactly 2: the corrected list needs an update, which goes to the same page
  // and is counted too.
  EXPECT_GE(rig.cam->CountOf("/cgi-bin/admin/param.cgi"), 2u) << "the retry asked the camera again";
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // A play request at the server proves that the connected status stands for a running stream.
  EXPECT_TRUE(WaitUntil([&] { return rig.server.Count("REQUEST PLAY") != 0; }, 5000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace dynacolortest
