// The Vivotek model table and the family's registry answers; auto-detection
// against the fake camera, directly and through the core's registry.
#include <gtest/gtest.h>

#include <cstring>

#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

LITE_CONNECT_PARAM Record(const char* model, LITE_BRAND brand = LITE_BRAND_VIVOTEK, long port = 80) {
  LITE_CONNECT_PARAM p = CamRecord(model, static_cast<int>(port), brand);
  p.Protocol = LITE_PROTOCOL_NONE;
  return p;
}

TEST(VivoModelTable, RowsAndCounts) {
  int perBrand[32] = {0};
  for (const VIVO_MODEL_PARAM& row : sm_VivoModelParam) perBrand[row.Brand]++;
  EXPECT_EQ(perBrand[LITE_BRAND_VIVOTEK], 99);
  EXPECT_EQ(perBrand[LITE_BRAND_TOSHIBA], 2);
  EXPECT_EQ(perBrand[LITE_BRAND_TOLMO], 17);
  EXPECT_EQ(perBrand[LITE_BRAND_LEVELONE], 20);
  EXPECT_EQ(perBrand[LITE_BRAND_CISCO], 1);
  EXPECT_STREQ(sm_VivoModelParam[61].Name, "IP7137");
  EXPECT_STREQ(sm_VivoModelParam[61].CompactName, "IP7137-VVTK");
  EXPECT_STREQ(sm_VivoModelParam[95].CompactName, "IP8133-VVTK");
  EXPECT_EQ(sm_VivoModelParam[83].Series, Series_8000_VS);
  EXPECT_EQ(sm_VivoModelParam[138].Brand, LITE_BRAND_CISCO);
}

