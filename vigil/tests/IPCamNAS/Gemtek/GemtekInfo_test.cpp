// The Gemtek model table and the registry answers from it, the reply
// parsers, the encoder settings read and written over the fake camera,
// model detection and the family's dormancy.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "IPCamNAS/Gemtek/GemtekFake.h"
#include "IPCamNAS/Gemtek/GemtekIPCamInfo.h"
#include "base/QvAssert.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace gemtektest {
namespace {

// Lines of the assertion log so far.
int InfoAssertLines() {
  std::ifstream in(QvAssertLogPath());
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find("ASSERT fail") != std::string::npos;
  return n;
}

TEST(GemtekModels, TableAndLookups) {
  EXPECT_STREQ(sm_GemtekModelParam[3].Name, "FB-100A");
  EXPECT_STREQ(sm_GemtekModelParam[22].Name, "B0100");
  EXPECT_EQ(sm_GemtekModelParam[10].Brand, LITE_BRAND_NETWORKCAMERA);
  EXPECT_EQ(sm_GemtekModelParam[10].VideoCodec, qvVideoCodecMPEG4);
  EXPECT_EQ(sm_GemtekModelParam[19].VideoCodec, qvVideoCodecH264);

  // "FB-100" begins row 3 ("FB-100A"), named by no row.
  EXPECT_EQ(kGemtekModels.Prefix("FB-100"), 3);
  EXPECT_EQ(kGemtekModels.Exact("FB-100"), -1);
  int di = -1, dout = -1;
  EXPECT_TRUE(GemtekGetIOInfo("FB-100", di, dout));
  EXPECT_EQ(di * 10 + dout, 10);
  EXPECT_EQ(GemtekCheckManufacturer(LITE_BRAND_BRICKCOM, "FB-100"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(GemtekCheckManufacturer(LITE_BRAND_BRICKCOM, "FB-100A"), LITE_MANUFACTORER_GEMTEK);
  EXPECT_EQ(GemtekCheckManufacturer(LITE_BRAND_NETWORKCAMERA, "FB-100A"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(GemtekCheckManufacturer(LITE_BRAND_FORENIX, "C1100"), LITE_MANUFACTORER_NONE);

  const std::string longName(31, 'F');
  for (const std::string& bad : {std::string(), longName, std::string("XYZ")}) {
    di = dout = -1;
    EXPECT_FALSE(GemtekGetIOInfo(bad.c_str(), di, dout)) << bad;
    EXPECT_EQ(di, -1);
    EXPECT_EQ(GemtekGetCamNumInfo(bad.c_str()), -1) << bad;
    EXPECT_EQ(GemtekSupportedProtocols(bad.c_str()), -1) << bad;
    EXPECT_EQ(GemtekGetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE) << bad;
    EXPECT_FALSE(GemtekIsProtocolEnabled(LITE_PROTOCOL_TCP, bad.c_str())) << bad;
    EXPECT_FALSE(GemtekIsSupportMD(bad.c_str())) << bad;
  }
  EXPECT_FALSE(GemtekGetMotionRestrictionValue(longName.c_str()));
  EXPECT_TRUE(GemtekGetMotionRestrictionValue("XYZ"));

  // HTTP only for the tunnel-capable models.
  EXPECT_FALSE(GemtekIsProtocolEnabled(LITE_PROTOCOL_HTTP, "WFB-100A"));
  EXPECT_TRUE(GemtekIsProtocolEnabled(LITE_PROTOCOL_HTTP, "FB-100A"));
  EXPECT_FALSE(GemtekIsProtocolEnabled(static_cast<LITE_PROTOCOL>(9), "FB-100A"));
  EXPECT_EQ(GemtekSupportedProtocols("WFB-100A"), 3);
  EXPECT_EQ(GemtekSupportedProtocols("FB-100A"), 7);
  EXPECT_EQ(GemtekGetDefaultProtocol("C2"), LITE_PROTOCOL_TCP);

  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {
      {80, "http://10.0.0.9"}, {0, "http://10.0.0.9"}, {-3, "http://10.0.0.9"}, {8080, "http://10.0.0.9:8080/"}};
  for (const UrlCase& c : urls) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("D1", c.port, LITE_MANUFACTORER_GEMTEK);
    strcpy(p.HostIP, "10.0.0.9");
    QvString url("kept");
    ASSERT_TRUE(GemtekGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, c.url);
  }

  // The dual-stream check wants the whole name and no length check.
  LITE_CONNECT_PARAM rec = camkittest::LoopbackCamera("B1100", 80, LITE_MANUFACTORER_GEMTEK);
  EXPECT_EQ(GemtekIsSupportDualStreaming(&rec), kDUAL_STREAM_SUPPORT_CAMERA);
  strcpy(rec.ModelName, "B11");
  EXPECT_EQ(GemtekIsSupportDualStreaming(&rec), kDUAL_STREAM_SUPPORT_NONE);
  memset(rec.ModelName, 'B', sizeof(rec.ModelName));
  EXPECT_EQ(GemtekIsSupportDualStreaming(&rec), kDUAL_STREAM_SUPPORT_NONE);
  EXPECT_EQ(GemtekIsSupportDualStreaming(nullptr), kDUAL_STREAM_SUPPORT_NONE);
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(GemtekGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ(sub.sFrameRateRangeLow, "10");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "4");
  EXPECT_STREQ(sub.sResolutionRangeMin, "cif");

  // Every row's brand and name for any brand of the table.
  int count = 0;
  const LITE_MODEL_PARAM* models = GemtekGetModelParam(LITE_BRAND_FORENIX, &count);
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(count, 23);
  EXPECT_STREQ(models[0].Name, "WFB-100A");
  EXPECT_EQ(models[22].Brand, LITE_BRAND_FORENIX);
  EXPECT_EQ(models[0].DINum, 0);
  EXPECT_EQ(models[0].MaxWidth, 0);
  EXPECT_EQ(GemtekGetModelParam(LITE_BRAND_AXIS, &count), nullptr);
  EXPECT_EQ(count, -1);
}

// The assertion log lives under the test root.
class GemtekParsers : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
};

TEST_F(GemtekParsers, ValuesByParser) {
  const char reply[] = "name = 'front door'\r\nport=8554;x\r\nlist=\"1,2,3\" tail\r\nsize='640,400'\r\nbad==7\r\nlast=";
  char out[32];
  struct Case {
    BOOL (*parse)(const char*, const char*, char*, int);
    const char* key;
    BOOL ok;
    const char* value;
  } cases[] = {
      {GemtekGetOptionsAsString, "name", TRUE, "front door"}, {GemtekGetOptionsAsString, "port", TRUE, "8554;x"},
      {GemtekGetOptionsAsString, "missing", FALSE, "kept"},   {GemtekGetOptionsAsString2, "list=", TRUE, "1,2,3"},
      {GemtekGetOptionsAsString3, "list=", TRUE, "1"},        {GemtekGetOptionsAsString2, "name", TRUE, "="},
      {GemtekGetOptionsAsString2, "last=", TRUE, ""},
  };
  for (const Case& c : cases) {
    strcpy(out, "kept");
    EXPECT_EQ(c.parse(reply, c.key, out, sizeof(out)), c.ok) << c.key;
    EXPECT_STREQ(out, c.value) << c.key;
  }
  int n = -1, m = -1;
  EXPECT_TRUE(GemtekGetOptionsAsInt(reply, "port", n));
  EXPECT_EQ(n, 8554);
  n = -1;
  EXPECT_FALSE(GemtekGetOptionsAsInt(reply, "bad", n));   // one '=' only
  EXPECT_FALSE(GemtekGetOptionsAsInt(reply, "name", n));  // not a number
  EXPECT_EQ(n, -1);
  EXPECT_TRUE(GetOptionsAsInt2(reply, "size", n, m));
  EXPECT_EQ(n * 1000 + m, 640400);
  EXPECT_TRUE(GetOptionsAsInt(reply, "bad", n));
  EXPECT_EQ(n, 7);

  // A value longer than the caller's buffer is refused, never cut or
  // written past it.
  char tiny[4] = "abc";
  EXPECT_FALSE(GemtekGetOptionsAsString(reply, "name", tiny, sizeof(tiny)));
  EXPECT_FALSE(GemtekGetOptionsAsString2(reply, "list=", tiny, sizeof(tiny) - 1));
  EXPECT_STREQ(tiny, "abc");
  // A key that ends the text is a broken reply.
  const int asserts = InfoAssertLines();
  EXPECT_FALSE(GemtekGetOptionsAsString("a=1\r\nkey", "key", out, sizeof(out)));
  EXPECT_EQ(InfoAssertLines(), asserts + 1);
  EXPECT_FALSE(GemtekGetOptionsAsString(nullptr, "key", out, sizeof(out)));
  EXPECT_FALSE(GemtekGetOptionsAsString(reply, "", out, sizeof(out)));
}

class GemtekCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, LITE_BRAND brand = LITE_BRAND_BRICKCOM) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_GEMTEK);
    p.Brand = brand;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CGemtekFakeCamera m_cam;
};

