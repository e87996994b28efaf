// The Orvel model table through the registry functions, the factory
// enumerators, the answer readers, and model detection against the kit's
// fake camera, also through the registry's own detection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Orvel/OrvelIPCam.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "core/IPCamInfoFamily.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

using namespace camkittest;

LITE_CONNECT_PARAM Record(const char* model, long port) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, "admin");
  strcpy(p.Password, "secret");
  p.Port = port;
  p.Channel = 1;
  p.Brand = LITE_BRAND_TOLMO;
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  p.Protocol = LITE_PROTOCOL_UDP;
  return p;
}

TEST(OrvelModel, RegistryAnswersByExactOrPrefixMatch) {
  struct Case {
    const char* name;
    LITE_MANUFACTURER check;  // with brand Tolmo
    int cams;
    int protocols;
    BOOL md;
    DUAL_STREAM_SUPPORT dual;
  };
  const std::string name31(31, 'T');
  const Case cases[] = {
      {"TC-160", LITE_MANUFACTORER_ORVEL, 1, 4, TRUE, kDUAL_STREAM_SUPPORT_CAMERA},
      // Exact for the family check, prefix for the rest: TC-165 is the first row.
      {"TC-16", LITE_MANUFACTORER_NONE, 1, 4, FALSE, kDUAL_STREAM_SUPPORT_NONE},
      {"TC-163", LITE_MANUFACTORER_ORVEL, 1, 4, TRUE, kDUAL_STREAM_SUPPORT_NONE},
      {"TC-159", LITE_MANUFACTORER_ORVEL, 1, 4, TRUE, kDUAL_STREAM_SUPPORT_CAMERA},
      {"TC-154", LITE_MANUFACTORER_ORVEL, 1, 4, FALSE, kDUAL_STREAM_SUPPORT_CAMERA},
      {"", LITE_MANUFACTORER_NONE, -1, -1, FALSE, kDUAL_STREAM_SUPPORT_NONE},
      {name31.c_str(), LITE_MANUFACTORER_NONE, -1, -1, FALSE, kDUAL_STREAM_SUPPORT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check, OrvelCheckManufacturer(LITE_BRAND_TOLMO, c.name));
    EXPECT_EQ(LITE_MANUFACTORER_NONE, OrvelCheckManufacturer(LITE_BRAND_VIVOTEK, c.name));
    EXPECT_EQ(c.cams, OrvelGetCamNumInfo(c.name));
    EXPECT_EQ(c.protocols, OrvelSupportedProtocols(c.name));
    EXPECT_EQ(c.cams > 0 ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE, OrvelGetDefaultProtocol(c.name));
    EXPECT_EQ(c.cams > 0, OrvelIsProtocolEnabled(LITE_PROTOCOL_HTTP, c.name) != FALSE);
    EXPECT_FALSE(OrvelIsProtocolEnabled(LITE_PROTOCOL_TCP, c.name));
    EXPECT_EQ(c.md, OrvelIsSupportMD(c.name));
    int di = 9, dout = 9;
    EXPECT_EQ(c.cams > 0, OrvelGetIOInfo(c.name, di, dout) != FALSE);
    EXPECT_EQ(c.cams > 0 ? 0 : 9, di);
    EXPECT_EQ(c.cams > 0 ? 0 : 9, dout);
    LITE_CONNECT_PARAM p = Record(c.name, 80);
    EXPECT_EQ(c.dual, OrvelIsSupportDualStreaming(&p));
  }
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, OrvelIsSupportDualStreaming(nullptr));
  EXPECT_TRUE(OrvelIsSupportDualStreamModel("not-a-model"));
}

