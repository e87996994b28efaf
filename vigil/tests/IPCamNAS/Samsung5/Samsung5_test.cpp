// The Samsung5 family: model detection and stream profiles over the
// camera's Digest-protected pages, the HTTP input and motion monitors, the
// driver's device port, outputs and sub-streams, and the camera through the
// camera monitor with the test registration, streaming over SVNP.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Samsung5/SVNPFake.h"
#include "IPCamNAS/Samsung5/Samsung5Fake.h"
#include "IPCamNAS/Samsung5/Samsung5IPCam.h"
#include "IPCamNAS/Samsung5/Samsung5IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace samsung5test {
namespace {

using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kSamsung5FactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_SAMSUNG5, CSamsung5IPCam);

class Samsung5Base : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/etc/nvr/Samsung5Settings.ini"), SvnpTestKeysIni()));
  }
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SAMSUNG5, LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_SAMSUNG;
    return p;
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSamsung5FakeCamera m_cam;
  CFakeSvnpDevice m_device;
};

TEST_F(Samsung5Base, DetectionNamesTheRowWithinTheReportedNameAndKeepsUnlistedNames) {
  struct Case {
    const char* reported;
    const char* detected;
  };
  for (const Case& c : {Case{"SNP-5200", "SNP-5200/H"}, Case{"SNB-5000XQ", "SNB-5000"}, Case{"XNZ-9", "before"}}) {
    m_cam.Page("capability", std::string("ModelName:") + c.reported + "\r\nVideo.Format:NTSC\r\n");
    LITE_CONNECT_PARAM p = Record("before");
    p.Brand = LITE_BRAND_NONE;
    BOOL socketFailed = TRUE;
    EXPECT_TRUE(Samsung5AutoDetectModule(&p, socketFailed)) << c.reported;
    EXPECT_STREQ(p.ModelName, c.detected);
    EXPECT_EQ(p.Brand, LITE_BRAND_SAMSUNG);
    EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_SAMSUNG5);
    EXPECT_EQ(p.Protocol, LITE_PROTOCOL_TCP);
  }
  m_cam.Page("capability", "Video.Format:PAL\r\n");
  LITE_CONNECT_PARAM p = Record("before");
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(Samsung5AutoDetectModule(&p, socketFailed));
  EXPECT_FALSE(socketFailed);
  EXPECT_STREQ(p.ModelName, "before");
  m_cam.Stop();
  EXPECT_FALSE(Samsung5AutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

TEST(Samsung5Models, LookupsAndModelLists) {
  EXPECT_EQ(Samsung5CheckManufacturer(LITE_BRAND_SAMSUNG, "SNP-5200/H"), LITE_MANUFACTORER_SAMSUNG5);
  EXPECT_EQ(Samsung5CheckManufacturer(LITE_BRAND_SAMSUNG, "SNP-5200"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(Samsung5SupportedProtocols("SNP-5200"), 1);
  EXPECT_EQ(Samsung5GetDefaultProtocol("SNB"), LITE_PROTOCOL_TCP);
  EXPECT_EQ(Samsung5SupportedProtocols(""), -1);
  EXPECT_EQ(CSamsung5IPCam::GetModelIndex("SPE-100"), 9);
  EXPECT_EQ(CSamsung5IPCam::GetModelIndex("SPE-10"), -1);
  struct Case {
    const char* model;
    int notBySvnp, iv, ptz, di;
  };
  for (const Case& c : {Case{"SNB-1000", 1, 0, 0, 1}, Case{"SNP-5200/H", 0, 1, 2, 0}, Case{"SNP-3430H", 1, 0, 2, 1},
                        Case{"SNP", 0, 0, -1, -1}, Case{"", -1, -1, -1, -1}}) {
    EXPECT_EQ(CSamsung5IPCam::Samsung5NotSupportMDBySVNP(c.model), c.notBySvnp) << c.model;
    EXPECT_EQ(CSamsung5IPCam::Samsung5SupportIV(c.model), c.iv) << c.model;
    EXPECT_EQ(CSamsung5IPCam::Samsung5GetPTZType(c.model), c.ptz) << c.model;
    EXPECT_EQ(CSamsung5IPCam::Samsung5GetDIType(c.model), c.di) << c.model;
  }
}

TEST(Samsung5Options, ColonValuesKeepTheirBlankAndEndAtTheLineOrText) {
  char value[8] = "old";
  EXPECT_TRUE(Samsung5GetOptionsAsString("a:1\r\nkey : v w\r\n", "key", value, sizeof(value)));
  EXPECT_STREQ(value, " v w");
  EXPECT_TRUE(Samsung5GetOptionsAsString("key:0123456789", "key", value, sizeof(value)));
  EXPECT_STREQ(value, "0123456");
  strcpy(value, "old");
  EXPECT_FALSE(Samsung5GetOptionsAsString("key=1", "key", value, sizeof(value)));
  EXPECT_STREQ(value, "old");
}

class Samsung5SettingsTest : public Samsung5Base {
 protected:
  bool Read(const char* model, eCompressType saved, CAMERA_VIDEO_PARAM* video) {
    LITE_CONNECT_PARAM p = Record(model);
    if (saved != COMPRESS_NONE) {
      CAMERA_VIDEO_PARAM s;
      s.VideoFormatValue = saved;
      CAMERA_PARAM_INI flags{};
      flags.VideoFormatInIni = TRUE;
      IPCamSaveVideoParamInIni(&p, &s, &flags);
    }
    return Samsung5GetVideoParam(&p, video) != FALSE;
  }
};

TEST_F(Samsung5SettingsTest, ListsByModelFormatAndBitRateMode) {
  m_cam.Page("capability", "ModelName:SND-5080\r\nVideo.Format:PAL\r\n");
  m_cam.Page("video",
             "m4_resolution:5\r\nm4_frate:25\r\nm4_bit_control:0\r\nm4_bitrate:8192\r\n"
             "mp_resolution:2\r\nmp_frate:5\r\nmp_compression:10\r\nh4_resolution:2\r\nh4_frate:30\r\n"
             "h4_bit_control:2\r\nh4_bitrate:4096\r\naudio_input_gain:3\r\n");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(Read("SND-5080", COMPRESS_NONE, &v));  // nothing saved: MPEG-4
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_MPEG4);
  EXPECT_EQ(std::string(v.QualityValueList.c_str()), "1024;2048;4096;8192;10240");
  EXPECT_EQ(std::string(v.QualityValue.c_str()), "8192");
  ASSERT_TRUE(v.bFramerateExt);
  ASSERT_EQ(v.FramerateValueListExt.size(), 2u);
  EXPECT_EQ(std::string(v.FramerateValueListExt[1].first.c_str()), "0");
  EXPECT_EQ(std::string(v.FramerateValueListExt[1].second.c_str()),
            "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25");
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_EQ(v.VideoFormatList, 7u);

  CAMERA_VIDEO_PARAM mjpeg;
  ASSERT_TRUE(Read("SND-5080", COMPRESS_MJPEG, &mjpeg));
  EXPECT_EQ(std::string(mjpeg.FramerateValueList.c_str()), "1;2;3;4;5");
  EXPECT_EQ(std::string(mjpeg.QualityNameList.c_str()).substr(0, 4), "Best");

  // A bit control of 2 reads the bit rate but offers the compression levels.
  CAMERA_VIDEO_PARAM h264;
  ASSERT_TRUE(Read("SNP-5200/H", COMPRESS_H264, &h264));
  EXPECT_EQ(std::string(h264.QualityValue.c_str()), "4096");
  EXPECT_EQ(std::string(h264.QualityNameList.c_str()).substr(0, 4), "Best");

  m_cam.Page("video", "h4_resolution:2\r\nh4_frate:30\r\nh4_bit_control:0\r\nh4_bitrate:8190\r\n");
  CAMERA_VIDEO_PARAM mega;
  ASSERT_TRUE(Read("SNP-5200/H", COMPRESS_H264, &mega));
  EXPECT_EQ(std::string(mega.QualityValueList.c_str()), "1024;2048;4096;8190;10240");
  EXPECT_FALSE(mega.bHasAudio);

  CAMERA_VIDEO_PARAM pal;
  m_cam.Page("video", "h4_resolution:0\r\nh4_frate:25\r\nh4_bit_control:1\r\nh4_compression:3\r\n");
  ASSERT_TRUE(Read("SPE-100", COMPRESS_H264, &pal));
  EXPECT_EQ(std::string(pal.ResolutionNameList.c_str()), "704x576;640x480;352x288;320x240");
  CAMERA_VIDEO_PARAM ntsc;
  ASSERT_TRUE(Read("SNP-3430H", COMPRESS_H264, &ntsc));
  EXPECT_EQ(std::string(ntsc.ResolutionNameList.c_str()), "704x480;640x480;352x240;320x240");
}

TEST_F(Samsung5SettingsTest, MissingKeyFailsWithoutLists) {
  m_cam.Page("capability", "ModelName:SND-5080\r\n");
  m_cam.Page("video", "m4_resolution:1\r\nm4_bit_control:1\r\nm4_compression:5\r\n");
  CAMERA_VIDEO_PARAM v;
  EXPECT_FALSE(Read("SND-5080", COMPRESS_MPEG4, &v));
  EXPECT_TRUE(v.ResolutionNameList.empty());
}

TEST_F(Samsung5SettingsTest, WritingSendsTheProfileOfTheBitControlAndSavesTheFormat) {
  m_cam.Page("video", "m4_bit_control:0\r\n");
  LITE_CONNECT_PARAM p = Record("SNB-1000");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MPEG4;
  v.ResolutionValue = "1";
  v.FramerateValue = "15";
  v.QualityValue = "512";
  v.bQualityChanged = TRUE;
  m_cam.Answer("/cgi-bin/basic.cgi", [](const camkittest::FakeRequest& r) {
    if (r.query.find("action=apply") != std::string::npos) return camkittest::HttpAnswer(200, "OK", "OK\r\n");
    return camkittest::HttpAnswer(200, "OK", "m4_bit_control:0\r\n");
  });
  EXPECT_TRUE(Samsung5SetVideoParam(&p, &v));
  bool applied = false;
  for (const auto& r : m_cam.LogOf("/cgi-bin/basic.cgi")) {
    if (r.query.find("apply") == std::string::npos || r.Header("Authorization").rfind("Digest ", 0) != 0) continue;
    applied = true;
    EXPECT_EQ(r.query, "msubmenu=video&action=apply&profile_no=3&m4_resolution=1&m4_frate=15&mpeg4_bitrate=512");
  }
  EXPECT_TRUE(applied);
  // No change: nothing sent, the format still saved.
  m_cam.ClearLog();
  CAMERA_VIDEO_PARAM same;
  same.VideoFormatValue = COMPRESS_H264;
  EXPECT_TRUE(Samsung5SetVideoParam(&p, &same));
  EXPECT_TRUE(m_cam.Log().empty());
  CAMERA_VIDEO_PARAM back;
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &back, &flags));
  EXPECT_EQ(back.VideoFormatValue, COMPRESS_H264);
}