TEST_F(GemtekCameraTest, ReadsTheSettings) {
  LITE_CONNECT_PARAM p = Record("FB-100A");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(GemtekGetVideoParam(&p, &v));
  EXPECT_EQ(v.QualityValueList, "10;20;30;40;50;60");
  EXPECT_EQ(v.QualityValue, "40");
  EXPECT_EQ(v.ResolutionValue, "1280x800");
  EXPECT_EQ(v.ResolutionValueList, "1280x800;640x400;320x192");
  EXPECT_EQ(v.VideoFormatList, 7u);
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_H264);
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_TRUE(v.bEnableAudio);
  EXPECT_EQ(v.FramerateValue, "25");
  const std::string auth = m_cam.LogOf("/cgi-bin/channels.cgi").at(0).Header("Authorization");
  EXPECT_EQ(auth, "Basic " + camkittest::Base64("admin:secret"));

  // Bit-rate lists by the record's brand; another brand keeps the lists.
  m_cam.Param("video.format.constantBitrate", "1");
  m_cam.Param("video.format.codecType", "MJPEG");
  m_cam.Param("audio.enabled", "0");
  struct BrandCase {
    LITE_BRAND brand;
    const char* values;
  } brands[] = {{LITE_BRAND_BRICKCOM, "64;128;256;384;512;768;1500;2000;4000;6000;8000;10000;12000"},
                {LITE_BRAND_NETWORKCAMERA, "64;128;256;384;512;768;1000;1500;2000;4000;6000;8000;10000;12000"},
                {LITE_BRAND_FORENIX, "kept"}};
  for (const BrandCase& c : brands) {
    LITE_CONNECT_PARAM q = Record("FD-100Ae", c.brand);
    CAMERA_VIDEO_PARAM w;
    w.QualityValueList = "kept";
    EXPECT_TRUE(GemtekGetVideoParam(&q, &w));
    EXPECT_EQ(w.QualityValueList, c.values);
    EXPECT_EQ(w.QualityValue, "2000");
    EXPECT_EQ(w.VideoFormatList, 3u);  // no H.264 on this model
    EXPECT_EQ(w.VideoFormatValue, COMPRESS_MJPEG);
    EXPECT_FALSE(w.bEnableAudio);
  }

  // Constant bit rate 2: the quality fields stay, reading goes on; no
  // height: the resolution stays.
  m_cam.Param("video.format.constantBitrate", "2");
  m_cam.Param("video.format.resolutionHeight", "", true);
  CAMERA_VIDEO_PARAM w;
  w.QualityValue = "q";
  w.ResolutionValue = "r";
  EXPECT_TRUE(GemtekGetVideoParam(&p, &w));
  EXPECT_EQ(w.QualityValue, "q");
  EXPECT_EQ(w.ResolutionValue, "r");
  EXPECT_EQ(w.FramerateValue, "25");

  // A missing key fails with what was read before it kept.
  m_cam.Param("audio.enabled", "", true);
  CAMERA_VIDEO_PARAM missing;
  const int asserts = InfoAssertLines();
  EXPECT_FALSE(GemtekGetVideoParam(&p, &missing));
  EXPECT_EQ(missing.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_FALSE(missing.bHasAudio);
  EXPECT_EQ(InfoAssertLines(), asserts + 1);

  // A camera that does not answer: success, nothing changed.
  m_cam.SetFault("/cgi-bin/channels.cgi", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 404 Not Found"});
  CAMERA_VIDEO_PARAM none;
  none.QualityValue = "q";
  EXPECT_TRUE(GemtekGetVideoParam(&p, &none));
  EXPECT_EQ(none.QualityValue, "q");
  EXPECT_EQ(none.VideoFormatList, 0u);
}

TEST_F(GemtekCameraTest, FrameRatesByBrandFirmwareAndCodec) {
  m_cam.Page("/cgi-bin/capability.cgi",
             "MPEG4frameRate=1,2,3,5,10,15\r\nMJPEGframeRate=1,2,3,4,5,6,7,8,9,10,11,12,"
             "13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30\r\n");
  struct Case {
    const char* codec;
    const char* firmware;
    bool asked;           // the capability page was asked
    const char* plain;    // the plain value list ("" when Ext)
    const char* ext1280;  // the "1280x800" Ext values ("" when plain)
  } cases[] = {
      {"H264", "v3.0.5", true, "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30", ""},
      {"H264", "v3.0.6", false, "", "2;3;5;7;10;15;20;25;30"},
      {"H264", "v3.1.0", false, "", "2;3;5;7;10;15;20;25;30"},
      {"H264", "v4.0.0", false, "", "2;3;5;7;10;15;20;25;30"},
      {"H264", "v2.9.9", false, "2;3;5;7;10;15;20;25;30", ""},
      {"MJPEG", "v4.2.0", true, "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30", ""},
      {"MPEG4", "v2.0.0", false, "3;5;7;10;15", ""},
      {"MPEG4", "v3.0.6", false, "", "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15"},
      // Not all rates: the short choice.
      {"MPEG4", "v3.0.1", true, "2;3;5;7;10;15", ""},
      // A missing minor and patch count as 0: 3.0.0, not late.
      {"MPEG4", "v3", true, "2;3;5;7;10;15", ""},
  };
  LITE_CONNECT_PARAM p = Record("FB-100A");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.firmware);
    m_cam.Param("video.format.codecType", c.codec);
    m_cam.Page("/cgi-bin/system.cgi", std::string("productName=FB-100A\r\nfirmwareVersion=") + c.firmware + "\r\n");
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(GemtekGetVideoParam(&p, &v));
    EXPECT_EQ(m_cam.CountOf("/cgi-bin/capability.cgi"), c.asked ? 1u : 0u);
    EXPECT_EQ(v.FramerateValueList, c.plain);
    EXPECT_EQ(v.bFramerateExt, c.ext1280[0] != '\0');
    if (c.ext1280[0] != '\0') {
      ASSERT_EQ(v.FramerateValueListExt.size(), 2u);
      EXPECT_EQ(v.FramerateValueListExt[0].first, "xdefx");
      EXPECT_EQ(v.FramerateValueListExt[1].first, "1280x800");
      EXPECT_EQ(v.FramerateValueListExt[1].second, c.ext1280);
      EXPECT_EQ(v.FramerateNameListExt.size(), 2u);
    }
  }

  // NetworkCamera: four Ext pairs whatever the firmware; Forenix: none.
  LITE_CONNECT_PARAM net = Record("GE-100-CB", LITE_BRAND_NETWORKCAMERA);
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(GemtekGetVideoParam(&net, &v));
  ASSERT_EQ(v.FramerateValueListExt.size(), 4u);
  EXPECT_EQ(v.FramerateValueListExt[3].first, "320x192");
  EXPECT_EQ(v.FramerateNameListExt[1].second.substr(0, 12), "1 fps;2 fps;");
  LITE_CONNECT_PARAM forenix = Record("C1100", LITE_BRAND_FORENIX);
  CAMERA_VIDEO_PARAM f;
  const int asserts = InfoAssertLines();
  ASSERT_TRUE(GemtekGetVideoParam(&forenix, &f));
  EXPECT_EQ(InfoAssertLines(), asserts + 1);
  EXPECT_FALSE(f.bFramerateExt);
  EXPECT_TRUE(f.FramerateValueList.empty());
  EXPECT_EQ(f.FramerateValue, "25");

  // Without the system page the choices go, the rest stays.
  m_cam.SetFault("/cgi-bin/system.cgi", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 500 Error"});
  CAMERA_VIDEO_PARAM s;
  ASSERT_TRUE(GemtekGetVideoParam(&p, &s));
  EXPECT_TRUE(s.FramerateValueList.empty());
  EXPECT_TRUE(s.FramerateValue.empty());
  EXPECT_EQ(s.VideoFormatValue, COMPRESS_MPEG4);
}

