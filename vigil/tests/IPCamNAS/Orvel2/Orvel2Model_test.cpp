// The Orvel2 model table and groups through the registry functions, the
// answer readers, and model detection against the fake camera through the
// registry's own detection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "core/IPCamInfo.h"
#include "core/IPCamInfoFamily.h"

namespace orvel2test {
namespace {

constexpr int T = IPCAM_SUPPORTED_PROTOCOL_TCP;
constexpr int U = IPCAM_SUPPORTED_PROTOCOL_UDP;
constexpr int H = IPCAM_SUPPORTED_PROTOCOL_HTTP;

TEST(Orvel2Model, RegistryAnswersByExactOrPrefixMatch) {
  struct Case {
    const char* name;
    LITE_MANUFACTURER check;  // with brand Tolmo
    int cams;
    int di, dout;  // -1: GetIOInfo fails
    int protocols;
    LITE_PROTOCOL defProtocol;
    DUAL_STREAM_SUPPORT dual;
  };
  const std::string name31(31, 'T');
  const Case cases[] = {
      {"TC-108", LITE_MANUFACTORER_ORVEL2, 1, 1, 1, H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_CAMERA},
      // The five characters find TC-121 by prefix; exact lookups fail.
      {"TC-12", LITE_MANUFACTORER_NONE, 1, 2, 1, T | U | H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_NONE},
      {"TV-201-1", LITE_MANUFACTORER_ORVEL2, 1, 2, 1, U | H, LITE_PROTOCOL_UDP, kDUAL_STREAM_SUPPORT_NONE},
      {"TV-202-1", LITE_MANUFACTORER_ORVEL2, 1, 2, 1, U | H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_NONE},
      {"TC-110", LITE_MANUFACTORER_ORVEL2, 1, 1, 1, T | U | H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_CAMERA},
      {"TC-117", LITE_MANUFACTORER_ORVEL2, 1, 2, 1, H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_NONE},
      {"TC-135", LITE_MANUFACTORER_ORVEL2, 1, 1, 1, H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_NONE},
      {"TC-151", LITE_MANUFACTORER_ORVEL2, 1, 1, 1, T | U | H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_CAMERA},
      {"TC-162", LITE_MANUFACTORER_ORVEL2, 1, 0, 0, U | H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_CAMERA},
      {"TC-149", LITE_MANUFACTORER_ORVEL2, 1, 8, 1, T | U | H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_CAMERA},
      {"Super Model", LITE_MANUFACTORER_ORVEL2, 1, 0, 0, T | U | H, LITE_PROTOCOL_HTTP, kDUAL_STREAM_SUPPORT_CAMERA},
      {"", LITE_MANUFACTORER_NONE, -1, -1, -1, -1, LITE_PROTOCOL_NONE, kDUAL_STREAM_SUPPORT_NONE},
      {name31.c_str(), LITE_MANUFACTORER_NONE, -1, -1, -1, -1, LITE_PROTOCOL_NONE, kDUAL_STREAM_SUPPORT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check, Orvel2CheckManufacturer(LITE_BRAND_TOLMO, c.name));
    EXPECT_EQ(LITE_MANUFACTORER_NONE, Orvel2CheckManufacturer(LITE_BRAND_VIVOTEK, c.name));
    EXPECT_EQ(c.cams, Orvel2GetCamNumInfo(c.name));
    int di = 9, dout = 9;
    EXPECT_EQ(c.di >= 0, Orvel2GetIOInfo(c.name, di, dout) != FALSE);
    EXPECT_EQ(c.di >= 0 ? c.di : 9, di);
    EXPECT_EQ(c.dout >= 0 ? c.dout : 9, dout);
    EXPECT_EQ(c.protocols, Orvel2SupportedProtocols(c.name));
    EXPECT_EQ(c.defProtocol, Orvel2GetDefaultProtocol(c.name));
    EXPECT_EQ((c.protocols & T) != 0 && c.protocols > 0, Orvel2IsProtocolEnabled(LITE_PROTOCOL_TCP, c.name) != FALSE);
    EXPECT_EQ((c.protocols & H) != 0 && c.protocols > 0, Orvel2IsProtocolEnabled(LITE_PROTOCOL_HTTP, c.name) != FALSE);
    EXPECT_EQ(c.cams > 0, Orvel2IsSupportMD(c.name) != FALSE);
    LITE_CONNECT_PARAM p = Record(c.name, 80);
    EXPECT_EQ(c.dual, Orvel2IsSupportDualStreaming(&p));
  }
  EXPECT_EQ(LITE_MANUFACTORER_NONE, Orvel2CheckManufacturer(LITE_BRAND_TOLMO, nullptr));
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, Orvel2IsSupportDualStreaming(nullptr));
  // A well-formed name outside the table counts as a newer model: every
  // protocol is enabled for it, while the rest fail.
  EXPECT_TRUE(Orvel2IsProtocolEnabled(LITE_PROTOCOL_TCP, "XC-108"));
  EXPECT_EQ(-1, Orvel2SupportedProtocols("XC-108"));
  EXPECT_EQ(-1, Orvel2GetCamNumInfo("XC-108"));
}

TEST(Orvel2Model, GroupsAndTheOlderModels) {
  // An empty name fails every row function but counts as a newer model.
  EXPECT_TRUE(Orvel2IsNewSupportModel(""));
  EXPECT_TRUE(Orvel2IsNewSupportModel("Super Model"));
  EXPECT_TRUE(Orvel2IsNewSupportModel("TC-151"));
  EXPECT_FALSE(Orvel2IsNewSupportModel("TC-108"));
  EXPECT_FALSE(Orvel2IsNewSupportModel("TC-130"));
  EXPECT_TRUE(Orvel2IsHuntModels("TV-202-4"));
  EXPECT_FALSE(Orvel2IsHuntModels("TV-202-"));
  EXPECT_TRUE(Orvel2IsVivoModels("TC-123"));
  EXPECT_FALSE(Orvel2IsVivoModels(""));
  EXPECT_TRUE(Orvel2IsOrvelModels("TC-128"));
  EXPECT_TRUE(Orvel2IsApproModels("TV-201-1"));
  EXPECT_FALSE(Orvel2IsApproModels("TC-151"));
  EXPECT_TRUE(Orvel2IsSupportRS485("TV-202-4"));
  EXPECT_FALSE(Orvel2IsSupportRS485("TC-129"));
  EXPECT_FALSE(Orvel2IsSupportDualStreamModel("TV-202-4"));
  // TC-110's protocol bits: TCP, UDP and HTTP.
  EXPECT_EQ(7, Orvel2SupportedProtocols("TC-110"));
  EXPECT_FALSE(Orvel2IsProtocolEnabled(LITE_PROTOCOL_TCP, "TC-108"));
  EXPECT_TRUE(Orvel2IsProtocolEnabled(LITE_PROTOCOL_HTTP, "TC-108"));
}

TEST(Orvel2Model, TableRowsAndFactoryEnumerators) {
  EXPECT_EQ(42, COrvel2IPCam::GetModelCount());
  EXPECT_EQ(1, COrvel2IPCam::GetBrandCount());
  EXPECT_EQ(LITE_BRAND_TOLMO, COrvel2IPCam::GetBrand(0));
  EXPECT_STREQ("TC-108", COrvel2IPCam::GetModelName(0));
  EXPECT_STREQ("TC-128", COrvel2IPCam::GetModelName(41));
  EXPECT_EQ(nullptr, COrvel2IPCam::GetModelName(42));
  EXPECT_EQ(LITE_BRAND_NONE, COrvel2IPCam::GetModelBrand(-1));
  EXPECT_EQ(11, COrvel2IPCam::GetModelIndex("TC-121"));
  EXPECT_EQ(-1, COrvel2IPCam::GetModelIndex("TC-12"));
  const LITE_MODEL_PARAM& tv201 = sm_Orvel2ModelParam[14];
  EXPECT_STREQ("TV-201-1", tv201.Name);
  EXPECT_EQ(static_cast<DWORD>(0x5D), tv201.PTZCaps);
  EXPECT_TRUE(tv201.IsVideoServer);
  EXPECT_EQ(qvACodecG726_32, tv201.AudioCodec);
  EXPECT_EQ(static_cast<DWORD>(0xC7F), sm_Orvel2ModelParam[22].PTZCaps);
  EXPECT_EQ(qvACodecNone, sm_Orvel2ModelParam[21].AudioCodec);
  for (const LITE_MODEL_PARAM& row : sm_Orvel2ModelParam) {
    EXPECT_EQ(qvVideoCodecMJPEG, row.VideoCodec) << row.Name;
    EXPECT_EQ(1, row.CamNum) << row.Name;
  }
  int rows = 0;
  EXPECT_EQ(sm_Orvel2ModelParam, Orvel2GetModelParam(LITE_BRAND_TOLMO, &rows));
  EXPECT_EQ(42, rows);
}

TEST(Orvel2Model, UrlsSubStreamsAndReaders) {
  struct UrlCase {
    long port;
    const char* url;
  };
  for (const UrlCase& c : {UrlCase{80, "http://127.0.0.1/"}, UrlCase{0, "http://127.0.0.1/"},
                           UrlCase{-1, "http://127.0.0.1/"}, UrlCase{8080, "http://127.0.0.1:8080/"}}) {
    LITE_CONNECT_PARAM p = Record("TC-12", c.port);
    QvString url("old");
    EXPECT_TRUE(Orvel2GetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(c.url, std::string(url.c_str()));
  }
  LITE_CONNECT_PARAM other = Record("TC-108", 80);
  other.Brand = LITE_BRAND_NONE;
  QvString url("old");
  EXPECT_FALSE(Orvel2GetWebInterfaceUrl(&other, url, nullptr));
  EXPECT_EQ("old", std::string(url.c_str()));

  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(Orvel2GetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ("4~5", sub.sFrameRateRangeLow);
  EXPECT_STREQ("1~2", sub.sFrameRateRangeMin);
  EXPECT_STREQ("CIF", sub.sResolutionRangeMin);

  const char* page = "codec \r\n=MJPEG\r\nvideos=MJPEG,H264\r\nname=TC-1\r\nresolution=640x480\r\n";
  char out[8] = "x";
  EXPECT_TRUE(Orvel2GetOptionsAsString(page, "codec", out, sizeof(out)));
  EXPECT_STREQ("MJPEG", out);
  EXPECT_TRUE(Orvel2GetOptionsAsString2(page, "videos=", out, sizeof(out)));
  EXPECT_STREQ("MJPEG,H", out);  // cut to the buffer
  strcpy(out, "x");
  EXPECT_FALSE(Orvel2GetOptionsAsString2(page, "audios=", out, sizeof(out)));
  EXPECT_FALSE(Orvel2GetOptionsAsString("resolution 640", "resolution", out, sizeof(out)));
  EXPECT_STREQ("x", out);

  EXPECT_EQ(640, Orvel2GetResolutionWidth("640x480"));
  EXPECT_EQ(480, Orvel2GetResolutionHeight("640x480"));
  EXPECT_EQ(1280, Orvel2GetResolutionWidth("1280"));
  EXPECT_EQ(0, Orvel2GetResolutionHeight("1280"));
  EXPECT_EQ(640, Orvel2GetResolutionWidth("00000000000640x480"));  // cut to 15 characters
  EXPECT_EQ(0, Orvel2GetResolutionHeight("00000000000640x480"));
}

class Orvel2DetectTest : public Orvel2Test {};

TEST_F(Orvel2DetectTest, DetectionByModelNameOrProduct) {
  struct Case {
    const char* info;
    bool found;
    const char* model;  // ModelName afterwards
  };
  const Case cases[] = {
      {"model=TC-129\r\n", true, "TC-129"},
      {"model=IP8332\r\n", true, "TC-151"},
      {"brand=Fine\r\nmodel=TC-129\r\n", false, "keep"},
      {"name=TV-201\r\n", true, "TV-201"},
      {"model=XX-1\r\nproduct=TC-145\r\n", true, "TC-145"},
      {"product=nothing\r\n", false, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    m_cam.Page("/common/info.cgi", c.info);
    LITE_CONNECT_PARAM p = Record("keep", m_cam.Port());
    p.Brand = LITE_BRAND_NONE;
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    p.Protocol = LITE_PROTOCOL_UDP;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(c.found, Orvel2AutoDetectModule(&p, socketFailed) != FALSE);
    EXPECT_FALSE(socketFailed);
    EXPECT_STREQ(c.model, p.ModelName);
    if (c.found) {
      EXPECT_EQ(LITE_BRAND_TOLMO, p.Brand);
      EXPECT_EQ(LITE_MANUFACTORER_ORVEL2, p.Manufacturer);
      EXPECT_EQ(LITE_PROTOCOL_HTTP, p.Protocol);
    }
  }
  EXPECT_EQ("Basic " + Base64("admin:secret"), m_cam.LogOf("/common/info.cgi").back().Header("Authorization"));

  // A refused port sets the socket flag.
  const int closed = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM gone = Record("keep", closed);
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(Orvel2AutoDetectModule(&gone, socketFailed));
  EXPECT_TRUE(socketFailed);
}

}  // namespace
}  // namespace orvel2test