TEST_F(Samsung5Base, InputMonitorReportsPartsThatNameEveryInput) {
  m_cam.Reports("input",
                {"IO01:H\r\nIO02:L\r\n--SamsungTechwin\r\n", "IO01:L\r\n--SamsungTechwin\r\n",
                 "IO01:L\r\nIO02:H\r\n--SamsungTechwin\r\n"},
                30);
  camkittest::CCallbackRecorder seen;
  CSamsung5IOHandler io;
  io.RegisterIOStatusCallBack(camkittest::CCallbackRecorder::IO, &seen);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetUsernamePassword("admin", "secret");
  io.SetDOStatus(2);
  EXPECT_FALSE(io.Create(0, 1, 0));
  ASSERT_TRUE(io.Create(2, 1, 0));
  EXPECT_FALSE(io.Create(2, 1, 0));
  ASSERT_TRUE(WaitUntil([&] { return seen.Has("dio:2/2"); }, 10000));
  io.Release();
  const std::vector<std::string> events = seen.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "dio:1/2");
  EXPECT_EQ(events[1], "dio:2/2");  // the part naming one input gave nothing
  // The same part read with inputs named from 0 lacks IO00: nothing.
  DWORD bits = 0;
  EXPECT_FALSE(CSamsung5IOHandler::ParseInputs("IO01:H IO02:L", 2, 1, &bits));
  EXPECT_TRUE(CSamsung5IOHandler::ParseInputs("IO00:L IO01:H", 2, 1, &bits));
  EXPECT_EQ(bits, 2u);
}

