#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Qmik/QmikIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "core/IPCamInfo.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace {

TEST(QmikInfo, LooksModelsUpByBrandExactlyOrByPrefix) {
  EXPECT_EQ(1, QmikGetCamNumInfo("F5"));
  EXPECT_EQ(-1, QmikGetCamNumInfo("X"));
  EXPECT_EQ(-1, QmikGetCamNumInfo(std::string(31, 'F').c_str()));
  EXPECT_EQ(LITE_MANUFACTORER_QMIK, QmikCheckManufacturer(LITE_BRAND_QMIK, "F510E"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, QmikCheckManufacturer(LITE_BRAND_LEVELONE, "F510E"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, QmikCheckManufacturer(LITE_BRAND_QMIK, "F510"));
  EXPECT_EQ(LITE_MANUFACTORER_QMIK, QmikCheckManufacturer(LITE_BRAND_LEVELONE, "FCS-4x00"));
  EXPECT_EQ(7, QmikSupportedProtocols("FCS-7011"));
  EXPECT_EQ(-1, QmikSupportedProtocols(""));
  EXPECT_EQ(LITE_PROTOCOL_HTTP, QmikGetDefaultProtocol("P51"));
  int di = -1, dout = -1;
  EXPECT_TRUE(QmikGetIOInfo("F3100", di, dout));
  EXPECT_EQ(0, dout);
  EXPECT_EQ(0x7Du, sm_QmikModelParam[kQmikModels.Exact("V111T")].PTZCaps);
  EXPECT_TRUE(sm_QmikModelParam[kQmikModels.Exact("V111T")].IsMegaPixel);
  EXPECT_STREQ("N/A", sm_QmikModelParam[kQmikModels.Exact("FCS-1081")].AudioCodecDesc);
}

TEST(QmikInfo, WebPageAndDualStreaming) {
  struct Case {
    long port;
    const char* want;
  } const cases[] = {{80, "http://127.0.0.1/setting.htm"},
                     {0, "http://127.0.0.1/setting.htm"},
                     {-1, "http://127.0.0.1/setting.htm"},
                     {8080, "http://127.0.0.1:8080/setting.htm"}};
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("F51", c.port, LITE_MANUFACTORER_QMIK);
    p.Brand = LITE_BRAND_QMIK;
    QvString url;
    ASSERT_TRUE(QmikGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(c.want, std::string(url));
  }
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("F51", 80, LITE_MANUFACTORER_QMIK);
  p.Brand = LITE_BRAND_LEVELONE;
  QvString url("kept");
  EXPECT_FALSE(QmikGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("kept", std::string(url));
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, QmikIsSupportDualStreaming(&p));
  strcpy(p.ModelName, "FCS-7011");
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_CAMERA, QmikIsSupportDualStreaming(&p));
}

TEST(QmikInfo, ParameterParsers) {
  const char* list = "Image.I0.ResolutionFormat=a,b\r\nImage.I0.Resolution=640x480\r\nLast= x y ";
  char value[32] = "";
  ASSERT_TRUE(QmikGetOptionsAsString(list, "Image.I0.Resolution", value, sizeof(value)));
  EXPECT_STREQ("640x480", value);
  ASSERT_TRUE(QmikGetOptionsAsString(list, "Last", value, sizeof(value)));
  EXPECT_STREQ(" x y ", value);
  strcpy(value, "kept");
  EXPECT_FALSE(QmikGetOptionsAsString(list, "Missing", value, sizeof(value)));
  char small[4] = "";
  EXPECT_FALSE(QmikGetOptionsAsString(list, "Image.I0.Resolution", small, sizeof(small)));
  EXPECT_STREQ("kept", value);
  int n = -1;
  EXPECT_TRUE(QmikGetOptionsAsInt("General.Network.RTSP.Enabled=0;x", "General.Network.RTSP.Enabled", n));
  EXPECT_EQ(0, n);
  EXPECT_FALSE(QmikGetOptionsAsInt("General.Network.RTSP.Enabled=yes", "General.Network.RTSP.Enabled", n));
  // Only the first occurrence counts for numbers.
  EXPECT_FALSE(QmikGetOptionsAsInt("A.BC=1\nA.B=2", "A.B", n));
}

class QmikCameraTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  camkittest::CFakeCamera m_cam;
  LITE_CONNECT_PARAM Record() {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
    p.Brand = LITE_BRAND_NONE;
    return p;
  }
};