TEST_F(GemtekCameraTest, WritesTheSettings) {
  LITE_CONNECT_PARAM p = Record("FB-100A");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_H264;
  v.ResolutionValue = "640x400";
  v.FramerateValue = "30";
  v.bFramerateChanged = FALSE;
  v.QualityValue = "512";
  v.bEnableAudio = TRUE;
  ASSERT_TRUE(GemtekSetVideoParam(&p, &v));
  // An unchanged frame rate is sent, and left, as 15.
  EXPECT_EQ(v.FramerateValue, "15");
  ASSERT_EQ(m_cam.Posts().size(), 1u);
  EXPECT_EQ(m_cam.Posts()[0],
            "action=update&index=1&video.format.codecType=H264&video.format.resolutionWidth=640"
            "&video.format.resolutionHeight=400&video.format.frameRate=15&video.format.bitrateInKbps=512"
            "&audio.enabled=1&video.format.constantBitrate=1");

  // MJPEG with a bit rate left over: the camera's quality is read first.
  m_cam.ClearLog();
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.bFramerateChanged = TRUE;
  v.FramerateValue = "10";
  v.bEnableAudio = FALSE;
  ASSERT_TRUE(GemtekSetVideoParam(&p, &v));
  EXPECT_EQ(v.QualityValue, "40");
  EXPECT_EQ(m_cam.Posts().at(0),
            "action=update&index=1&video.format.codecType=MJPEG&video.format.resolutionWidth=640"
            "&video.format.resolutionHeight=400&video.format.frameRate=10&video.format.quality=40"
            "&audio.enabled=0&video.format.constantBitrate=0");

  // Values from the web pages cannot add fields to the order.
  m_cam.ClearLog();
  v.VideoFormatValue = COMPRESS_MPEG4;
  v.QualityValue = "20";
  v.FramerateValue = "5&audio.enabled=1";
  ASSERT_TRUE(GemtekSetVideoParam(&p, &v));
  EXPECT_NE(m_cam.Posts().at(0).find("frameRate=5%26audio.enabled%3d1&video.format.quality=20"), std::string::npos)
      << m_cam.Posts().at(0);

  // The camera's refusal is the result.
  m_cam.SetFault("/cgi-bin/channels.cgi", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 401 Unauthorized"});
  EXPECT_FALSE(GemtekSetVideoParam(&p, &v));
}

TEST_F(GemtekCameraTest, DetectionAndDormancy) {
  m_cam.ExpectShippedProbes();
  struct Case {
    const char* product;
    BOOL found;
    const char* model;
    LITE_BRAND brand;
  } cases[] = {{"FB-100Ap", TRUE, "FB-100A", LITE_BRAND_BRICKCOM},
               {"WFB-100Ae", TRUE, "WFB-100Ae", LITE_BRAND_BRICKCOM},
               {"WGP-100-CB", TRUE, "WGP-100-CB", LITE_BRAND_NETWORKCAMERA},
               {"B0100", TRUE, "B0100", LITE_BRAND_FORENIX},
               {"FB-100", FALSE, "before", LITE_BRAND_TOLMO}};
  for (const Case& c : cases) {
    m_cam.Page("/cgi-bin/system.cgi", std::string("productName=\"") + c.product + "\"\r\nfirmwareVersion=v3.0.6\r\n");
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("before", m_cam.Port(), LITE_MANUFACTORER_NONE);
    BOOL socketFailed = FALSE;
    EXPECT_EQ(GemtekAutoDetectModule(&p, socketFailed), c.found) << c.product;
    EXPECT_STREQ(p.ModelName, c.model);
    EXPECT_EQ(p.Brand, c.brand);
    EXPECT_EQ(p.Manufacturer, c.found ? LITE_MANUFACTORER_GEMTEK : LITE_MANUFACTORER_NONE);
  }
  m_cam.Page("/cgi-bin/system.cgi", "model=FB-100A\r\n");
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("before", m_cam.Port(), LITE_MANUFACTORER_NONE);
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(GemtekAutoDetectModule(&p, socketFailed));

  // The shipped registry does not know the family; the test registration does.
  m_cam.Page("/cgi-bin/system.cgi", "productName=CB-100Ap\r\n");
  m_cam.ClearLog();
  LITE_CONNECT_PARAM shipped = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  IPCamAutoDetectModel(&shipped);
  EXPECT_NE(shipped.Manufacturer, LITE_MANUFACTORER_GEMTEK);
  {
    camkittest::CFamilyRegistration gemtek(kGemtekInfoRow, nullptr, {LITE_BRAND_BRICKCOM});
    LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
    EXPECT_TRUE(IPCamAutoDetectModel(&q));
    EXPECT_EQ(q.Manufacturer, LITE_MANUFACTORER_GEMTEK);
    EXPECT_STREQ(q.ModelName, "CB-100A");
    EXPECT_EQ(IPCamGetCamNumInfo(&q), 1);
  }
}

}  // namespace
}  // namespace gemtektest