TEST_F(Samsung5Base, MotionMonitorReportsEachChangeOnceAndSceneChangeHoldsMotion) {
  m_cam.Reports("motion", {"motion:H\r\n", "motion:H\r\n", "motion:L\r\n"}, 30);
  camkittest::CCallbackRecorder seen;
  camkittest::CCallbackRecorder::s_current = &seen;
  CSamsung5MDReceiver md;
  ASSERT_TRUE(md.Connect(FALSE, TRUE, "127.0.0.1", m_cam.Port(), "admin", "secret", 1,
                         camkittest::CCallbackRecorder::Motion, 0));
  EXPECT_FALSE(md.Connect(FALSE, TRUE, "127.0.0.1", m_cam.Port(), "admin", "secret", 1,
                          camkittest::CCallbackRecorder::Motion, 0));
  ASSERT_TRUE(WaitUntil([&] { return seen.Has("motion:0"); }, 10000));
  md.Disconnect();
  EXPECT_EQ(seen.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));

  struct Case {
    const char* block;
    int analysis;
  };
  for (const Case& c : {Case{"IV[SceneChange]:H", 1}, Case{"IV[Passing]:L IV[Entering/Exiting]:L", -1},
                        Case{"IV[Passing]:L IV[Entering/Exiting]:L IV[Appearing/Disappearing]:L IV[SceneChange]:L", 0}})
    EXPECT_EQ(CSamsung5MDReceiver::AnalysisOf(c.block), c.analysis) << c.block;

  seen.Clear();
  m_cam.Reports("analysis", {"IV[SceneChange]:H\r\n"}, 30);
  m_cam.Reports("motion", {"motion:L\r\n"}, 30);
  CSamsung5MDReceiver both;
  ASSERT_TRUE(both.Connect(TRUE, TRUE, "127.0.0.1", m_cam.Port(), "admin", "secret", 1,
                           camkittest::CCallbackRecorder::Motion, 0));
  ASSERT_TRUE(WaitUntil([&] { return seen.Has("motion:1"); }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  both.Disconnect();
  EXPECT_EQ(seen.Events(), (std::vector<std::string>{"motion:1"}));
  camkittest::CCallbackRecorder::s_current = nullptr;
}

TEST_F(Samsung5Base, DriverDevicePortOutputsAndSubStreamReceivers) {
  m_cam.Page("ip", "ipaddress:127.0.0.1\r\n");  // no device port: 4520
  LITE_CONNECT_PARAM p = Record("SNB-5000");
  CSamsung5IPCam cam;
  ASSERT_TRUE(cam.OnConnect(&p));
  EXPECT_EQ(cam.DevicePort(), 4520);
  EXPECT_TRUE(cam.OnDisconnect());

  m_cam.Page("ip", "ipaddress:127.0.0.1\r\ndeviceport:" + std::to_string(m_device.Port()) + "\r\n");
  CSamsung5IPCam driver;
  ASSERT_TRUE(driver.OnConnect(&p));
  EXPECT_EQ(driver.DevicePort(), m_device.Port());
  m_cam.ClearLog();
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(2, true);  // one output only
  ASSERT_TRUE(WaitUntil([&] { return m_cam.CountOf("/cgi-bin/control.cgi") >= 1; }));
  size_t outputs = 0;
  for (const auto& r : m_cam.LogOf("/cgi-bin/control.cgi"))
    if (r.query == "msubmenu=output&action=1:H" && r.Header("Authorization").rfind("Digest ", 0) == 0) ++outputs;
  EXPECT_EQ(outputs, 1u);
  driver.PanRight();
  driver.ZoomTele();
  driver.GoToPreset(0);
  std::vector<std::string> ptz;
  for (const auto& r : m_cam.LogOf("/cgi-bin/ptz.cgi"))
    if (r.Header("Authorization").rfind("Digest ", 0) == 0) ptz.push_back(r.query);
  EXPECT_EQ(ptz, (std::vector<std::string>{"mode=ptz&move=right&speed=5", "zoom=in", "movepresetno=1"}));

  // The main receiver asks on a thread of its own: its request is awaited
  // before the sub-stream starts, which would otherwise race it.
  ASSERT_TRUE(m_device.WaitMediaRequests(1, 10000));
  EXPECT_EQ(m_device.MediaRequests()[0].substr(2, 10), std::string("OBJ-MPEG4\0", 10));

  // One start serves both sub-streams; ending one ends the pictures of both.
  EXPECT_TRUE(driver.OnDualStreamingConnectBase(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(driver.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
  EXPECT_TRUE(driver.HasSubStreamReceiver());
  ASSERT_TRUE(m_device.WaitMediaRequests(2, 10000));
  EXPECT_EQ(m_device.MediaRequests()[1].substr(2, 10), std::string("OBJ-MJPEG\0", 10));
  EXPECT_TRUE(driver.OnDualStreamingDisconnectBase(kDUAL_STREAM_QCIF));
  EXPECT_FALSE(driver.HasSubStreamReceiver());
  EXPECT_EQ(driver.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnecting);
  EXPECT_TRUE(driver.OnDualStreamingDisconnectBase(kDUAL_STREAM_CIF));
  EXPECT_TRUE(driver.OnDisconnect());
}

// Through the camera monitor with the test registration.
class Samsung5MonitorTest : public camkittest::MonitorTestOn<Samsung5Base> {
 protected:
  camkittest::CFamilyRegistration m_samsung5{kSamsung5InfoRow, &kSamsung5FactoryRow, {LITE_BRAND_SAMSUNG}};
};

TEST_F(Samsung5MonitorTest, StreamsOverSvnpWithMotionSubStreamsAndSupervision) {
  m_cam.Page("ip", "deviceport:" + std::to_string(m_device.Port()) + "\r\n");
  const std::string i = std::string("\x00\x00\x01\xB0\x01", 5) + std::string(3000, '\x10');
  const std::string pf = std::string("\x00\x00\x01\xB6\x41", 5) + std::string(900, '\x20');
  std::vector<std::string> media = SvnpVideoPackets(i, 1400);
  for (const std::string& s : SvnpVideoPackets(pf, 1400)) media.push_back(s);
  // Each connection carries a few frames, then falls silent.
  m_device.SetMedia(media, 5, false);
  m_cam.Reports("input", {"IO01:H IO02:L IO03:L IO04:L\r\n--SamsungTechwin\r\n"}, 30);
  LITE_CONNECT_PARAM p = Record("SNP-5200/H");
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 15000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_EQ(RecordedTypes(0).at(1), kPACKET_TYPE_P);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // Motion from the device's events (the keep-alive replies come meanwhile).
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_device.SendOnDevice(SvnpEvent(16));
        return monitor->GetMotionValue(0) != FALSE;
      },
      10000));
  // The inputs from the camera's input monitor; motion never from the web
  // side for this model.
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }, 10000));
  EXPECT_EQ(m_cam.MonitorConnections("motion"), 0);
  EXPECT_EQ(m_cam.MonitorConnections("analysis"), 0);

  m_device.SetMedia(media, 5, true);
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return m_device.Logins().size() >= 2; }));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  bool fed = false;
  for (int n = 0; n < 60 && !fed; ++n) {
    m_clock.Advance(1001);
    fed = WaitUntil(
        [] {
          return camkittest::LivePackets(kLiveSourceCIF, 0) > 0 && camkittest::LivePackets(kLiveSourceQCIF, 0) > 0;
        },
        250);
  }
  EXPECT_TRUE(fed);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(Samsung5MonitorTest, MotionOfModelsWithoutStreamMotionComesFromTheHttpMonitor) {
  m_cam.Page("ip", "deviceport:" + std::to_string(m_device.Port()) + "\r\n");
  const std::string i = std::string("\x00\x00\x01\xB0\x01", 5) + std::string(3000, '\x10');
  m_device.SetMedia(SvnpVideoPackets(i, 1400), 5, true);
  // A long quiet stretch on the motion page, then motion.
  std::vector<std::string> blocks(100, "motion:L\r\n");
  blocks.push_back("motion:H\r\n");
  m_cam.Reports("motion", blocks, 50);
  LITE_CONNECT_PARAM p = Record("SNB-1000");
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  ASSERT_TRUE(WaitUntil([&] { return m_cam.MonitorConnections("motion") == 1; }, 10000));
  // The stream's motion events are not this model's motion.
  for (int n = 0; n < 5; ++n) {
    m_device.SendOnDevice(SvnpEvent(16));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  EXPECT_FALSE(monitor->GetMotionValue(0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }, 15000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace samsung5test
