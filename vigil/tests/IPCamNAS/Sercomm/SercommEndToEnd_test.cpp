// Sercomm cameras through the camera monitor as the daemon runs it, with a
// test registration of the family: MJPEG over HTTP with the inputs the I/O
// poller reads and supervision reconnecting a dropped stream; MPEG-4 over
// RTSP, and MJPEG beside RTSP audio, from the camera's port 554 (relayed to
// the GStreamer test server).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/Sercomm/SercommFake.h"
#include "IPCamNAS/Sercomm/SercommIPCam.h"
#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace sercommtest {
namespace {

using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Drives the camera monitor against scripted cameras on loopback addresses and checks what reaches
// the recorder, channel by channel. A test first scripts the web answers with Configure and
// ServeMjpeg, then passes the result of Record to Create, and waits on the recorded packet types,
// which other threads fill in. The family's coding key is written to the settings file while the
// fixture is built, before a camera is created, because the served configuration is coded with it.
// Channels are destroyed before the camera or site they talk to goes out of scope.
const ManufactorModuleItem kSercommFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_SERCOMM, CSercommIPCam);

// The tests' configuration with the camera's audio input on (by default
// type "1", G.711 mu-law, as the test server's "/audio" sends) or off.
std::string Configuration(bool audio, const char* type = "1") {
  std::string config = kConfig;
  config.replace(config.find("in_audio_type=0"), strlen("in_audio_type=0"), std::string("in_audio_type=") + type);
  if (!audio) config.replace(config.find("audio_in=1"), strlen("audio_in=1"), "audio_in=0");
  return config + kPtz;
}

bool Has(const std::vector<int>& types, int type) { return std::find(types.begin(), types.end(), type) != types.end(); }

class SercommBase : public ::testing::Test {
 protected:
  // The members are built before this body runs, so m_root already stands when the settings path
  // is asked for. The checks are EXPECT because gtest's ASSERT macros return from the function and
  // do not compile in a constructor; hence also the plain return on a null path.
  SercommBase() {
    char* path = GetIniLocation("SercommSettings.ini", INI_PERM_RW);
    EXPECT_NE(nullptr, path);
    if (path == nullptr) return;
    CIniFile ini(path, INI_MODE_RW);
    free(path);
    EXPECT_TRUE(ini.SetValue("KeyStr", kKeys, "Coding"));
    EXPECT_TRUE(ini.FlushToFile());
  }
  static void Configure(camkittest::CFakeCamera& cam, bool audio, const char* type = "1") {
    // Three sizes are offered, and the configuration chooses among them by number: resolution=2
    // for MPEG-4 is 320*240, resolution=3 for JPEG is 640*480.
    cam.Answer("/util/query.cgi", camkittest::HttpAnswer(200, "OK", "resolutions=160*120,320*240,640*480\r\n"));
    cam.Answer("/adm/admcfg.cfg", camkittest::HttpAnswer(200, "OK", Encode(Configuration(audio, type))));
  }
  static LITE_CONNECT_PARAM Record(long ch, camkittest::CFakeCamera& cam, const char* model, eCompressType format) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, cam.Port(), LITE_MANUFACTORER_SERCOMM, LITE_PROTOCOL_TCP);
    // A camera site listens on a loopback address of its own, so the address is taken from the
    // camera itself and not left as the record's default.
    snprintf(p.HostIP, sizeof(p.HostIP), "%s", cam.Address().c_str());
    p.Brand = LITE_BRAND_LINKSYS;
    p.ID = ch;
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{};
    // The other flags stay zero, so the video format is the one setting marked for saving. It has
    // to be in the file before Create, as it decides between the HTTP and the RTSP stream.
    flags.VideoFormatInIni = TRUE;
    EXPECT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
    return p;
  }

  // Declared first, so it is built before the timings and destroyed after them.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
};

class SercommRegisteredTest : public camkittest::MonitorTestOn<SercommBase> {
 protected:
  // A failed ASSERT here leaves this helper only, not the calling test, which then goes on to its
  // own waits. The record is taken by value, so the monitor is given the address of a copy.
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  camkittest::CFamilyRegistration m_sercomm{kSercommInfoRow, &kSercommFactoryRow, {LITE_BRAND_LINKSYS}};
};

