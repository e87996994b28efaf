// The Sony model table and the registry answers from it, the inquiry-reply
// reader, model detection against a fake inquiry interface, and the
// family's dormancy.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "IPCamNAS/Sony/SonyFake.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace sonytest {
namespace {

using camkittest::FakeRequest;

// Checks the whole table in one sweep and then pins a few rows by index. The index matters as much
// as the content, since SonyGeneration picks a camera's dialect from the row number alone.
TEST(SonyModels, TableAgreesWithItsSummary) {
  // Each name stands between bars so that only whole names match: "|SNT-EX101|" is not found
  // inside "|SNT-EX101E|".
  const std::string servers = "|SNT-V704|SNT-EX104|SNT-EX154|SNT-EX101|SNT-EX101E|SNT-EP154|SNT-EP104|";
  for (int i = 0; i < sm_SonyModelCount; ++i) {
    const LITE_MODEL_PARAM& row = sm_SonyModelParam[i];
    EXPECT_EQ(row.Brand, LITE_BRAND_SONY) << row.Name;
    // Rows 0 to 2 must not mention MPEG4 and row 3 onwards must, so a row put in at the wrong
    // place fails here. The same edge, between 2 and 3, separates generation 1 from generation 2.
    EXPECT_EQ(strstr(row.VideoCodecDesc, "MPEG4") != nullptr, i > 2) << row.Name;
    EXPECT_EQ(row.IsVideoServer != FALSE, servers.find("|" + std::string(row.Name) + "|") != std::string::npos)
        << row.Name;
  }
  // Row 18 is also the one row SonyGeneration maps to 0, so a row inserted above it would give
  // this model another dialect.
  EXPECT_STREQ(sm_SonyModelParam[18].Name, "SNT-V704");
  EXPECT_EQ(sm_SonyModelParam[18].CamNum, 4);
  EXPECT_STREQ(sm_SonyModelParam[51].Name, "SNC-CH220");
  EXPECT_EQ(sm_SonyModelParam[51].PTZCaps, 33u);
  EXPECT_EQ(sm_SonyModelParam[25].PTZCaps, 95u);
  EXPECT_STREQ(sm_SonyModelParam[60].Name, "SNC-DH210T");
}

TEST(SonyModels, Lookups) {
  EXPECT_EQ(SonySupportedProtocols("SNC-CS50"), 4);
  EXPECT_EQ(SonySupportedProtocols("XYZ"), -1);
  EXPECT_FALSE(SonyIsProtocolEnabled(LITE_PROTOCOL_TCP, "SNC-CS50"));
  EXPECT_TRUE(SonyIsProtocolEnabled(LITE_PROTOCOL_HTTP, "SNC-CS50"));
  // A part of a name is enough for this lookup: "SNT-V7" gets the four channels of SNT-V704.
  EXPECT_EQ(SonyGetCamNumInfo("SNT-V7"), 4);
  EXPECT_EQ(SonyGetMotionRestrictionValue("SNC-CH210"), 1);
  EXPECT_EQ(SonyGetMotionRestrictionValue("SNC-CH2"), 0);  // finds SNC-CH240, not a restricted name
  EXPECT_FALSE(SonyIsMotionRestrictionModel(std::string(31, 'S').c_str()));
  EXPECT_TRUE(SonyIsMotionRestrictionModel("SNC-DH210T"));
  // Starting from -1 shows that both counts were really written by the call.
  int di = -1, dout = -1;
  EXPECT_TRUE(SonyGetIOInfo("SNC-RZ30", di, dout));
  EXPECT_EQ(di, 3);
  EXPECT_EQ(dout, 2);
  EXPECT_FALSE(SonyIsSupportMD("SNC-CS3"));
  // A null model name is a valid question and is answered with no support.
  EXPECT_EQ(SonyIsSupportDualStreaming(nullptr), kDUAL_STREAM_SUPPORT_NONE);

  // The last column is the name after the trimming call. A final N or P is dropped when the rest
  // is a row, as "SNC-RZ50N" becomes "SNC-RZ50"; a final X is not. Here "SNC-RZ5" finds nothing,
  // so the match is on whole names, unlike the lookups above.
  struct Case {
    LITE_BRAND brand;
    const char* name;
    LITE_MANUFACTURER result;
    const char* trimmed;
  } cases[] = {
      {LITE_BRAND_SONY, "SNC-RZ50N", LITE_MANUFACTORER_SONY, "SNC-RZ50"},
      {LITE_BRAND_SONY, "SNC-RZ50P", LITE_MANUFACTORER_SONY, "SNC-RZ50"},
      {LITE_BRAND_SONY, "SNC-RS44N", LITE_MANUFACTORER_SONY, "SNC-RS44N"},  // a row of its own
      {LITE_BRAND_SONY, "SNC-RZ50X", LITE_MANUFACTORER_NONE, "SNC-RZ50X"},
      {LITE_BRAND_SONY, "SNC-RZ5", LITE_MANUFACTORER_NONE, "SNC-RZ5"},
      {LITE_BRAND_AXIS, "SNC-RZ50", LITE_MANUFACTORER_NONE, "SNC-RZ50"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SonyCheckManufacturer(c.brand, c.name), c.result) << c.name;
    // The trimming call edits the name in place, so it gets a writable copy; a refused name must
    // come back unchanged.
    char name[32];
    strcpy(name, c.name);
    EXPECT_EQ(SonyCheckManufacturerAndTrim(c.brand, name), c.result) << c.name;
    EXPECT_STREQ(name, c.trimmed);
  }
}

TEST(SonyModels, WebPageSubStreamsAndReplies) {
  // Ports 80 and 0 leave the port out of the address, others are written into it. Partial names
  // still find a page: "SNC-" gets the same one as "SNC-P5".
  struct Case {
    const char* model;
    long port;
    BOOL ok;
    const char* url;
  } cases[] = {
      {"SNC-P5", 8080, TRUE, "http://10.0.0.9:8080/en/l4/advance.html"},
      {"SNC-", 80, TRUE, "http://10.0.0.9/en/l4/advance.html"},
      {"SNC-RZ30", 80, TRUE, "http://10.0.0.9/home/l4/admin_top2.html"},
      {"SNC-CS50", 0, TRUE, "http://10.0.0.9"},
      {"SNC-CS50", 81, TRUE, "http://10.0.0.9:81/"},
      {"ABC", 80, FALSE, "old"},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(c.model, c.port, LITE_MANUFACTORER_SONY);
    strcpy(p.HostIP, "10.0.0.9");
    // The preset text shows that a model with no row leaves the caller's address untouched.
    QvString url("old");
    EXPECT_EQ(SonyGetWebInterfaceUrl(&p, url, nullptr), c.ok) << c.model;
    EXPECT_STREQ(url.c_str(), c.url) << c.model;
  }
  SUB_STREAM_PARAM sub;
  // The ranges are given without a connection record, so null is allowed as the first argument.
  ASSERT_TRUE(SonyGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ(sub.sFrameRateRangeMin, "0.1~10");
  EXPECT_STREQ(sub.sResolutionRangeLow, "QCIF~FullHD");

  // The result is the zero-based entry of the semicolon list in which the text is first found,
  // even inside a longer word, or -1. Order in the list therefore matters when one name contains
  // another.
  EXPECT_EQ(SonyGetResolutionPosition("qvga;vga", "vga"), 0);  // first inside "qvga"
  EXPECT_EQ(SonyGetResolutionPosition("1280,1024;640,480;320,240", "320,240"), 2);
  EXPECT_EQ(SonyGetResolutionPosition("qvga;vga", "sxga"), -1);

  // A blank before the equals sign makes the key unknown to this reader, while an empty value
  // counts as found and clears the buffer.
  struct Reply {
    const char* text;
    BOOL ok;
    const char* value;
  } replies[] = {
      {"Aa=1&ModelName=SNC-CH220&Serial=9", TRUE, "SNC-CH220"},
      {"ModelName =SNC-CH220", FALSE, "old"},
      {"ModelName=", TRUE, ""},
      {"ModelName=SNC-CH220-TOO-LONG", FALSE, "old"},  // does not fit 16 bytes
  };
  for (const Reply& r : replies) {
    // On failure the caller's buffer keeps its old text, which the refused replies check.
    char value[16] = "old";
    EXPECT_EQ(SonyGetOptionsAsString2(r.text, "ModelName", value, sizeof(value)), r.ok) << r.text;
    EXPECT_STREQ(value, r.value) << r.text;
  }
}

// Serves inquiry pages by their full query from m_pages and answers 404 for the rest. It builds on
// CStrictCamera because CSonyFakeCamera already has both model pages, and these tests need to
// leave them out.
class SonyDetectTest : public ::testing::Test {
 protected:
  SonyDetectTest() {
    m_cam.Answer("/command/inquiry.cgi", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_pages.find(r.query);
      if (it == m_pages.end()) return camkittest::HttpAnswer(404, "Not Found", "");
      return camkittest::HttpAnswer(200, "OK", it->second);
    });
  }
  void Page(const std::string& query, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[query] = body;
  }
  // The log goes too, so that each case counts only its own requests.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages.clear();
    m_cam.ClearLog();
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  std::mutex m_mutex;  // guards m_pages
  std::map<std::string, std::string> m_pages;
  // Declared last so that it is destroyed first: its destructor stops the camera, whose handler
  // uses m_mutex and m_pages.
  sonytest::CStrictCamera m_cam;
};

// Detection asks the sysinfo page first and the system page only when the first gave no model
// name. The request count of each case proves which way it went.
TEST_F(SonyDetectTest, ModelNamesAsTheTableHasThem) {
  struct Case {
    const char* sysinfo;  // null: that page fails (404)
    const char* system;
    BOOL ok;
    const char* model;
    size_t requests;
  } cases[] = {
      {"ModelName=SNC-DH210T&x=1", nullptr, TRUE, "SNC-DH210T", 1},
      {"ModelName=SNC-DH210T2", nullptr, TRUE, "SNC-DH210", 1},  // the earlier row inside it
      {"ModelName=SNC-CS37", nullptr, TRUE, "SNC-CS3", 1},
      {"ModelName=XYZ-100", nullptr, TRUE, "XYZ-100", 1},  // unknown names stay as reported
      {"Serial=1", "ModelName=SNC-CH220", TRUE, "SNC-CH220", 2},
      {nullptr, "ModelName=SNC-CH220", TRUE, "SNC-CH220", 2},
      {nullptr, nullptr, FALSE, "old", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sysinfo ? c.sysinfo : "(no sysinfo)");
    Clear();
    if (c.sysinfo) Page("inq=sysinfo", c.sysinfo);
    if (c.system) Page("inq=system", c.system);
    // The record starts with another brand, protocol and model name, so that what detection
    // writes, and what it leaves alone on failure, can be told apart.
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("old", m_cam.Port(), LITE_MANUFACTORER_NONE);
    p.Brand = LITE_BRAND_NONE;
    p.Protocol = LITE_PROTOCOL_TCP;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(SonyAutoDetectModule(&p, socketFailed), c.ok);
    EXPECT_STREQ(p.ModelName, c.model);
    EXPECT_EQ(p.Brand, c.ok ? LITE_BRAND_SONY : LITE_BRAND_NONE);
    EXPECT_EQ(p.Protocol, LITE_PROTOCOL_TCP);  // left as it was
    EXPECT_FALSE(socketFailed);
    EXPECT_EQ(m_cam.Log().size(), c.requests);
  }

  // An unreachable camera is asked nothing more.
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  // The record already holds the port, so the attempt now fails to connect. That sets
  // socketFailed, which the 404 cases above leave FALSE although they fail too.
  m_cam.Stop();
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(SonyAutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

TEST_F(SonyDetectTest, DormantUntilRegistered) {
  // This camera is strict on the Sony texts, and detection below runs with the shipped families
  // installed, so their requests have to be expected as well.
  m_cam.ExpectShippedProbes();
  Page("inq=sysinfo", "ModelName=SNC-CH220");
  InstallShippedFamilies();
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  // The Sony page would have answered, so a count of zero shows that the family was not consulted
  // at all, rather than consulted without result.
  EXPECT_EQ(m_cam.CountOf("/command/inquiry.cgi"), 0u);
  EXPECT_EQ(IPCamMotionRestrictionNum(&p), 0);

  // The factory row is null because only detection and table answers are used here; no camera
  // object is created.
  camkittest::CFamilyRegistration sony(kSonyInfoRow, nullptr, {LITE_BRAND_SONY});
  // The record is built anew so that nothing the first detection may have left in it can influence
  // the second.
  p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_SONY);
  EXPECT_STREQ(p.ModelName, "SNC-CH220");
  EXPECT_EQ(IPCamMotionRestrictionNum(&p), 1);
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_SONY, "SNC-CH220"), LITE_MANUFACTORER_SONY);
  EXPECT_EQ(IPCamGetBrand("Sony"), LITE_BRAND_SONY);
}

}  // namespace
}  // namespace sonytest