TEST_F(QmikCameraTest, SeriesGivesTheSubStreamRates) {
  m_cam.Answer("/cgi-bin/view/param", camkittest::HttpAnswer(200, "OK", "Properties.Hardware.Platform=GM8180\r\n"));
  LITE_CONNECT_PARAM p = Record();
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(QmikGetSubStreamParam(&p, &sub));
  EXPECT_STREQ("7", sub.sFrameRateRangeLow);
  EXPECT_STREQ("2", sub.sFrameRateRangeMin);
  EXPECT_STREQ("CIF", sub.sResolutionRangeMin);
  ASSERT_EQ(1u, m_cam.CountOf("/cgi-bin/view/param"));
  EXPECT_EQ("action=list&group=Properties.Hardware.Platform", m_cam.LogOf("/cgi-bin/view/param")[0].query);
  m_cam.Stop();
  ASSERT_TRUE(QmikGetSubStreamParam(&p, &sub));
  EXPECT_STREQ("5", sub.sFrameRateRangeLow);
  EXPECT_STREQ("3", sub.sFrameRateRangeMin);
}

TEST_F(QmikCameraTest, AutoDetectByBrandAndProduct) {
  struct Case {
    const char* brand;
    const char* product;
    const char* before;
    bool ok;
    const char* model;
    LITE_BRAND brandWant;
  } const cases[] = {
      {"levelone", "FCS-4020", "", false, "FCS-4020", LITE_BRAND_NONE},
      {"ZAVIO", "F3105", "", true, "F3105", LITE_BRAND_QMIK},
      {"LevelOne", "FCS-4020", "", true, "FCS-4x00", LITE_BRAND_LEVELONE},
      {"LevelOne", "FCS-4010", "old", true, "old", LITE_BRAND_LEVELONE},
      {"Other", "F3105", "", false, "F3105", LITE_BRAND_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.brand) + " " + c.product);
    m_cam.Answer("/cgi-bin/view/param", camkittest::HttpAnswer(200, "OK",
                                                               std::string("General.Brand.Brand=") + c.brand +
                                                                   "\r\nGeneral.Brand.ProdNbr=" + c.product + "\r\n"));
    LITE_CONNECT_PARAM p = Record();
    strcpy(p.ModelName, c.before);
    BOOL socketFailed = TRUE;
    EXPECT_EQ(c.ok, QmikAutoDetectModule(&p, socketFailed) != 0);
    EXPECT_STREQ(c.model, p.ModelName);
    EXPECT_EQ(c.brandWant, p.Brand);
    EXPECT_TRUE(socketFailed);  // written only when the request fails
    if (c.ok) {
      EXPECT_EQ(LITE_MANUFACTORER_QMIK, p.Manufacturer);
      EXPECT_EQ(LITE_PROTOCOL_HTTP, p.Protocol);
    }
  }
  m_cam.Answer("/cgi-bin/view/param", camkittest::HttpAnswer(200, "OK", "General.Brand.Brand=Zavio\r\n"));
  LITE_CONNECT_PARAM p = Record();
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(QmikAutoDetectModule(&p, socketFailed));
  m_cam.Stop();
  EXPECT_FALSE(QmikAutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

TEST_F(QmikCameraTest, DormantUntilATestRegistersIt) {
  m_cam.ExpectShippedProbes();
  m_cam.Answer("/cgi-bin/view/param",
               camkittest::HttpAnswer(200, "OK", "General.Brand.Brand=Zavio\r\nGeneral.Brand.ProdNbr=F3105\r\n"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, IPCamCheckManufacturer(LITE_BRAND_QMIK, "F3105"));
  LITE_CONNECT_PARAM p = Record();
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(LITE_MANUFACTORER_NONE, p.Manufacturer);
  camkittest::CFamilyRegistration qmik(kQmikInfoRow, nullptr, {LITE_BRAND_QMIK, LITE_BRAND_LEVELONE});
  EXPECT_EQ(LITE_MANUFACTORER_QMIK, IPCamCheckManufacturer(LITE_BRAND_QMIK, "F3105"));
  p = Record();
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(LITE_MANUFACTORER_QMIK, p.Manufacturer);
  EXPECT_STREQ("F3105", p.ModelName);
}

}  // namespace