TEST_F(SercommRegisteredTest, MjpegWithInputsAndSupervision) {
  sercommtest::CSercommFakeCamera cam;
  Configure(cam, false);
  // Input n lands in bit n-1: input_1=0 and input_2=1 give the input status 2, and output_1=1
  // gives the output status 1, as awaited below.
  cam.Answer("/io/query_io.cgi", camkittest::HttpAnswer(200, "OK", "input_1=0\r\ninput_2=1\r\noutput_1=1\r\n"));
  // Each stream connection carries a few pictures, then falls silent.
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 5));
  // Without repeat the connection is held open after the third picture, so the client sees silence
  // and not a close. That is the case supervision has to notice.
  ServeMjpeg(cam, std::vector<std::string>(3, jpeg), 20, false);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, cam, "WVC2300", COMPRESS_MJPEG));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  // Exactly three: the connection has no fourth picture to give, and a JPEG depends on no other,
  // so all are recorded as I.
  EXPECT_EQ(std::vector<int>(3, kPACKET_TYPE_I), RecordedTypes(0));
  EXPECT_TRUE(RecordedTypes(0, true).empty());  // the camera's audio is off
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  EXPECT_TRUE(WaitUntil([] { return camkittest::g_recordCalls[0].load() >= 3; }));
  // The poller's turns come on the recorder's clock.
  EXPECT_TRUE(WaitUntil([&] {
    // The clock moves on by 60 at each try, so the poller gets further turns until both values
    // have arrived.
    m_clock.Advance(60);
    return monitor->GetDIStatus(0) == 2 && monitor->GetDOStatus(0) == 1;
  }));
  EXPECT_EQ(0u, cam.CountOf("/pt/ptctrl.cgi"));
  // This baseline of one is what makes a count of two below prove a reconnection.
  ASSERT_EQ(1u, cam.CountOf("/img/video.mjpeg"));

  // The next connection streams on.
  ServeMjpeg(cam, {jpeg}, 20, true);
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return cam.CountOf("/img/video.mjpeg") >= 2; }));
  // The configuration is read anew for the new connection.
  EXPECT_GE(cam.CountOf("/adm/admcfg.cfg"), 2u);
  // The camera is a local of this test while the harness belongs to the fixture, so the channel
  // must go first.
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(SercommRegisteredTest, RtspStreamsFromTheCamerasPort554) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  // The aliases map the paths the driver asks for to the server's own streams, so the driver's
  // requests need no change for the test.
  rtspgst::GstServer server("none", 60, "/mpeg4,/audio", "user", "secret",
                            {"--alias", "img/video.sav=/mpeg4", "--alias", "img/audio.sav=/audio"});
  ASSERT_TRUE(server.WaitReady());
  std::unique_ptr<CRtspCameraSite> site = CRtspCameraSite::Make(server.Port());
  ASSERT_TRUE(site) << "no loopback address with port 554 free";
  camkittest::CFakeCamera& cam = site->Cam();
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 5));
  ServeMjpeg(cam, {jpeg}, 40, true);
  cam.Answer("/io/query_io.cgi", camkittest::HttpAnswer(200, "OK", "input_1=0\r\n"));
  CIPCamMonitor* monitor = m_harness.Monitor();

  // MPEG-4 without audio: video only, from the session.
  Configure(cam, false);
  Create(0, Record(0, cam, "WVC2300", COMPRESS_MPEG4));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 6; }, 20000));
  // Recording goes on meanwhile, so both checks look at one copy.
  const std::vector<int> mpeg4 = RecordedTypes(0);
  EXPECT_TRUE(Has(mpeg4, kPACKET_TYPE_I));
  EXPECT_TRUE(Has(mpeg4, kPACKET_TYPE_P));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  // The MJPEG stream is on offer here too; no request for it shows that the pictures came from
  // RTSP.
  EXPECT_EQ(0u, cam.CountOf("/img/video.mjpeg"));
  ASSERT_FALSE(site->Lines().empty());
  EXPECT_NE(std::string::npos, site->Lines()[0].find("/img/video.sav"));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));

  // MJPEG with the camera's audio on: pictures over HTTP, the sound from
  // the session.
  site->ClearLines();
  Configure(cam, true);
  Create(1, Record(1, cam, "WVC2300", COMPRESS_MJPEG));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(1).size() >= 3 && !RecordedTypes(1, true).empty(); }, 20000));
  EXPECT_EQ(kPACKET_TYPE_I, RecordedTypes(1)[0]);
  EXPECT_EQ(kPACKET_TYPE_AG711_MULAW, RecordedTypes(1, true)[0]);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(1) == qvCamConnected; }, 10000));
  ASSERT_FALSE(site->Lines().empty());
  // The lines were cleared after the first camera, so entry 0 belongs to this session and names
  // the audio path, with the pictures left to HTTP.
  EXPECT_NE(std::string::npos, site->Lines()[0].find("/img/audio.sav"));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));
}

TEST_F(SercommRegisteredTest, MjpegWithG726SoundTypedByTheSessionsRate) {
  // The camera's input type 2 is G.726; its rate comes from the session's
  // description, 16 kbit/s unless it names 32.
  struct Case {
    const char* codec;
    int type;
  } const cases[] = {{"G726-32", kPACKET_TYPE_AG726_32}, {"G726-16", kPACKET_TYPE_AG726_16}};
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 5));
  CIPCamMonitor* monitor = m_harness.Monitor();
  long ch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::string codec = c.codec;
    // The session runs on the server's threads, so the codec name is captured by value.
    std::unique_ptr<CRtspCameraSite> site = CRtspCameraSite::Make(
        [codec](camkittest::CFakeConn& conn, const std::string& head) { G726Session(conn, head, codec); });
    ASSERT_TRUE(site) << "no loopback address with port 554 free";
    camkittest::CFakeCamera& cam = site->Cam();
    ServeMjpeg(cam, {jpeg}, 40, true);
    cam.Answer("/io/query_io.cgi", camkittest::HttpAnswer(200, "OK", "input_1=0\r\n"));
    Configure(cam, true, "2");
    Create(ch, Record(ch, cam, "WVC2300", COMPRESS_MJPEG));
    ASSERT_TRUE(
        WaitUntil([ch] { return RecordedTypes(ch).size() >= 3 && RecordedTypes(ch, true).size() >= 3; }, 20000));
    EXPECT_EQ(kPACKET_TYPE_I, RecordedTypes(ch)[0]);
    const std::vector<int> sound = RecordedTypes(ch, true);
    // The sound keeps coming and the list may be longer, so its first three entries are compared;
    // the wait above guarantees that they exist.
    EXPECT_EQ(std::vector<int>(3, c.type), std::vector<int>(sound.begin(), sound.begin() + 3));
    EXPECT_TRUE(camkittest::BecomesConnected(monitor, ch));
    EXPECT_GT(camkittest::g_recordCalls[ch].load(), 0);
    ASSERT_FALSE(site->Lines().empty());
    EXPECT_NE(std::string::npos, site->Lines()[0].find("/img/audio.sav"));
    ASSERT_TRUE(monitor->DestroyIPCam(ch, TRUE));
    // A new channel for the next codec keeps its records apart from those of the last one.
    ++ch;
  }
}

}  // namespace
}  // namespace sercommtest
