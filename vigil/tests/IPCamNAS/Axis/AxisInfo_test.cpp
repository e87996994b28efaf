// The Axis model table and the registry answers from it, the listing
// reader, and the family's dormancy: the shipped registry never reaches it,
// a test registration does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Axis/AxisFake.h"
#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace axistest {
namespace {

// Pins the Axis model table row by row, then checks the lookup functions that read it, the reader
// of "name=value" listings, and how the family behaves behind the shared registry. The table,
// lookup and listing tests work on data in memory; the registry test runs detection against a fake
// camera, first with the shipped families and then with an Axis registration added. Record
// supplies the camera record for lookups that take one: manufacturer Axis, with the brand left to
// the caller because the web page and sub-stream answers depend on it.
LITE_CONNECT_PARAM Record(const char* model, LITE_BRAND brand, long port = 80) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_AXIS);
  p.Brand = brand;
  return p;
}

// The table against the second description of its rows (channels, servers,
// the widest pictures, brands), so a shifted or mistyped row shows.
TEST(AxisModels, TableAgreesWithItsSummary) {
  // The checks below address rows by position (18, 106, 109), so a row added or removed must stop
  // the test here before every later index misleads.
  ASSERT_EQ(sizeof(sm_AxisModelParam) / sizeof(sm_AxisModelParam[0]), 110u);
  // Names stand between bars so that only a whole name matches: "|240Q|" is not found inside
  // "|240Q Blade|", where a bare "240Q" would be.
  const std::string fourChannels = "|2400|2460|240Q|240Q Blade|241Q|241Q Blade|241QA|";
  const std::string servers =
      "|2400|2460|240Q|240Q Blade|241Q|241Q Blade|241QA|241S|241S Blade|241SA|242S|243SA|243Q|243Q Blade|247S|"
      "Q7401|Q7406|M7001|Q7404|IS-240|";
  const std::string wide = "|Q1755|Q1755-E|P1346|P1346-E|P3346|P8221|P1347|P1347-E|";
  for (int i = 0; i < sm_AxisModelCount; ++i) {
    const LITE_MODEL_PARAM& row = sm_AxisModelParam[i];
    const std::string name = "|" + std::string(row.Name) + "|";
    EXPECT_EQ(row.CamNum, fourChannels.find(name) != std::string::npos ? 4 : 1) << row.Name;
    EXPECT_EQ(row.IsVideoServer != FALSE, servers.find(name) != std::string::npos) << row.Name;
    EXPECT_EQ(row.MaxWidth > 1600, wide.find(name) != std::string::npos) << row.Name;
    // Brand goes by position: rows 0 to 105 are Axis and 106 to 109 Videosec, so a new Axis row
    // has to go in before the Videosec block.
    EXPECT_EQ(row.Brand, i >= 106 ? LITE_BRAND_VIDEOSEC : LITE_BRAND_AXIS) << row.Name;
  }
  EXPECT_STREQ(sm_AxisModelParam[0].Name, "205");
  EXPECT_STREQ(sm_AxisModelParam[18].Name, "212 PTZ-V");
  EXPECT_STREQ(sm_AxisModelParam[109].Name, "IS-240");
  EXPECT_EQ(sm_AxisModelParam[32].PTZCaps, 0x27Fu);         // 233D: area zoom
  EXPECT_EQ(sm_AxisModelParam[20].DONum, 3);                // 213
  EXPECT_FALSE(sm_AxisModelParam[95].SupportMotionDetect);  // P8221
}