TEST(VivoModelTable, PrefixAndExactLookups) {
  struct Case {
    const char* text;
    const char* prefixRow;  // null: no row
    int exactIndex;
  } cases[] = {
      {"IP3135", "IP3135-PLNX", 12},     {"VS3102", "VS3102-XLTH", 8}, {"IP31x1", "IP31x1-TLFN", 16},
      {"FCS-1030", "FCS-1030 V1.0", -1}, {"TC-107", "TC-107", 110},    {"TC-107(TW)", "TC-107(TW)", 111},
      {"IP8133", "IP8133W", -1},         {"PT31X2", "PT31X2", 23},     {"", nullptr, -1},
      {"no-such", nullptr, -1},
  };
  for (const Case& c : cases) {
    int i = vivoFindModelPrefix(c.text);
    if (c.prefixRow == nullptr) {
      EXPECT_EQ(i, -1) << c.text;
    } else {
      ASSERT_GE(i, 0) << c.text;
      EXPECT_STREQ(sm_VivoModelParam[i].Name, c.prefixRow) << c.text;
    }
    EXPECT_EQ(vivoGetModelIndex(c.text), c.exactIndex) << c.text;
  }
  int di = -5, dout = -5;
  EXPECT_TRUE(VivoGetIOInfo("IP3135", di, dout));
  EXPECT_EQ(di, 1);
  EXPECT_EQ(dout, 2);
  EXPECT_EQ(sm_VivoModelParam[vivoGetModelIndex("IP3135")].DINum, 0);
  EXPECT_EQ(sm_VivoModelParam[vivoFindModelPrefix("VS3102")].AudioCodec, 0x300u);
  EXPECT_EQ(sm_VivoModelParam[vivoFindModelPrefix("IP31x1")].VideoCodec, 0x4u);
  EXPECT_EQ(VivoGetCamNumInfo("VS8801"), 8);
  EXPECT_EQ(VivoGetCamNumInfo(""), -1);
  EXPECT_EQ(VivoCheckManufacturer(LITE_BRAND_VIVOTEK, ""), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(VivoCheckManufacturer(LITE_BRAND_VIVOTEK, nullptr), LITE_MANUFACTORER_NONE);
}

TEST(VivoModelTable, TextsWithoutTerminatorAreUnknown) {
  // 31 characters: too long for the prefix lookups, fine for the exact one.
  char t31[32];
  memset(t31, 'A', 31);
  t31[31] = '\0';
  EXPECT_EQ(vivoFindModelPrefix(t31), -1);
  EXPECT_EQ(VivoGetCamNumInfo(t31), -1);
  EXPECT_EQ(VivoCheckManufacturer(LITE_BRAND_VIVOTEK, t31), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(vivoGetModelIndex(t31), -1);
  // Unterminated over the whole field: nothing reads past it (ASan).
  char* raw = new char[32];
  memset(raw, 'I', 32);
  EXPECT_EQ(vivoGetModelIndex(raw), -1);
  EXPECT_EQ(vivoFindModelPrefix(raw), -1);
  EXPECT_EQ(VivoSupportedProtocols(raw), IPCAM_SUPPORTED_PROTOCOL_ERROR);
  delete[] raw;
}

TEST(VivoRegistry, ProtocolsBrandsAndRows) {
  EXPECT_EQ(VivoSupportedProtocols("TC5330"), IPCAM_SUPPORTED_PROTOCOL_UDP | IPCAM_SUPPORTED_PROTOCOL_HTTP);
  EXPECT_EQ(VivoSupportedProtocols("FD8134"), IPCAM_SUPPORTED_PROTOCOL_TCP | IPCAM_SUPPORTED_PROTOCOL_HTTP);
  EXPECT_EQ(VivoGetDefaultProtocol("VS2401"), LITE_PROTOCOL_HTTP);
  EXPECT_EQ(VivoGetDefaultProtocol("IP7137"), LITE_PROTOCOL_TCP);
  EXPECT_TRUE(VivoIsProtocolEnabled(LITE_PROTOCOL_UDP, "TC5330"));
  EXPECT_FALSE(VivoIsProtocolEnabled(LITE_PROTOCOL_TCP, "TC5330"));
  EXPECT_FALSE(VivoIsProtocolEnabled(LITE_PROTOCOL_NONE, "TC5330"));
  EXPECT_TRUE(VivoIsSupportMD("anything"));

  EXPECT_EQ(VivoCheckManufacturer(LITE_BRAND_LEVELONE, "TC-126"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(VivoCheckManufacturer(LITE_BRAND_TOLMO, "TC-126"), LITE_MANUFACTORER_VIVOTEK);

  int n = 0;
  const LITE_MODEL_PARAM* rows = VivoGetModelParam(LITE_BRAND_CISCO, &n);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(n, 139);
  EXPECT_STREQ(rows[138].Name, "PVC-300");
  EXPECT_EQ(rows[0].Brand, LITE_BRAND_VIVOTEK);
  EXPECT_EQ(rows[0].DINum, 0);
  EXPECT_EQ(VivoGetModelParam(LITE_BRAND_AXIS, &n), nullptr);
  EXPECT_EQ(n, -1);
}

TEST(VivoRegistry, FactoryAccountsAreSettingsDefaults) {
  vigiltest::CTestRoot root;
  struct Case {
    LITE_BRAND brand;
    BOOL ok;
    const char* user;
    const char* password;
  } cases[] = {
      {LITE_BRAND_VIVOTEK, TRUE, "root", ""}, {LITE_BRAND_LEVELONE, TRUE, "root", ""},
      {LITE_BRAND_TOLMO, TRUE, "admin", ""},  {LITE_BRAND_TOSHIBA, TRUE, "root", "wepa"},
      {LITE_BRAND_CISCO, FALSE, "u", "p"},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = Record("IP7137", c.brand);
    char user[32] = "u", password[32] = "p";
    EXPECT_EQ(VivoGetDefaultUserNamePassword(&p, user, password), c.ok) << c.brand;
    EXPECT_STREQ(user, c.user);
    EXPECT_STREQ(password, c.password);
  }
  // A configured account replaces the built-in one.
  vigiltest::WriteFile(root.Path("/etc/nvr/cameraaccount.ini"), "[Manufacturer4-Brand17]\nUserName=ops\nPassword=x\n");
  LITE_CONNECT_PARAM p = Record("IK-WD01A", LITE_BRAND_TOSHIBA);
  char user[32], password[32];
  EXPECT_TRUE(VivoGetDefaultUserNamePassword(&p, user, password));
  EXPECT_STREQ(user, "ops");
}

TEST(VivoRegistry, SubStreams) {
  struct Case {
    const char* model;
    BOOL ok;
    const char* low[3];
    const char* min[3];
  } cases[] = {
      {"VS8801", TRUE, {"MJPEG", "0.1~10", "QCIF~D1"}, {"MJPEG", "0.1~10", "QCIF~D1"}},
      {"FD8134", TRUE, {"MJPEG", "5", "CIF"}, {"MJPEG", "2", "CIF"}},
      {"IP8161", TRUE, {"MJPEG", "3", "CIF"}, {"MJPEG", "3", "QCIF"}},
      {"IP8362", TRUE, {"MJPEG", "5", "CIF"}, {"MJPEG", "3", "CIF"}},
      {"IP8330", TRUE, {"MJPEG", "3", "CIF"}, {"MJPEG", "1", "CIF"}},
      {"IP7137", FALSE, {"-", "-", "-"}, {"-", "-", "-"}},
      {"unknown", FALSE, {"-", "-", "-"}, {"-", "-", "-"}},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = Record(c.model);
    SUB_STREAM_PARAM s;
    for (char* f : {s.sFormatLow, s.sFrameRateRangeLow, s.sResolutionRangeLow, s.sFormatMin, s.sFrameRateRangeMin,
                    s.sResolutionRangeMin}) {
      strcpy(f, "-");
    }
    EXPECT_EQ(VivoGetSubStreamParam(&p, &s), c.ok) << c.model;
    EXPECT_STREQ(s.sFormatLow, c.low[0]) << c.model;
    EXPECT_STREQ(s.sFrameRateRangeLow, c.low[1]) << c.model;
    EXPECT_STREQ(s.sResolutionRangeLow, c.low[2]) << c.model;
    EXPECT_STREQ(s.sFormatMin, c.min[0]) << c.model;
    EXPECT_STREQ(s.sFrameRateRangeMin, c.min[1]) << c.model;
    EXPECT_STREQ(s.sResolutionRangeMin, c.min[2]) << c.model;
    EXPECT_EQ(VivoIsSupportDualStreaming(&p), c.ok ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE)
        << c.model;
  }
  EXPECT_EQ(VivoGetModelSeries(Record("IP8161")), Series_8000);
  EXPECT_EQ(VivoGetModelSeries(Record("nothing")), Series_Unknown);
}

class VivoDetectTest : public ::testing::Test {
 protected:
  CCamTimingOverride m_timing{ShortTimings()};
};

TEST_F(VivoDetectTest, ModelsFromTheReportedId) {
  struct Case {
    const char* reported;
    BOOL ok;
    const char* model;
    LITE_BRAND brand;
    LITE_PROTOCOL protocol;
  } cases[] = {
      {"PT7137-TLMO-0300", TRUE, "TC-126 Bx", LITE_BRAND_TOLMO, LITE_PROTOCOL_TCP},
      {"PT7137-TLMO-0200", TRUE, "TC-126", LITE_BRAND_TOLMO, LITE_PROTOCOL_TCP},
      {"PT7137-TLMO", TRUE, "TC-126", LITE_BRAND_TOLMO, LITE_PROTOCOL_TCP},
      {"IP7137-VVTK", TRUE, "IP7137", LITE_BRAND_VIVOTEK, LITE_PROTOCOL_TCP},
      {"X-IP7137-VVTK-0102", TRUE, "IP7137", LITE_BRAND_VIVOTEK, LITE_PROTOCOL_TCP},
      {"PZ61x4-LVLO", TRUE, "WCS-2040", LITE_BRAND_LEVELONE, LITE_PROTOCOL_HTTP},
      {"IP7137", FALSE, "before", LITE_BRAND_NONE, LITE_PROTOCOL_NONE},
  };
  for (const Case& c : cases) {
    CVivoFakeCamera cam(c.reported);
    LITE_CONNECT_PARAM p = Record("before", LITE_BRAND_NONE, cam.Port());
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    BOOL failed = FALSE;
    EXPECT_EQ(VivoAutoDetectModule(&p, failed), c.ok) << c.reported;
    EXPECT_STREQ(p.ModelName, c.model) << c.reported;
    EXPECT_EQ(p.Brand, c.brand) << c.reported;
    EXPECT_EQ(p.Protocol, c.protocol) << c.reported;
    EXPECT_EQ(p.Manufacturer, c.ok ? LITE_MANUFACTORER_VIVOTEK : LITE_MANUFACTORER_NONE);
    EXPECT_FALSE(failed);
    auto log = cam.LogOf("/cgi-bin/sysinfo.cgi");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Header("Authorization"), "Basic " + Base64(std::string(kUser) + ":" + kPassword));
  }
}

TEST_F(VivoDetectTest, FailuresLeaveTheRecord) {
  CVivoFakeCamera cam("IP7137-VVTK");
  LITE_CONNECT_PARAM p = Record("before", LITE_BRAND_NONE, cam.Port());
  BOOL failed = FALSE;
  strcpy(p.Password, "wrong");
  EXPECT_FALSE(VivoAutoDetectModule(&p, failed));
  strcpy(p.Password, kPassword);
  cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=IP7137-VVTK\r\n" + std::string(32768, 'z')));
  EXPECT_FALSE(VivoAutoDetectModule(&p, failed));
  FakeFault silent;
  silent.silenceMs = 8000;
  cam.SetFault("/cgi-bin/sysinfo.cgi", silent);
  uint64_t start = NowMs();
  EXPECT_FALSE(VivoAutoDetectModule(&p, failed));
  EXPECT_LT(NowMs() - start, 5000u);
  EXPECT_STREQ(p.ModelName, "before");
  EXPECT_FALSE(failed);
}

TEST_F(VivoDetectTest, ThroughTheCoreRegistry) {
  CVivoFakeCamera cam("PT7137-TLMO-0300");
  LITE_CONNECT_PARAM p = Record("", LITE_BRAND_NONE, cam.Port());
  p.Manufacturer = LITE_MANUFACTORER_NONE;
  EXPECT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_STREQ(p.ModelName, "TC-126 Bx");
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_VIVOTEK);
  int di = -1, dout = -1;
  EXPECT_TRUE(IPCamGetIOInfo(&p, di, dout));
  EXPECT_EQ(di, 0);
}

}  // namespace
