// The ACTi information module: registry answers from the model table, the
// product lines, model detection against the fake device, the answer
// parsers and model-name rules, and the encoder settings read and written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/ACTi/ACTiFake.h"
#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace actitest {
namespace {

LITE_CONNECT_PARAM Record(const char* model, long port, long channel = 1) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_ACTi, LITE_PROTOCOL_TCP);
  p.Brand = LITE_BRAND_ACTi;
  p.Channel = channel;
  return p;
}

TEST(ACTiRegistryTest, AnswersFromTheTable) {
  EXPECT_EQ(16, ACTiGetCamNumInfo("ACD24"));
  EXPECT_EQ(8, ACTiGetCamNumInfo("SED26"));
  EXPECT_EQ(1, ACTiGetCamNumInfo("ACD"));
  EXPECT_EQ(-1, ACTiGetCamNumInfo("XYZ"));
  EXPECT_EQ(-1, ACTiGetCamNumInfo(std::string(31, 'A').c_str()));
  EXPECT_EQ(LITE_MANUFACTORER_ACTi, ACTiCheckManufacturer(LITE_BRAND_ACTi, "ACD2000Q"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, ACTiCheckManufacturer(LITE_BRAND_ACTi, "ACD2000"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, ACTiCheckManufacturer(LITE_BRAND_AXIS, "ACD2000Q"));
  EXPECT_FALSE(ACTiIsSupportMD("SED2420"));
  EXPECT_TRUE(ACTiIsSupportMD("SED24"));
  LITE_CONNECT_PARAM p = Record("TCM5611", 80);
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_CAMERA, ACTiIsSupportDualStreaming(&p));
  for (const char* model : {"TMU9811", "TCM56"}) {
    snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
    EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, ACTiIsSupportDualStreaming(&p)) << model;
  }
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, ACTiIsSupportDualStreaming(nullptr));
  int di = -5, dout = -5;
  EXPECT_TRUE(ACTiGetIOInfo("TCD2500", di, dout));
  EXPECT_EQ(2, di);
  EXPECT_EQ(1, dout);
  EXPECT_EQ(LITE_PROTOCOL_TCP, ACTiGetDefaultProtocol("CAM61"));
  EXPECT_EQ(3, ACTiSupportedProtocols("CAM61"));
  EXPECT_FALSE(ACTiIsProtocolEnabled(LITE_PROTOCOL_HTTP, "CAM6100"));
  EXPECT_EQ(IPCAM_SUPPORTED_PROTOCOL_ERROR, ACTiSupportedProtocols("XYZ"));
  struct Line {
    const char* name;
    int line;
  };
  for (const Line& c : {Line{"AMU9711", PL_Acti_EPL}, Line{"CAM5130", PL_Acti_MPL}, Line{"TMU9911", PL_Acti_TCM},
                        Line{"acm5601", PL_Acti_Unknown}, Line{"XYZ", PL_Acti_Unknown}}) {
    EXPECT_EQ(c.line, ACTiGetModelProductLine(c.name)) << c.name;
  }
  EXPECT_EQ(PL_Acti_Unknown, ACTiGetModelProductLine(nullptr));
  QvString url("old");
  for (long port : {80L, 0L, -1L}) {
    p = Record("ACM5601", port);
    EXPECT_TRUE(ACTiGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ("http://127.0.0.1/", url);
  }
  p = Record("ACM5601", 8080);
  EXPECT_TRUE(ACTiGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("http://127.0.0.1:8080/", url);
  p.Brand = LITE_BRAND_AXIS;
  EXPECT_FALSE(ACTiGetWebInterfaceUrl(&p, url, nullptr));
  SUB_STREAM_PARAM sub;
  EXPECT_TRUE(ACTiGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ("3~6", sub.sFrameRateRangeLow);
  EXPECT_STREQ("1~2", sub.sFrameRateRangeMin);
  EXPECT_STREQ("MJPEG", sub.sFormatMin);
  EXPECT_STREQ("CIF", sub.sResolutionRangeMin);
}

class ACTiDeviceTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CACTiFakeCamera m_cam;
};

TEST_F(ACTiDeviceTest, AutoDetection) {
  struct Case {
    const char* production;  // nullptr: no key
    BOOL result;
    const char* model;
  };
  const Case cases[] = {{"ACM5601-12", TRUE, "ACM5601"},
                        {"SED2320-xx", TRUE, "SED2320Q"},
                        {"acd2000-xx", TRUE, "ACD2000Q"},
                        {"ACM5601", FALSE, "before"},
                        {nullptr, FALSE, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.production ? c.production : "none");
    if (c.production) {
      m_cam.Put("Production ID", c.production);
    } else {
      m_cam.Erase("Production ID");
    }
    LITE_CONNECT_PARAM p = Record("before", m_cam.Port());
    p.Brand = LITE_BRAND_TOLMO;
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    p.Protocol = LITE_PROTOCOL_HTTP;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(c.result, ACTiAutoDetectModule(&p, socketFailed));
    EXPECT_STREQ(c.model, p.ModelName);
    EXPECT_FALSE(socketFailed);
    if (c.result) {
      EXPECT_EQ(LITE_BRAND_ACTi, p.Brand);
      EXPECT_EQ(LITE_MANUFACTORER_ACTi, p.Manufacturer);
      EXPECT_EQ(LITE_PROTOCOL_TCP, p.Protocol);
    }
  }
  const FakeRequest last = m_cam.LogOf("/cgi-bin/system").back();
  EXPECT_EQ("/cgi-bin/system?USER=admin&PWD=secret&SYSTEM_INFO", last.target);
  EXPECT_EQ("Basic " + camkittest::Base64("admin:secret"), last.Header("Authorization"));
  // A device nobody answers for.
  const int closed = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM p = Record("before", closed);
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(ACTiAutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

TEST(ACTiParserTest, ValuesKeysAndChannels) {
  char text[128];
  EXPECT_TRUE(ACTiGetOptionsAsString("VIDEO_RESOLUTION='N640x480'\r\n", "VIDEO_RESOLUTION", text, 128));
  EXPECT_STREQ("N640x480", text);
  EXPECT_FALSE(ACTiGetOptionsAsString("VIDEO_RESOLUTION='N640x480'\r\n", "VIDEO_RESOLUTION", text, 8));
  const char* tv = "VIDEO_TV='NTSC,PAL,NTSC,NTSC'\r\n";
  for (auto c :
       {std::make_pair(1, "NTSC"), std::make_pair(2, "PAL"), std::make_pair(7, "NTSC"), std::make_pair(0, "NTSC")}) {
    EXPECT_TRUE(ACTiGetOptionsAsString_byChannel(tv, "VIDEO_TV", c.first, text));
    EXPECT_STREQ(c.second, text) << c.first;
  }
  int n = -1;
  EXPECT_TRUE(ACTiGetOptionsAsInt_byChannel("VIDEO_FPS_NUM='30,15'", "VIDEO_FPS_NUM", 2, n));
  EXPECT_EQ(15, n);
  EXPECT_TRUE(ACTiGetOptionsAsInt_byChannel("VIDEO_FPS_NUM='30,15'", "VIDEO_FPS_NUM", 0, n));
  EXPECT_EQ(30, n);
  EXPECT_FALSE(ACTiGetOptionsAsInt_byChannel("VIDEO_FPS_NUM='30,x'", "VIDEO_FPS_NUM", 2, n));
  int a = -1, b = -1;
  EXPECT_TRUE(ACTiGetOptionsAsInt2("VIDEO_FPS_RATIO='100,30'", "VIDEO_FPS_RATIO", a, b));
  EXPECT_EQ(100, a);
  EXPECT_EQ(30, b);
  EXPECT_TRUE(ACTiGetOptionsAsInt2("VIDEO_FPS_RATIO='100'", "VIDEO_FPS_RATIO", a, b));
  EXPECT_EQ(100, a);
  EXPECT_EQ(0, b);
  // A key that ends the text, or is missing, gives nothing in every parser.
  const char* ends = "X=1\r\nVIDEO_FPS_NUM";
  EXPECT_FALSE(ACTiGetOptionsAsString(ends, "VIDEO_FPS_NUM", text, 128));
  EXPECT_FALSE(ACTiGetOptionsAsString_byChannel(ends, "VIDEO_FPS_NUM", 1, text));
  EXPECT_FALSE(ACTiGetOptionsAsInt(ends, "VIDEO_FPS_NUM", n));
  EXPECT_FALSE(ACTiGetOptionsAsInt_byChannel(ends, "VIDEO_FPS_NUM", 1, n));
  EXPECT_FALSE(ACTiGetOptionsAsInt2(ends, "VIDEO_FPS_NUM", a, b));
  EXPECT_FALSE(ACTiGetOptionsAsInt("X=1", "Y", n));
  EXPECT_FALSE(ACTiGetOptionsAsInt(nullptr, "Y", n));
  // A longer key sharing the start is found first unless the caller adds '='.
  EXPECT_TRUE(ACTiGetOptionsAsInt("NIGHT_MEDIA1_FPS_NUM=5\r\nMEDIA1_FPS_NUM=30", "MEDIA1_FPS_NUM", n));
  EXPECT_EQ(5, n);
}

TEST(ACTiParserTest, ResolutionTableChoice) {
  const int acm5601 = kACTiModels.Exact("ACM5601");
  const int acm4100 = kACTiModels.Exact("ACM4100");
  EXPECT_EQ(ACTI_NTSC_1280x1024, ACTiGetResolutionOffset(ACTI_VIDEO_STD_NTSC, "ACM5601", acm5601));
  EXPECT_EQ(ACTI_NTSC_VGA_640x480, ACTiGetResolutionOffset(ACTI_VIDEO_STD_NTSC, "ACM4100", acm4100));
  EXPECT_EQ(ACTI_PAL_VGA_640x480, ACTiGetResolutionOffset(ACTI_VIDEO_STD_PAL, "ACM4100", acm4100));
  for (const char* m : {"ACM3001", "ACM5001"}) {
    for (int std : {ACTI_VIDEO_STD_NTSC, ACTI_VIDEO_STD_PAL}) {
      EXPECT_EQ(ACTI_NTSC_640x480, ACTiGetResolutionOffset(std, m, kACTiModels.Exact(m))) << m;
    }
  }
  EXPECT_EQ(ACTI_NTSC_D1_720x480, ACTiGetResolutionOffset(ACTI_VIDEO_STD_NTSC, "ACD2100", 10));
  EXPECT_EQ(ACTI_PAL_D1_720x576, ACTiGetResolutionOffset(ACTI_VIDEO_STD_PAL, "ACD2100", 10));
  EXPECT_EQ(ACTI_NTSC_720x480, ACTiGetResolutionOffset(ACTI_VIDEO_STD_NTSC, "CAM5130", 15));
  EXPECT_EQ(ACTI_PAL_720x576, ACTiGetResolutionOffset(ACTI_VIDEO_STD_PAL, "CAM5130", 15));
  EXPECT_EQ(ACTI_NTSC_720x480, ACTiGetResolutionOffset(ACTI_VIDEO_STD_PAL, "TCM5611", kACTiModels.Exact("TCM5611")));
  EXPECT_EQ(ACTI_NTSC_D1_720x480,
            ACTiGetResolutionOffset(ACTI_VIDEO_STD_NTSC, "ACM5811", kACTiModels.Exact("ACM5811")));
  EXPECT_FALSE(ACTiIsMegapixel("ACM5601", 200));
  EXPECT_TRUE(ACTiIsSupportParmasCAPCamera("ACD2000Q"));
  EXPECT_FALSE(ACTiIsSupportParmasCAPCamera("ACM5601"));
}

// The settings of a classic MPL camera.
void ClassicCamera(CACTiFakeCamera& cam) {
  cam.Put("NO_OF_AUDIO_WAYS", "1");
  cam.Put("V2_AUDIO_ENABLED", "1");
  cam.Put("VIDEO_BITRATE", "1M");
  cam.Put("VIDEO_FPS", "MODE1");
  cam.Put("VIDEO_FPS_NUM", "30");
  cam.Put("VIDEO_MAX_BITRATE", "2M");
  cam.Put("VIDEO_MJPEG_QUALITY", "57");
  cam.Put("VIDEO_RESOLUTION", "N720x480");
  cam.Put("VIDEO_TV", "NTSC");
}

TEST_F(ACTiDeviceTest, ClassicSettings) {
  ClassicCamera(m_cam);
  LITE_CONNECT_PARAM p = Record("CAM5130", m_cam.Port());
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(ACTiGetVideoParam(&p, &v));
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_TRUE(v.bEnableAudio);
  EXPECT_EQ(2u, v.VideoFormatList);
  EXPECT_EQ(COMPRESS_MPEG4, v.VideoFormatValue);
  EXPECT_EQ("N720x480;N352x240;N160x112", v.ResolutionNameList);
  EXPECT_EQ("N720x480", v.ResolutionValue);
  EXPECT_EQ("30", v.FramerateValue);
  // The maximum bit rate stands for the quality.
  EXPECT_EQ("2M", v.QualityValue);
  EXPECT_TRUE(v.bFramerateExt);
  ASSERT_EQ(3u, v.FramerateValueListExt.size());
  EXPECT_EQ("xdefx", v.FramerateValueListExt[0].first);

  // An EPL camera in MJPEG: the MJPEG quality 57 reads 50; PAL lists.
  m_cam.Put("VIDEO_ENCODER", "MJPEG");
  m_cam.Put("VIDEO_TV", "PAL");
  p = Record("ACD2100", m_cam.Port());
  CAMERA_VIDEO_PARAM mjpeg;
  ASSERT_TRUE(ACTiGetVideoParam(&p, &mjpeg));
  EXPECT_EQ(3u, mjpeg.VideoFormatList);
  EXPECT_EQ(COMPRESS_MJPEG, mjpeg.VideoFormatValue);
  EXPECT_EQ("50", mjpeg.QualityValue);
  EXPECT_EQ("P720x576;P640x480;P352x288;P176x144", mjpeg.ResolutionValueList);
}

TEST_F(ACTiDeviceTest, SilentClassicDeviceFailsAfterItsRequests) {
  // Every page answers 404.
  camkittest::FakeFault notFound;
  notFound.statusLine = "HTTP/1.0 404 Not Found";
  for (const char* path : {"/cgi-bin/system", "/cgi-bin/update", "/cgi-bin/encoder", "/cgi-bin/mpeg4"}) {
    m_cam.SetFault(path, notFound);
  }
  LITE_CONNECT_PARAM p = Record("CAM5130", m_cam.Port());
  CAMERA_VIDEO_PARAM v;
  EXPECT_FALSE(ACTiGetVideoParam(&p, &v));
  // Two of the common part, thirteen of the path.
  EXPECT_EQ(15u, m_cam.Log().size());
}

TEST_F(ACTiDeviceTest, TcmSettings) {
  m_cam.Put("VIDEO_ENCODER", "MPEG4");
  m_cam.Put("VIDEO_FPS_RATIO", "44,12");
  m_cam.Put("VIDEO_MPEG4_QUALITY", "HIGH");
  m_cam.Put("VIDEO_RESOLUTION", "N1280x1024");
  m_cam.Put("VIDEO_RESOLUTION_CAP", "N1280x1024,,N640x480");
  LITE_CONNECT_PARAM p = Record("TCM1231", m_cam.Port());
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(ACTiGetVideoParam(&p, &v));
  EXPECT_EQ(7u, v.VideoFormatList);
  EXPECT_EQ("40", v.FramerateValue);
  EXPECT_NE(std::string::npos, v.FramerateNameList.find("40% Approx. 12 FPS;50%"));
  EXPECT_EQ("HIGH;MIDDLE;LOW", v.QualityValueList);
  EXPECT_EQ("HIGH", v.QualityValue);
  EXPECT_EQ("N1280x1024;N640x480", v.ResolutionValueList);

  // TCM7811: frame rates per resolution, three pairs in MPEG-4, two in H.264.
  m_cam.Put("VIDEO_FPS_CAP", "1,5,15,30;x");
  m_cam.Put("VIDEO_FPS_NUM", "15");
  p = Record("TCM7811", m_cam.Port());
  CAMERA_VIDEO_PARAM mpeg4;
  ASSERT_TRUE(ACTiGetVideoParam(&p, &mpeg4));
  EXPECT_EQ("1;5;15;30", mpeg4.FramerateValueList);
  EXPECT_EQ(3u, mpeg4.FramerateValueListExt.size());
  m_cam.Put("VIDEO_ENCODER", "H264");
  CAMERA_VIDEO_PARAM h264;
  ASSERT_TRUE(ACTiGetVideoParam(&p, &h264));
  EXPECT_EQ(2u, h264.FramerateValueListExt.size());
}

TEST_F(ACTiDeviceTest, TcmUpdateIsOneRequest) {
  LITE_CONNECT_PARAM p = Record("TCM1231", m_cam.Port());
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MPEG4;
  v.ResolutionValue = "N1280x1024";
  v.QualityValue = "HIGH";
  v.FramerateValue = "50";
  v.bResolutionChanged = v.bQualityChanged = v.bFormatChanged = TRUE;
  ASSERT_TRUE(ACTiSetVideoParam(&p, &v));
  EXPECT_FALSE(v.bFormatChanged);
  const std::vector<std::string> sent = m_cam.TargetsWith("VIDEO_ENCODER=");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(
      "/cgi-bin/encoder?USER=admin&PWD=secret&CHANNEL=1&VIDEO_ENCODER=MPEG4&VIDEO_RESOLUTION=N1280x1024"
      "&VIDEO_MPEG4_QUALITY=HIGH",
      sent[0]);
  // A bit rate, and a frame rate as a ratio.
  m_cam.ClearLog();
  v.QualityValue = "2M";
  v.bFramerateChanged = TRUE;
  ASSERT_TRUE(ACTiSetVideoParam(&p, &v));
  ASSERT_EQ(1u, m_cam.TargetsWith("VIDEO_ENCODER=").size());
  EXPECT_NE(std::string::npos, m_cam.TargetsWith("VIDEO_ENCODER=")[0].find(
                                   "&VIDEO_BITRATE=2M&VIDEO_MAX_BITRATE=UNLIMITED&VIDEO_FPS_RATIO=50"));

  // TCM7811: the second request carries both rates; its answer counts.
  m_cam.ClearLog();
  p = Record("TCM7811", m_cam.Port());
  CAMERA_VIDEO_PARAM rate;
  rate.VideoFormatValue = COMPRESS_H264;
  rate.FramerateValue = "15";
  rate.bFramerateChanged = TRUE;
  camkittest::FakeFault refused;
  refused.statusLine = "HTTP/1.0 500 Error";
  refused.times = 1;
  m_cam.SetFault("/cgi-bin/encoder", refused);
  EXPECT_TRUE(ACTiSetVideoParam(&p, &rate));
  const std::vector<std::string> both = m_cam.TargetsWith("NIGHT_FPS_NUM=15");
  ASSERT_EQ(1u, both.size());
  EXPECT_EQ("/cgi-bin/encoder?USER=admin&PWD=secret&CHANNEL=1&VIDEO_FPS_NUM=15&NIGHT_FPS_NUM=15", both[0]);
  // Night profiles with a state that cannot be read: no quality parameter.
  m_cam.ClearLog();
  for (const char* key : {"NIGHT_MEDIA1_BITRATE", "NIGHT_MEDIA1_MAX_BITRATE", "NIGHT_MEDIA1_FPS_NUM"})
    m_cam.Put(key, "1");
  m_cam.Put("MEDIA_DAYNIGHT_MODE", "AUTO");
  CAMERA_VIDEO_PARAM night;
  night.VideoFormatValue = COMPRESS_MPEG4;
  night.QualityValue = "HIGH";
  night.bQualityChanged = TRUE;
  p = Record("TCM1231", m_cam.Port());
  m_cam.Answer("/cgi-bin/cmd/encoder", [](const FakeRequest& r) {
    return r.query.find("DAY_NIGHT_STATE") != std::string::npos ? camkittest::HttpAnswer(404, "Not Found", "")
                                                                : camkittest::HttpAnswer(200, "OK", "");
  });
  EXPECT_TRUE(ACTiSetVideoParam(&p, &night));
  const std::vector<std::string> plain = m_cam.TargetsWith("VIDEO_ENCODER=");
  ASSERT_EQ(1u, plain.size());
  EXPECT_EQ("/cgi-bin/cmd/encoder?MEDIA=1&VIDEO_ENCODER=MPEG4", plain[0]);
}

TEST_F(ACTiDeviceTest, OtherLinesUpdate) {
  // An EPL camera in MJPEG whose only change is the quality: no MJPEG order.
  m_cam.Put("VIDEO_ENCODER", "MJPEG");
  LITE_CONNECT_PARAM p = Record("ACM4100", m_cam.Port());
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.QualityValue = "50";
  v.bQualityChanged = TRUE;
  EXPECT_TRUE(ACTiSetVideoParam(&p, &v));
  EXPECT_TRUE(m_cam.TargetsWith("VIDEO_MJPEG_QUALITY=").empty());
  // An MPL camera asked for MJPEG reads back as MPEG-4 and gets those orders.
  m_cam.ClearLog();
  p = Record("CAM5130", m_cam.Port());
  CAMERA_VIDEO_PARAM mpl;
  mpl.VideoFormatValue = COMPRESS_MJPEG;
  mpl.QualityValue = "1M";
  mpl.bFormatChanged = TRUE;
  EXPECT_TRUE(ACTiSetVideoParam(&p, &mpl));
  EXPECT_EQ(1u, m_cam.TargetsWith("VIDEO_ENCODER=MJPEG").size());
  EXPECT_EQ(COMPRESS_MPEG4, mpl.VideoFormatValue);
  EXPECT_EQ(1u, m_cam.TargetsWith("VIDEO_BITRATE=1M&VIDEO_MAX_BITRATE=UNLIMITED").size());
  // ACM5601 with a format change is restarted.
  m_cam.ClearLog();
  p = Record("ACM5601", m_cam.Port());
  CAMERA_VIDEO_PARAM restart;
  restart.VideoFormatValue = COMPRESS_MPEG4;
  restart.bFormatChanged = TRUE;
  EXPECT_TRUE(ACTiSetVideoParam(&p, &restart));
  EXPECT_EQ(1u, m_cam.TargetsWith("SAVE_REBOOT").size());
  // A value that would break the request goes out encoded.
  m_cam.ClearLog();
  CAMERA_VIDEO_PARAM odd;
  odd.VideoFormatValue = COMPRESS_MPEG4;
  odd.QualityValue = "1M&SAVE_REBOOT";
  odd.bQualityChanged = TRUE;
  p = Record("CAM5130", m_cam.Port());
  EXPECT_TRUE(ACTiSetVideoParam(&p, &odd));
  EXPECT_TRUE(m_cam.TargetsWith("&SAVE_REBOOT").empty());
}

}  // namespace
}  // namespace actitest