TEST(AxisModels, Lookups) {
  const std::string tooLong(31, 'P');
  // Start values that differ from the expected counts, so the checks after the first call prove
  // that both outputs were written.
  int di = -7, dout = -7;
  EXPECT_EQ(AxisGetCamNumInfo("240"), 4);  // the first row beginning so is "2400"
  EXPECT_EQ(AxisGetCamNumInfo(""), -1);
  EXPECT_EQ(AxisGetCamNumInfo(tooLong.c_str()), -1);
  EXPECT_EQ(AxisSupportedProtocols("Q1755"), 7);
  EXPECT_EQ(AxisSupportedProtocols("Z9"), -1);
  EXPECT_TRUE(AxisIsProtocolEnabled(LITE_PROTOCOL_NONE, "Q1755"));
  EXPECT_FALSE(AxisIsProtocolEnabled(LITE_PROTOCOL_HTTP, tooLong.c_str()));
  // A leading part of a model name is enough here; a name that begins no row gives
  // LITE_PROTOCOL_NONE.
  EXPECT_EQ(AxisGetDefaultProtocol("M30"), LITE_PROTOCOL_HTTP);
  EXPECT_EQ(AxisGetDefaultProtocol("X"), LITE_PROTOCOL_NONE);
  EXPECT_TRUE(AxixGetIOInfo("213", di, dout));
  EXPECT_EQ(di, 2);
  EXPECT_EQ(dout, 3);
  EXPECT_FALSE(AxixGetIOInfo(tooLong.c_str(), di, dout));
  // A failed lookup leaves the outputs alone: the 2 from the 213 is still there.
  EXPECT_EQ(di, 2);

  EXPECT_EQ(AxisCheckManufacturer(LITE_BRAND_VIDEOSEC, "P1344"), LITE_MANUFACTORER_AXIS);
  // The two brands are interchangeable for this check: IS-240 is row 109, a Videosec row, and is
  // accepted under the Axis brand.
  EXPECT_EQ(AxisCheckManufacturer(LITE_BRAND_AXIS, "IS-240"), LITE_MANUFACTORER_AXIS);
  EXPECT_EQ(AxisCheckManufacturer(LITE_BRAND_SONY, "P1344"), LITE_MANUFACTORER_NONE);
  // Unlike the prefix lookups, this one needs the complete name: "P134" begins "P1344" and is
  // still refused.
  EXPECT_EQ(AxisCheckManufacturer(LITE_BRAND_AXIS, "P134"), LITE_MANUFACTORER_NONE);
  // "Q6034" is what detection stores for a Q6034-E: found by prefix only.
  EXPECT_TRUE(AxisIsSupportMD("Q6034"));
  EXPECT_EQ(AxisCheckManufacturer(LITE_BRAND_AXIS, "Q6034"), LITE_MANUFACTORER_NONE);
  EXPECT_FALSE(AxisIsSupportMD("P8221"));

  LITE_CONNECT_PARAM p = Record("P8221", LITE_BRAND_AXIS);
  EXPECT_EQ(AxisIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  strcpy(p.ModelName, "P1344");
  EXPECT_EQ(AxisIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_CAMERA);
  strcpy(p.ModelName, "Q6034");
  EXPECT_EQ(AxisIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  EXPECT_EQ(AxisIsSupportDualStreaming(nullptr), kDUAL_STREAM_SUPPORT_NONE);
}

TEST(AxisModels, WebPageAndSubStreams) {
  struct Case {
    LITE_BRAND brand;
    const char* model;
    long port;
    BOOL ok;
    const char* url;
  } cases[] = {
      {LITE_BRAND_AXIS, "P1344", 8080, TRUE, "http://127.0.0.1:8080/operator/basic.shtml"},
      {LITE_BRAND_AXIS, "P13", 80, TRUE, "http://127.0.0.1/operator/basic.shtml"},
      {LITE_BRAND_AXIS, "P1344", 0, TRUE, "http://127.0.0.1/operator/basic.shtml"},
      {LITE_BRAND_VIDEOSEC, "IS-240", 80, FALSE, "old"},
      {LITE_BRAND_AXIS, "Z1", 80, FALSE, "old"},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = Record(c.model, c.brand, c.port);
    // The preset text shows whether a refused call touched the output: both FALSE cases expect
    // "old" back. In the accepted cases the port appears in the address only when it is neither 80
    // nor 0.
    QvString url("old");
    EXPECT_EQ(AxisGetWebInterfaceUrl(&p, url, nullptr), c.ok) << c.model << " " << c.port;
    EXPECT_STREQ(url.c_str(), c.url) << c.model << " " << c.port;
  }
  SUB_STREAM_PARAM sub;
  // The model name is in no row, so the brand alone must choose the limits: QVGA down to QQVGA for
  // Videosec, CIF down to QCIF for Axis.
  LITE_CONNECT_PARAM p = Record("anything", LITE_BRAND_VIDEOSEC);
  ASSERT_TRUE(AxisGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sResolutionRangeLow, "QVGA");
  EXPECT_STREQ(sub.sResolutionRangeMin, "QQVGA");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "5");
  p.Brand = LITE_BRAND_AXIS;
  ASSERT_TRUE(AxisGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sFormatLow, "MJPEG");
  EXPECT_STREQ(sub.sResolutionRangeLow, "CIF");
  EXPECT_STREQ(sub.sResolutionRangeMin, "QCIF");
}

TEST(AxisModels, ListingReader) {
  struct Case {
    const char* text;
    const char* name;
    BOOL ok;
    const char* value;
  } cases[] = {
      {"root.Brand.ProdNbr = P1344\n", "Brand.ProdNbr", TRUE, " P1344"},  // blanks before '=' only
      {"root.Brand.ProdNbr\r\n=P1344", "Brand.ProdNbr", TRUE, "P1344"},
      {"root.Brand.ProdNbrX=P1344\n", "Brand.ProdNbr", FALSE, "old"},
      {"root.Audio.A0.Enabled=\n", "Audio.A0.Enabled", TRUE, ""},
      {"root.Brand.ProdNbr=0123456789abcdef\n", "Brand.ProdNbr", FALSE, "old"},  // does not fit 16 bytes
  };
  for (const Case& c : cases) {
    // Sixteen bytes include the terminating zero, so 15 characters are the longest value that
    // fits. The 16-character case must fail and leave "old" rather than deliver a shortened value.
    char value[16] = "old";
    EXPECT_EQ(AxisGetOptionsAsString(c.text, c.name, value, sizeof(value)), c.ok) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
  }
  int n = 5;
  EXPECT_TRUE(AxisGetOptionsAsInt("root.Network.RTSP.Port=8554\n", "Network.RTSP.Port", n));
  EXPECT_EQ(n, 8554);
  // The string reader accepts a name with nothing after the '=', but the integer reader refuses it
  // and keeps the number it was given.
  EXPECT_FALSE(AxisGetOptionsAsInt("root.Network.RTSP.Port=\n", "Network.RTSP.Port", n));
  EXPECT_EQ(n, 8554);
}

class AxisDormancyTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAxisFakeCamera m_cam;
};

