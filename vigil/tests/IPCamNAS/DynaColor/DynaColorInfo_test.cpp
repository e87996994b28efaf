// The DynaColor model table, model types and registry answers, the key
// parsers and credentials, the family's HTTP reader against the fake
// camera, model detection and the family's dormancy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/DynaColor/DynaColorFake.h"
#include "IPCamNAS/DynaColor/DynaColorIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace dynacolortest {
namespace {

TEST(DynaColorModels, TableTypesAndLookups) {
  EXPECT_EQ(sm_DynaColorModelParam[0].VideoCodec, qvVideoCodecMPEG4);
  EXPECT_EQ(sm_DynaColorModelParam[2].VideoCodec, qvVideoCodecH264);
  EXPECT_EQ(sm_DynaColorModelParam[4].AudioCodec, qvACodecNone);
  EXPECT_EQ(sm_DynaColorModelParam[5].AudioCodec, qvACodecG711);
  EXPECT_EQ(sm_DynaColorModelParam[10].IsVideoServer, TRUE);
  EXPECT_EQ(sm_DynaColorModelParam[20].PTZCaps, 0x7Du);
  EXPECT_EQ(sm_DynaColorModelParam[19].PTZCaps, 0u);

  int di = -1, dout = -1;
  EXPECT_TRUE(DynaColorGetIOInfo("GCI-C07", di, dout));
  EXPECT_EQ(di * 10 + dout, 41);
  di = dout = -1;
  EXPECT_FALSE(DynaColorGetIOInfo("GCI-C0745PX", di, dout));
  EXPECT_EQ(di, -1);
  EXPECT_EQ(DynaColorCheckManufacturer(LITE_BRAND_ARM, "GCI-K0322V"), LITE_MANUFACTORER_DYNACOLOR);
  EXPECT_EQ(DynaColorCheckManufacturer(LITE_BRAND_AXIS, "V1-A"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(DynaColorCheckManufacturer(LITE_BRAND_DYNACOLOR, "V1"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(DynaColorSupportedProtocols("MP13DDNWD"), 3);
  EXPECT_EQ(DynaColorSupportedProtocols("V1"), 7);
  EXPECT_FALSE(DynaColorIsProtocolEnabled(LITE_PROTOCOL_HTTP, "MP13DDNWD"));
  EXPECT_TRUE(DynaColorIsProtocolEnabled(LITE_PROTOCOL_HTTP, "MP13"));
  const std::string longName(31, 'V');
  for (const std::string& bad : {std::string(), longName, std::string("XV")}) {
    EXPECT_EQ(DynaColorSupportedProtocols(bad.c_str()), -1) << bad;
    EXPECT_EQ(DynaColorGetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE) << bad;
    EXPECT_EQ(DynaColorGetCamNumInfo(bad.c_str()), -1) << bad;
    EXPECT_FALSE(DynaColorIsSupportMD(bad.c_str())) << bad;
  }

  struct UrlCase {
    LITE_BRAND brand;
    long port;
    BOOL ok;
    const char* url;
  } urls[] = {{LITE_BRAND_GRUNDIG, 80, TRUE, "http://10.0.0.9/"},
              {LITE_BRAND_ARM, 8080, TRUE, "http://10.0.0.9:8080/"},
              {LITE_BRAND_AXIS, 80, FALSE, "kept"}};
  for (const UrlCase& c : urls) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("GCI", c.port, LITE_MANUFACTORER_DYNACOLOR);
    strcpy(p.HostIP, "10.0.0.9");
    p.Brand = c.brand;
    QvString url("kept");
    EXPECT_EQ(DynaColorGetWebInterfaceUrl(&p, url, nullptr), c.ok);
    EXPECT_EQ(url, c.url);
  }

  struct TypeCase {
    const char* name;
    DynacolorModleTypeEnum type;
  } types[] = {{"MP13DDNWD", Dynacolor_nZH06X}, {"ICS-20F", Dynacolor_nNV062},        {"ID-20", Dynacolor_nNV102},
               {"ICS-13", Dynacolor_NH061},     {"GCI-H0503B", Dynacolor_HWWDR},      {"GCI-H0602B", Dynacolor_Vseries},
               {"GCI-C0735P", Dynacolor_IPPTZ}, {"GCI-C07", DynaColor_ModelTypeError}};
  for (const TypeCase& c : types) EXPECT_EQ(DynaColorGetModelType(c.name), c.type) << c.name;
  // Every row has a type.
  for (const LITE_MODEL_PARAM& row : sm_DynaColorModelParam) EXPECT_NE(DynaColorGetModelType(row.Name), -1) << row.Name;

  LITE_CONNECT_PARAM any = camkittest::LoopbackCamera("whatever", 80, LITE_MANUFACTORER_DYNACOLOR);
  EXPECT_EQ(DynaColorIsSupportDualStreaming(&any), kDUAL_STREAM_SUPPORT_CAMERA);
  EXPECT_EQ(DynaColorIsSupportDualStreaming(nullptr), kDUAL_STREAM_SUPPORT_NONE);
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(DynaColorGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ(sub.sFrameRateRangeLow, "0.1~10");
  EXPECT_STREQ(sub.sResolutionRangeMin, "QCIF~FullHD");
}

TEST(DynaColorParsers, KeysNumbersAndCredentials) {
  char out[16];
  struct Case {
    const char* text;
    BOOL ok;
    const char* value;
  } cases[] = {{"root.Audio.DuplexMode=get&x=1", TRUE, "get"},
               {"root.Audio.DuplexMode x=get", FALSE, ""},
               {"root.Audio.DuplexMode = get\r\n", TRUE, " get"},
               {"root.Audio.DuplexMode=\r\n", TRUE, ""},
               // Longer than the caller's 16 bytes: refused, nothing past them.
               {"root.Audio.DuplexMode=0123456789abcdef", FALSE, ""}};
  for (const Case& c : cases) {
    strcpy(out, "kept");
    EXPECT_EQ(DynaColorGetOptionsAsString(c.text, "Audio.DuplexMode", out, sizeof(out)), c.ok) << c.text;
    EXPECT_STREQ(out, c.value) << c.text;
  }
  unsigned long n = 0;
  EXPECT_TRUE(DynaColorGetOptionsAsDWORD("HTTP/1.0 200 OK\r\nContent-length: 1234\r\n", "Content-length", n));
  EXPECT_EQ(n, 1234u);
  // One character after the colon is always skipped.
  EXPECT_TRUE(DynaColorGetOptionsAsDWORD("Content-length:1234\r\n", "Content-length", n));
  EXPECT_EQ(n, 234u);
  n = 7;
  EXPECT_FALSE(DynaColorGetOptionsAsDWORD("Content-Length: 99\r\n", "Content-length", n));
  EXPECT_FALSE(DynaColorGetOptionsAsDWORD("Content-length= 99\r\n", "Content-length", n));
  EXPECT_EQ(n, 7u);

  char auth[256];
  DynaColorGetBase64Auth(auth, sizeof(auth), "admin", "secret");
  EXPECT_STREQ(auth, camkittest::Base64("admin:secret").c_str());
  // A long account breaks its text after 76 characters.
  const std::string user(40, 'u'), password(40, 'p');
  DynaColorGetBase64Auth(auth, sizeof(auth), user.c_str(), password.c_str());
  const std::string whole = camkittest::Base64(user + ":" + password);
  EXPECT_EQ(std::string(auth), whole.substr(0, 76) + "\r\n" + whole.substr(76));
  DynaColorGetBase64Auth(auth, 20, user.c_str(), password.c_str());
  EXPECT_STREQ(auth, "");
}

class DynaColorReaderTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CDynaColorFakeCamera m_cam;
};

TEST_F(DynaColorReaderTest, StatusLengthCredentialsAndRefusal) {
  // The reader's own paths, none of the camera's.
  m_cam.Expect("GET /{len?a=1|open|denied|liar|long|longer}");
  char buf[64];
  BOOL timeout = TRUE;
  const std::string auth = camkittest::Base64("admin:secret");
  // The camera's length decides the body.
  m_cam.Answer("/len", "HTTP/1.0 200 OK\r\nContent-length: 5\r\n\r\nHelloWorld");
  ASSERT_TRUE(
      DynacolorHttpOperationRead("127.0.0.1", m_cam.Port(), auth.c_str(), "/len?a=1", buf, sizeof(buf), 1000, timeout));
  EXPECT_STREQ(buf, "Hello");
  EXPECT_FALSE(timeout);
  const FakeRequest r = m_cam.LogOf("/len").at(0);
  EXPECT_EQ(r.raw, "GET /len?a=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + auth + "\r\n\r\n");
  // Without a length: up to the close; without credentials: no line.
  m_cam.Answer("/open", camkittest::HttpAnswer(200, "OK", "all of it"));
  ASSERT_TRUE(DynacolorHttpOperationRead("127.0.0.1", m_cam.Port(), "", "/open", buf, sizeof(buf), 1000, timeout));
  EXPECT_STREQ(buf, "all of it");
  EXPECT_FALSE(m_cam.LogOf("/open").at(0).HasHeader("Authorization"));

  struct Refusal {
    const char* path;
    std::string answer;
  } refusals[] = {{"/denied", DynaAnswer("no", 401)},
                  // Longer than the caller's buffer, by its length or by what came.
                  {"/long", DynaAnswer(std::string(64, 'x'))},
                  {"/longer", camkittest::HttpAnswer(200, "OK", std::string(200, 'y'))},
                  {"/liar", "HTTP/1.0 200 OK\r\nContent-length: 100\r\n\r\nshort"}};
  for (const Refusal& c : refusals) {
    m_cam.Answer(c.path, c.answer);
    strcpy(buf, "kept");
    timeout = TRUE;
    EXPECT_FALSE(DynacolorHttpOperationRead("127.0.0.1", m_cam.Port(), "", c.path, buf, sizeof(buf), 1000, timeout))
        << c.path;
    EXPECT_FALSE(timeout) << c.path;
    EXPECT_STREQ(buf, "kept") << c.path;
  }
  // Nobody listening: the connection failed.
  const int port = m_cam.Port();
  m_cam.Stop();
  EXPECT_FALSE(DynacolorHttpOperationRead("127.0.0.1", port, "", "/len", buf, sizeof(buf), 1000, timeout));
  EXPECT_TRUE(timeout);
}

TEST_F(DynaColorReaderTest, DetectionAndDormancy) {
  m_cam.ExpectShippedProbes();
  struct Case {
    const char* shortName;
    const char* model;
    LITE_BRAND brand;
  } cases[] = {{"H0602B", "GCI-H0602B", LITE_BRAND_GRUNDIG},
               {"IP-NH06x-A", "MP13DDNWD", LITE_BRAND_ARM},
               {"ID-20", "ID-20", LITE_BRAND_VIDEOSEC},
               {"NA222", "V2-B", LITE_BRAND_DYNACOLOR},
               // Not one of the tests: the name the record held stays.
               {"ZZ9", "before", LITE_BRAND_DYNACOLOR}};
  for (const Case& c : cases) {
    m_cam.Param("Brand.ProdShortName", c.shortName);
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("before", m_cam.Port(), LITE_MANUFACTORER_NONE);
    BOOL failed = FALSE;
    ASSERT_TRUE(DynaColorAutoDetectModule(&p, failed)) << c.shortName;
    EXPECT_STREQ(p.ModelName, c.model);
    EXPECT_EQ(p.Brand, c.brand);
    EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_DYNACOLOR);
    EXPECT_EQ(p.Protocol, LITE_PROTOCOL_UDP);
  }
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/admin/param.cgi").at(0).query, "action=list&group=Brand");
  // A Grundig short name too long for the record is no model.
  m_cam.Param("Brand.ProdShortName", "H0602B" + std::string(30, 'z'));
  LITE_CONNECT_PARAM longer = camkittest::LoopbackCamera("before", m_cam.Port(), LITE_MANUFACTORER_NONE);
  BOOL failed = FALSE;
  EXPECT_FALSE(DynaColorAutoDetectModule(&longer, failed));
  EXPECT_STREQ(longer.ModelName, "before");

  // The dormant family answers only through the test registration.
  m_cam.Param("Brand.ProdShortName", "NV102");
  LITE_CONNECT_PARAM shipped = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  IPCamAutoDetectModel(&shipped);
  EXPECT_NE(shipped.Manufacturer, LITE_MANUFACTORER_DYNACOLOR);
  {
    camkittest::CFamilyRegistration reg(kDynaColorInfoRow, nullptr, {LITE_BRAND_DYNACOLOR});
    LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
    EXPECT_TRUE(IPCamAutoDetectModel(&q));
    EXPECT_STREQ(q.ModelName, "V1-B");
    EXPECT_EQ(q.Manufacturer, LITE_MANUFACTORER_DYNACOLOR);
  }

  // A camera that is not there.
  const int port = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM gone = camkittest::LoopbackCamera("before", port, LITE_MANUFACTORER_NONE);
  failed = FALSE;
  EXPECT_FALSE(DynaColorAutoDetectModule(&gone, failed));
  EXPECT_TRUE(failed);
  EXPECT_STREQ(gone.ModelName, "before");
}

}  // namespace
}  // namespace dynacolortest
