// The Hunt model table through the registry functions, the factory
// enumerators and predicates, the answer readers, and model detection
// against the fake camera through the registry's own detection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Hunt/HuntIPCam.h"
#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Hunt/HuntTestUtil.h"
#include "core/IPCamInfo.h"
#include "core/IPCamInfoFamily.h"

namespace hunttest {
namespace {

TEST(HuntModel, RegistryAnswersByExactOrPrefixMatch) {
  struct Case {
    const char* name;
    LITE_MANUFACTURER check;  // with brand Tolmo
    int cams;
    int di, dout;  // -1: GetIOInfo fails
    int protocols;
    LITE_PROTOCOL defProtocol;
    BOOL md;
  };
  const std::string name31(31, 'T');
  const Case cases[] = {
      {"TC-161", LITE_MANUFACTORER_HUNT, 1, 1, 1, IPCAM_SUPPORTED_PROTOCOL_HTTP, LITE_PROTOCOL_HTTP, TRUE},
      // Exact for the family check, prefix for the rest: TC-166 is the first row.
      {"TC-16", LITE_MANUFACTORER_NONE, 1, 0, 0, IPCAM_SUPPORTED_PROTOCOL_HTTP, LITE_PROTOCOL_HTTP, TRUE},
      {"TC-17", LITE_MANUFACTORER_NONE, 1, 2, 2, IPCAM_SUPPORTED_PROTOCOL_HTTP, LITE_PROTOCOL_HTTP, TRUE},
      {"TV-207", LITE_MANUFACTORER_HUNT, 4, 4, 4, IPCAM_SUPPORTED_PROTOCOL_HTTP, LITE_PROTOCOL_HTTP, TRUE},
      {"TV-208", LITE_MANUFACTORER_HUNT, 4, 4, 4, IPCAM_SUPPORTED_PROTOCOL_HTTP, LITE_PROTOCOL_HTTP, TRUE},
      {"TC-166", LITE_MANUFACTORER_HUNT, 1, 0, 0, IPCAM_SUPPORTED_PROTOCOL_HTTP, LITE_PROTOCOL_HTTP, TRUE},
      {"", LITE_MANUFACTORER_NONE, -1, -1, -1, IPCAM_SUPPORTED_PROTOCOL_ERROR, LITE_PROTOCOL_NONE, FALSE},
      {name31.c_str(), LITE_MANUFACTORER_NONE, -1, -1, -1, IPCAM_SUPPORTED_PROTOCOL_ERROR, LITE_PROTOCOL_NONE, FALSE},
      {"XC-166", LITE_MANUFACTORER_NONE, -1, -1, -1, IPCAM_SUPPORTED_PROTOCOL_ERROR, LITE_PROTOCOL_NONE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check, HuntCheckManufacturer(LITE_BRAND_TOLMO, c.name));
    EXPECT_EQ(LITE_MANUFACTORER_NONE, HuntCheckManufacturer(LITE_BRAND_VIVOTEK, c.name));
    EXPECT_EQ(c.cams, HuntGetCamNumInfo(c.name));
    int di = 9, dout = 9;
    EXPECT_EQ(c.di >= 0, HuntGetIOInfo(c.name, di, dout) != FALSE);
    EXPECT_EQ(c.di >= 0 ? c.di : 9, di);
    EXPECT_EQ(c.dout >= 0 ? c.dout : 9, dout);
    EXPECT_EQ(c.protocols, HuntSupportedProtocols(c.name));
    EXPECT_EQ(c.defProtocol, HuntGetDefaultProtocol(c.name));
    EXPECT_EQ(c.cams > 0, HuntIsProtocolEnabled(LITE_PROTOCOL_UDP, c.name) != FALSE);
    EXPECT_EQ(c.md, HuntIsSupportMD(c.name));
  }
  EXPECT_EQ(LITE_MANUFACTORER_NONE, HuntCheckManufacturer(LITE_BRAND_TOLMO, nullptr));
}

TEST(HuntModel, TableRowsAndFactoryEnumerators) {
  EXPECT_EQ(26, CHuntIPCam::GetModelCount());
  EXPECT_EQ(1, CHuntIPCam::GetBrandCount());
  EXPECT_EQ(LITE_BRAND_TOLMO, CHuntIPCam::GetBrand(0));
  EXPECT_EQ(LITE_BRAND_NONE, CHuntIPCam::GetBrand(1));
  EXPECT_STREQ("TC-166", CHuntIPCam::GetModelName(0));
  EXPECT_STREQ("TC-161", CHuntIPCam::GetModelName(25));
  EXPECT_EQ(nullptr, CHuntIPCam::GetModelName(26));
  EXPECT_EQ(nullptr, CHuntIPCam::GetModelName(-1));
  EXPECT_EQ(LITE_BRAND_TOLMO, CHuntIPCam::GetModelBrand(25));
  EXPECT_EQ(LITE_BRAND_NONE, CHuntIPCam::GetModelBrand(26));
  EXPECT_EQ(21, CHuntIPCam::GetModelIndex("TV-207"));
  EXPECT_EQ(-1, CHuntIPCam::GetModelIndex("TV-20"));

  const LITE_MODEL_PARAM& h264 = sm_HuntModelParam[25];
  EXPECT_STREQ("MJPEG H264", h264.VideoCodecDesc);
  EXPECT_EQ(qvACodecG711, h264.AudioCodec);
  EXPECT_EQ(0u, h264.PTZCaps);
  EXPECT_STREQ("MJPEG MPEG4", sm_HuntModelParam[6].VideoCodecDesc);
  EXPECT_EQ(0x5Du, sm_HuntModelParam[6].PTZCaps);
  EXPECT_EQ(qvACodecPCM, sm_HuntModelParam[6].AudioCodec);
  EXPECT_STREQ("N/A", sm_HuntModelParam[6].AudioCodecDesc);
  EXPECT_EQ(700, sm_HuntModelParam[21].MaxWidth);
  EXPECT_TRUE(sm_HuntModelParam[21].IsVideoServer);
  EXPECT_STREQ("sxga;vga;qvga;qqvga", sm_HuntModelResolution[9]);
  EXPECT_STREQ("vga;qvga;qcif", sm_HuntModelResolution[23]);
  int rows = 0;
  EXPECT_EQ(sm_HuntModelParam, HuntGetModelParam(LITE_BRAND_TOLMO, &rows));
  EXPECT_EQ(26, rows);

  EXPECT_FALSE(NotSupportAudioModel("TC-161"));
  EXPECT_FALSE(IsNotSupportH264("TC-170"));
  EXPECT_TRUE(IsNotSupportH264("TC-17"));
  LITE_CONNECT_PARAM p = Record("TCP-VM501", 80);
  EXPECT_TRUE(IsTwoMegaPixelIPcam(p));
  EXPECT_TRUE(IsSxgaSeries("TCMA-99"));
  EXPECT_FALSE(IsSxgaSeries("TC-168"));
}

TEST(HuntModel, WebPageAddressDualStreamAndSubStreamRanges) {
  struct Case {
    long port;
    const char* url;
  };
  for (const Case& c : {Case{80, "http://cam.example/"}, Case{0, "http://cam.example/"},
                        Case{-1, "http://cam.example/"}, Case{8080, "http://cam.example:8080/"}}) {
    LITE_CONNECT_PARAM p = Record("TC-170", c.port);
    strcpy(p.HostIP, "cam.example");
    QvString url("old");
    EXPECT_TRUE(HuntGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(c.url, std::string(url.c_str()));
  }
  LITE_CONNECT_PARAM other = Record("TC-170", 80);
  other.Brand = LITE_BRAND_VIVOTEK;
  QvString url("kept");
  EXPECT_FALSE(HuntGetWebInterfaceUrl(&other, url, nullptr));
  EXPECT_EQ("kept", std::string(url.c_str()));
  EXPECT_FALSE(HuntGetWebInterfaceUrl(nullptr, url, nullptr));

  LITE_CONNECT_PARAM p = Record("TC-172", 80);
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_CAMERA, HuntIsSupportDualStreaming(&p));
  strcpy(p.ModelName, "TC-17");
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, HuntIsSupportDualStreaming(&p));
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, HuntIsSupportDualStreaming(nullptr));
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(HuntGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ("MJPEG", sub.sFormatLow);
  EXPECT_STREQ("1~3", sub.sFrameRateRangeLow);
  EXPECT_STREQ("cif", sub.sResolutionRangeLow);
  EXPECT_STREQ("0.1~1.5", sub.sFrameRateRangeMin);
  EXPECT_STREQ("cif", sub.sResolutionRangeMin);
}

TEST(HuntModel, ReadersTakeQuotedValuesAndStopAtTheirEnds) {
  struct Case {
    const char* text;
    const char* key;
    int size;
    BOOL found;
    const char* value;
  };
  const Case cases[] = {
      {"Mode=\"h264\"\r\n", "Mode", 32, TRUE, "h264"},
      {"Audio_Type=2\r\nAudio=1\r\n", "Audio", 32, TRUE, "_Type=2"},
      {"x=1\r\nmode= mjpeg<br>", "mode=", 32, TRUE, "mjpeg"},
      {"Name=\r\n", "Name", 32, TRUE, ""},
      {"Fps=25", "Fps", 32, TRUE, "25"},
      {"CameraMode=TC-172-long-name\r\n", "CameraMode", 7, TRUE, "TC-172"},  // cut to the buffer
      {"Fps=25", "VBR", 32, FALSE, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[32] = "untouched";
    EXPECT_EQ(c.found, HuntGetParameterAsString(c.text, c.key, out, c.size));
    EXPECT_STREQ(c.value, out);
  }
  char out[32] = "x";
  EXPECT_FALSE(HuntGetOptionsAsString("Mode h264", "Mode", out, sizeof(out)));
  EXPECT_TRUE(HuntGetOptionsAsString("Mode \r\n=\"h264\" x\r\n", "Mode", out, sizeof(out)));
  EXPECT_STREQ("\"h264\" x", out);
  EXPECT_TRUE(HuntGetOptionsAsString1("Mode \"h264\" x", "Mode", out, sizeof(out)));
  EXPECT_STREQ("h264", out);
}

class HuntDetectTest : public HuntTest {};

TEST_F(HuntDetectTest, RegistryDetectionFindsTheModelPage) {
  struct Case {
    const char* answer;  // null: 404
    BOOL found;
    const char* model;
  };
  const Case cases[] = {
      {"CameraMode=\"TC-172\"\r\n", TRUE, "TC-172"},
      {"CameraMode=TZ-999\r\n", TRUE, "keep-me"},  // claimed, model name unchanged
      {"Something=else\r\n", FALSE, "keep-me"},
      {nullptr, FALSE, "keep-me"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "404");
    m_cam.web.Answer("/GetCameraMode.cgi", c.answer ? HttpAnswer(200, "OK", c.answer) : HttpAnswer(404, "No", "no"));
    LITE_CONNECT_PARAM p = Record("keep-me", m_cam.web.Port());
    p.Brand = LITE_BRAND_NONE;
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(c.found, HuntAutoDetectModule(&p, socketFailed));
    EXPECT_FALSE(socketFailed);
    EXPECT_STREQ(c.model, p.ModelName);
    if (c.found) {
      EXPECT_EQ(LITE_BRAND_TOLMO, p.Brand);
      EXPECT_EQ(LITE_MANUFACTORER_HUNT, p.Manufacturer);
      EXPECT_EQ(LITE_PROTOCOL_HTTP, p.Protocol);
    }
  }
  const FakeRequest last = m_cam.web.LogOf("/GetCameraMode.cgi").back();
  EXPECT_EQ("Basic " + Base64("admin:secret"), last.Header("Authorization"));

  // Through the registry: the other families find nothing on this camera.
  m_cam.web.Answer("/GetCameraMode.cgi", HttpAnswer(200, "OK", "CameraMode=TC-172\r\n"));
  LITE_CONNECT_PARAM p = Record("", m_cam.web.Port());
  p.Brand = LITE_BRAND_NONE;
  p.Manufacturer = LITE_MANUFACTORER_NONE;
  EXPECT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_STREQ("TC-172", p.ModelName);
  EXPECT_EQ(LITE_BRAND_TOLMO, p.Brand);
  EXPECT_EQ(LITE_MANUFACTORER_HUNT, p.Manufacturer);

  // A refused port sets the socket flag.
  const int closed = m_cam.web.Port();
  m_cam.web.Stop();
  LITE_CONNECT_PARAM gone = Record("keep-me", closed);
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(HuntAutoDetectModule(&gone, socketFailed));
  EXPECT_TRUE(socketFailed);
}

}  // namespace
}  // namespace hunttest