TEST_F(AxisDormancyTest, ShippedTablesLeaveAxisOutAndARegistrationBringsItIn) {
  m_cam.ExpectShippedProbes();
  m_cam.SetParam("Brand.ProdNbr", "P1344");
  m_cam.SetParam("Brand.Brand", "AXIS");
  InstallShippedFamilies();
  // Model, manufacturer and brand all start out unset, so whatever detection reports has to come
  // from the camera's answers.
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_NONE);
  // Looking at the requests proves more than the result does: an Axis detector that ran and failed
  // would also leave the manufacturer unset, but it would have asked for a Brand parameter.
  for (const std::string& q : m_cam.Queries()) EXPECT_EQ(q.find("Brand."), std::string::npos) << q;
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_AXIS, "P1344"), LITE_MANUFACTORER_NONE);
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_AXIS), "None");

  // The registration is a local object and has to outlive every registry call below. It names both
  // brands, since Videosec cameras are served by the same family.
  camkittest::CFamilyRegistration axis(kAxisInfoRow, nullptr, {LITE_BRAND_AXIS, LITE_BRAND_VIDEOSEC});
  // The record is built afresh so that nothing the first detection wrote can help the second.
  p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_AXIS);
  EXPECT_EQ(p.Brand, LITE_BRAND_AXIS);
  EXPECT_STREQ(p.ModelName, "P1344");
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_VIDEOSEC, "P1344"), LITE_MANUFACTORER_AXIS);
  EXPECT_EQ(IPCamGetCamNumInfo(&p), 1);
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_VIDEOSEC), "Videosec");
}

}  // namespace
}  // namespace axistest
