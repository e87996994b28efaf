// The driver's connect-time camera questions against the Vivotek fake
// camera's store: picture settings per series, the audio codec with its
// camera-side switches, stream size, the video server's one-request read,
// RS-485 id, field-to-frame mode, joystick capability and buffer estimates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "IPCamNAS/Vivotek/VivoProbe.h"
#include "base/QvAssert.h"
#include "formats/ZyloHeader.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

class VivoStreamParamsTest : public ::testing::Test {
 protected:
  size_t AssertLines() {
    const std::string log = vigiltest::ReadFile(QvAssertLogPath());
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  static void SetList(VIVO_PARAM& p, std::initializer_list<const char*> sizes) {
    p.m_iResolutionCount = 0;
    for (const char* s : sizes) strcpy(p.m_Resolution7000V2[p.m_iResolutionCount++], s);
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoStreamParamsTest, PictureSettingsResolutionTables) {
  struct Case {
    const char* model;
    const char* key;
    const char* value;
    int resolution;
  } cases[] = {
      {"VS2101", "<default size>", "0", 5},
      {"VS2101", "<default size>", "2", 1},
      {"VS2101", "<default size>", "7", 3},
      {"VS2403", "Video_size_0", "3", 5},
      {"VS2403", "Video_size_0", "0", 3},
      {"TC5330", "Video_resolution", "352x240", 1},
      {"TC5330", "Video_resolution", "640x480", 4},
      {"IP7161", "videoin_c0_s0_resolution", "640x480", 2},
      {"IP7161", "videoin_c0_s0_resolution", "704x576", 1},
  };
  for (const Case& c : cases) {
    CVivoProbe cam;
    cam.Aim(c.model, m_cam.Port());
    strcpy(cam.Param().m_CodecType, "mpeg4");
    SetList(cam.Param(), {"1280x1024", "640x480", "320x240"});
    m_cam.Set(c.key, c.value);
    m_cam.Set("videoin_c0_s0_mpeg4_quant", "3");
    m_cam.Set("Video_quality_0", "4");
    int b = -1, co = -1, s = -1, h = -1, r = -1, q = -1, f = -1;
    cam.GetVideoParam(b, co, s, h, r, q, f);
    EXPECT_EQ(r, c.resolution) << c.model << " " << c.value;
    const std::string model = c.model;
    if (model == "IP7161" || model == "VS2403") {
      EXPECT_EQ(q, model == "IP7161" ? 3 : 4) << c.model;
    }
    EXPECT_EQ(b, -1) << "a name the camera leaves out keeps its value";
    m_cam.Erase(c.key);
  }
  // Not connecting: nothing asked, outputs kept.
  CVivoProbe idle;
  idle.Aim("VS2101", m_cam.Port(), qvCamDisconnect);
  m_cam.ClearLog();
  int r = 42, x = 0;
  idle.GetVideoParam(x, x, x, x, r, x, x);
  EXPECT_EQ(r, 42);
  EXPECT_EQ(m_cam.Log().size(), 0u);
}

TEST_F(VivoStreamParamsTest, AudioCodecAndItsCameraSwitches) {
  CVivoProbe cam;
  // 7000: AAC4 is switched to AMR by one POST; GAMR gets none.
  cam.Aim("TC5330", m_cam.Port());
  m_cam.Set("Audio_type", "AAC4");
  IPCamAudioCodec codec = qvACodecNone;
  cam.GetAudioInfo(codec);
  EXPECT_EQ(codec, qvACodecGAMR);
  EXPECT_EQ(m_cam.Get("Audio_type"), "GAMR");
  m_cam.ClearLog();
  cam.GetAudioInfo(codec);
  EXPECT_EQ(codec, qvACodecGAMR);
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/setparam.cgi"), 0u);
  // 6000: transfer modes 2 and 4 carry no audio; 8000 bit/s is raised once
  // and read again, without a second codec decision.
  cam.Aim("IP6124", m_cam.Port());
  m_cam.Set("audio_transfermode", "2");
  m_cam.Set("audio_bitrate", "8000");
  codec = qvACodecG7221;
  m_cam.ClearLog();
  cam.GetAudioInfo(codec);
  EXPECT_EQ(codec, qvACodecNone);
  EXPECT_EQ(m_cam.Get("audio_bitrate"), "24000");
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/getparam.cgi"), 2u);
  EXPECT_EQ(cam.Audio().audio_6000.m_bitrate, 24000);
  m_cam.Set("audio_transfermode", "0");
  codec = qvACodecG7221;
  cam.GetAudioInfo(codec);
  EXPECT_EQ(codec, qvACodecG7221);
  // 3000: G.722.1 over TCP and UDP, nothing over HTTP.
  cam.Aim("VS3102", m_cam.Port());
  for (auto p : {std::make_pair(LITE_PROTOCOL_TCP, qvACodecG7221), std::make_pair(LITE_PROTOCOL_UDP, qvACodecG7221),
                 std::make_pair(LITE_PROTOCOL_HTTP, qvACodecNone)}) {
    cam.SetProtocol(p.first);
    codec = qvACodecAAC;
    cam.GetAudioInfo(codec);
    EXPECT_EQ(codec, p.second);
  }
  // Newer series: aac4 switched to gamr; g711; a model without audio asks nothing.
  cam.Aim("IP8161", m_cam.Port());
  m_cam.Set("audioin_c0_s0_codectype", "aac4");
  cam.GetAudioInfo(codec);
  EXPECT_EQ(codec, qvACodecGAMR);
  EXPECT_EQ(m_cam.Get("audioin_c0_s0_codectype"), "gamr");
  m_cam.Set("audioin_c0_s0_codectype", "g711");
  m_cam.Set("audioin_c0_s0_g711_mode", "pcmu");
  cam.GetAudioInfo(codec);
  EXPECT_EQ(codec, qvACodecG711);
  EXPECT_STREQ(cam.Audio().audio_7000_v2.m_AudioInG711Mode_s0, "pcmu");
  cam.Aim("IP8332", m_cam.Port());
  m_cam.ClearLog();
  codec = qvACodecAAC;
  cam.GetAudioInfo(codec);
  EXPECT_EQ(codec, qvACodecNone);
  EXPECT_EQ(m_cam.Log().size(), 0u);
}

TEST_F(VivoStreamParamsTest, StreamSizeOnlyWhileConnected) {
  CVivoProbe cam;
  cam.Aim("IP7161", m_cam.Port(), qvCamConnecting);
  m_cam.Set("videoin_c0_s0_resolution", "1600x1200");
  int w = -1, h = -1;
  cam.Get7000V2Resolution(w, h);
  EXPECT_EQ(w * 10000 + h, 0);
  EXPECT_EQ(m_cam.Log().size(), 0u);
  cam.Aim("IP7161", m_cam.Port(), qvCamConnected);
  cam.Get7000V2Resolution(w, h);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1200);
  m_cam.Set("videoin_c0_s0_resolution", "1920x1080");
  const size_t before = AssertLines();
  cam.Get7000V2Resolution(w, h);
  EXPECT_EQ(w + h, 0);
  EXPECT_EQ(AssertLines(), before + 1);
}

TEST_F(VivoStreamParamsTest, VideoServerReadsEverythingInOneRequest) {
  CVivoProbe cam;
  cam.Aim("VS8801", m_cam.Port(), qvCamConnecting, 3);
  SetList(cam.Param(), {"a", "b", "c", "d", "e"});
  m_cam.Set("videoin_c2_s0_codectype", "h264");
  m_cam.Set("capability_videoin_resolution", "176x144, 352x240,704x480");
  m_cam.Set("network_rtsp_s2_accessname", "live3.sdp");
  m_cam.Set("network_http_s2_accessname", "video3.mjpg");
  m_cam.Set("camctrl_c2_cameraid", "7");
  m_cam.Set("videoin_c2_s0_resolution", "704x480");
  m_cam.Set("capability_joystick", "1");
  cam.GetVIVO8000VSParam();
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/getparam.cgi"), 1u);
  const VIVO_PARAM& p = cam.Param();
  EXPECT_STREQ(p.m_CodecType, "h264");
  ASSERT_EQ(p.m_iResolutionCount, 3);
  EXPECT_STREQ(p.m_Resolution7000V2[0], "176x144");
  EXPECT_STREQ(p.m_Resolution7000V2[1], "352x240");
  EXPECT_STREQ(p.m_Resolution7000V2[2], "704x480");
  EXPECT_STREQ(p.m_rtspAccessName_s0, "live3.sdp");
  EXPECT_STREQ(p.m_mjpgAccessName_s0, "video3.mjpg");
  EXPECT_EQ(p.m_camid, 7);
  EXPECT_TRUE(cam.Joystick());
  EXPECT_FALSE(cam.Interlaced());
  // Without the access names both are emptied.
  m_cam.Erase("network_http_s2_accessname");
  cam.GetVIVO8000VSParam();
  EXPECT_STREQ(cam.Param().m_rtspAccessName_s0, "");
}

TEST_F(VivoStreamParamsTest, CameraIdFieldModeJoystickAndBuffers) {
  CVivoProbe cam;
  cam.Aim("IZ7151", m_cam.Port());
  cam.GetRS485CamID(&cam.Param());
  EXPECT_EQ(cam.Param().m_camid, 1);
  cam.Aim("FD7131", m_cam.Port());
  cam.GetRS485CamID(&cam.Param());
  EXPECT_EQ(cam.Param().m_camid, -1);
  m_cam.Set("camctrl_c0_cameraid", "12");
  cam.GetRS485CamID(&cam.Param());
  EXPECT_EQ(cam.Param().m_camid, 12);

  struct Field {
    const char* s0;
    const char* s1;
    size_t sets;
  } fields[] = {{"1", "1", 0}, {"0", "1", 1}, {"0", nullptr, 0}};
  for (const Field& f : fields) {
    m_cam.Set("videoin_c0_s0_field2frame", f.s0);
    if (f.s1 != nullptr) {
      m_cam.Set("videoin_c0_s1_field2frame", f.s1);
    } else {
      m_cam.Erase("videoin_c0_s1_field2frame");
    }
    m_cam.ClearLog();
    cam.SetField2Frame();
    EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/setparam.cgi"), f.sets) << f.s0;
  }
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/setparam.cgi").size(), 0u);

  struct Joy {
    const char* model;
    int speed;
  } joys[] = {{"SD81X1", 15}, {"SD7151", 7}, {"IP8332", 5}};
  m_cam.Set("capability_joystick", "1");
  for (const Joy& j : joys) {
    CVivoProbe c;
    c.Aim(j.model, m_cam.Port());
    EXPECT_TRUE(c.CheckIf7000V2ModelSupportJoystick()) << j.model;
    EXPECT_EQ(c.JoystickMaxSpeed(), j.speed) << j.model;
  }
  m_cam.Erase("capability_joystick");
  EXPECT_FALSE(cam.CheckIf7000V2ModelSupportJoystick());

  CVivoProbe sized;
  sized.Aim("VS2101", m_cam.Port());
  EXPECT_EQ(sized.EstimateVideoBufferSize(), 103680u);
  sized.Aim("IP7138", m_cam.Port());
  EXPECT_EQ(sized.EstimateVideoBufferSize(), 327680u);
  CVivoProbe none;
  EXPECT_EQ(none.EstimateVideoBufferSize(), 327680u);
}

}  // namespace