TEST(OrvelModel, TableEnumeratorsUrlsAndSubStreams) {
  EXPECT_EQ(10, COrvelIPCam::GetModelCount());
  EXPECT_EQ(1, COrvelIPCam::GetBrandCount());
  EXPECT_STREQ("TC-160", COrvelIPCam::GetModelName(9));
  EXPECT_EQ(nullptr, COrvelIPCam::GetModelName(10));
  EXPECT_EQ(nullptr, COrvelIPCam::GetModelName(-1));
  EXPECT_EQ(LITE_BRAND_TOLMO, COrvelIPCam::GetModelBrand(9));
  EXPECT_EQ(LITE_BRAND_NONE, COrvelIPCam::GetModelBrand(10));
  EXPECT_EQ(qvVideoCodecMPEG4, sm_OrvelModelParam[2].VideoCodec);
  EXPECT_EQ(qvACodecPCM, sm_OrvelModelParam[6].AudioCodec);
  EXPECT_STREQ("ADPCM", sm_OrvelModelParam[6].AudioCodecDesc);
  int rows = 0;
  EXPECT_EQ(sm_OrvelModelParam, OrvelGetModelParam(LITE_BRAND_TOLMO, &rows));
  EXPECT_EQ(10, rows);

  struct UrlCase {
    long port;
    const char* url;
  };
  for (const UrlCase& c : {UrlCase{80, "http://127.0.0.1"}, UrlCase{0, "http://127.0.0.1"},
                           UrlCase{-1, "http://127.0.0.1"}, UrlCase{8080, "http://127.0.0.1:8080/"}}) {
    LITE_CONNECT_PARAM p = Record("TC-15", c.port);
    QvString url("old");
    EXPECT_TRUE(OrvelGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(c.url, std::string(url.c_str()));
  }
  LITE_CONNECT_PARAM other = Record("TC-154", 80);
  other.Brand = LITE_BRAND_NONE;
  QvString url("old");
  EXPECT_FALSE(OrvelGetWebInterfaceUrl(&other, url, nullptr));
  EXPECT_EQ("old", std::string(url.c_str()));

  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(OrvelGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ("0.1~10", sub.sFrameRateRangeLow);
  EXPECT_STREQ("QVGA~VGA", sub.sResolutionRangeMin);
}

TEST(OrvelModel, AnswerReaders) {
  char out[16] = "x";
  EXPECT_TRUE(OrvelGetOptionsAsString2("Audio=1&Volume=3", "Audio", out, sizeof(out)));
  EXPECT_STREQ("1", out);
  strcpy(out, "x");
  EXPECT_FALSE(OrvelGetOptionsAsString2("AudioMode=1&Audio=1", "Audio", out, sizeof(out)));
  EXPECT_STREQ("x", out);
  EXPECT_TRUE(OrvelGetOptionsAsString2("Model=12345678901234567890", "Model", out, sizeof(out)));
  EXPECT_STREQ("123456789012345", out);
  EXPECT_TRUE(OrvelGetOptionsAsString2("IPV-SERVER-PORT=5100 x", "PORT", out, sizeof(out)));
  EXPECT_STREQ("5100", out);
  EXPECT_TRUE(OrvelGetOptionsAsString2("a=b@c", "a", out, sizeof(out)));
  EXPECT_STREQ("b", out);
  EXPECT_TRUE(OrvelGetOptionsAsString("Name \r\n=a b\r\n", "Name", out, sizeof(out)));
  EXPECT_STREQ("a b", out);
}

class OrvelDetectTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CFakeCamera m_cam;
};

TEST_F(OrvelDetectTest, ProbesInTurnAndTakesTheTablesSpelling) {
  struct Case {
    const char* name;
    const char* page;  // the first page that answers
    const char* body;
    bool found;
    const char* model;
  };
  const Case cases[] = {
      {"isystem in lower case", "/isystem.cgi", "Model=tc-163\r\n", true, "TC-163"},
      {"isystem without a model: no further probe", "/isystem.cgi", "Name=x\r\n", false, "keep"},
      {"info page", "/common/info.cgi", "model=TC-157\r\n", true, "TC-157"},
      {"device page", "/getDeviceInfo.asp", "MODEL=TC-164&x=1", true, "TC-164"},
      {"system page", "/system.cgi", "CameraName=TC-155\r\n", true, "TC-155"},
      {"a model outside the table", "/isystem.cgi", "Model=XY-1\r\n", false, "XY-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeCamera cam;
    cam.Answer(c.page, HttpAnswer(200, "OK", c.body));
    LITE_CONNECT_PARAM p = Record("keep", cam.Port());
    p.Brand = LITE_BRAND_NONE;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(c.found, OrvelAutoDetectModule(&p, socketFailed) != FALSE);
    EXPECT_FALSE(socketFailed);
    EXPECT_STREQ(c.model, p.ModelName);
    EXPECT_EQ(LITE_PROTOCOL_UDP, p.Protocol);
    if (c.found) {
      EXPECT_EQ(LITE_BRAND_TOLMO, p.Brand);
      EXPECT_EQ(LITE_MANUFACTORER_ORVEL, p.Manufacturer);
    }
    if (std::string(c.page) == "/isystem.cgi") {
      EXPECT_EQ(0u, cam.CountOf("/common/info.cgi"));
    }
  }

  // Through the registry: Vivotek finds nothing on this camera, Orvel does.
  m_cam.Answer("/isystem.cgi", HttpAnswer(200, "OK", "Model=tc-163\r\n"));
  LITE_CONNECT_PARAM p = Record("", m_cam.Port());
  p.Brand = LITE_BRAND_NONE;
  p.Manufacturer = LITE_MANUFACTORER_NONE;
  EXPECT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_STREQ("TC-163", p.ModelName);
  EXPECT_EQ(LITE_MANUFACTORER_ORVEL, p.Manufacturer);
  EXPECT_EQ("Basic " + Base64("admin:secret"), m_cam.LogOf("/isystem.cgi").back().Header("Authorization"));

  // Four refused connects set the socket flag.
  const int closed = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM gone = Record("keep", closed);
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(OrvelAutoDetectModule(&gone, socketFailed));
  EXPECT_TRUE(socketFailed);
  EXPECT_STREQ("keep", gone.ModelName);
}

}  // namespace
