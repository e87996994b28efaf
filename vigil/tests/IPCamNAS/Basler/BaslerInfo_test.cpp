// The Basler model table and the registry answers from it, the reply
// grammar and the text helpers, the encoder settings read and written over
// the fake camera, model detection and the family's dormancy.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "IPCamNAS/Basler/BaslerFake.h"
#include "IPCamNAS/Basler/BaslerIPCamInfo.h"
#include "base/QvAssert.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace baslertest {
namespace {

int InfoAssertLines() {
  std::ifstream in(QvAssertLogPath());
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find("ASSERT fail") != std::string::npos;
  return n;
}

TEST(BaslerModels, RegistryAnswers) {
  EXPECT_EQ(BaslerCheckManufacturer(LITE_BRAND_BASLER, "BIP-640c"), LITE_MANUFACTORER_BASLER);
  EXPECT_EQ(BaslerCheckManufacturer(LITE_BRAND_TOLMO, "BIP-640c"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(BaslerCheckManufacturer(LITE_BRAND_BASLER, "BIP-640"), LITE_MANUFACTORER_NONE);

  // Other lookups take the first row the name begins: "BIP-640" is row 3,
  // "BIP-1" row 0.
  EXPECT_EQ(BaslerGetCamNumInfo("BIP-640"), 1);
  EXPECT_EQ(kBaslerModels.Prefix("BIP-1"), 0);
  int di = -1, dout = -1;
  EXPECT_TRUE(BaslerGetIOInfo("BIP-640", di, dout));
  EXPECT_EQ(di * 10 + dout, 11);
  EXPECT_TRUE(BaslerIsSupportMD("BIP-D1000c-dn"));
  EXPECT_EQ(BaslerSupportedProtocols("BIP-1600c"), IPCAM_SUPPORTED_PROTOCOL_TCP | IPCAM_SUPPORTED_PROTOCOL_UDP);
  EXPECT_EQ(BaslerGetDefaultProtocol("BIP-1600c"), LITE_PROTOCOL_TCP);
  EXPECT_TRUE(BaslerIsProtocolEnabled(LITE_PROTOCOL_UDP, "BIP-1600c"));
  EXPECT_FALSE(BaslerIsProtocolEnabled(LITE_PROTOCOL_HTTP, "BIP-1600c"));
  EXPECT_EQ(sm_BaslerModelParam[2].MaxWidth * 10000 + sm_BaslerModelParam[2].MaxHeight, 16001200);
  EXPECT_EQ(g_iaModelSupportFrameRateNumber[2], 5);

  const std::string longName(31, 'B');
  for (const std::string& bad : {std::string(), longName, std::string("XYZ")}) {
    di = dout = -1;
    EXPECT_FALSE(BaslerGetIOInfo(bad.c_str(), di, dout)) << bad;
    EXPECT_EQ(di, -1);
    EXPECT_EQ(BaslerGetCamNumInfo(bad.c_str()), -1) << bad;
    EXPECT_EQ(BaslerSupportedProtocols(bad.c_str()), -1) << bad;
    EXPECT_EQ(BaslerGetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE) << bad;
    EXPECT_FALSE(BaslerIsProtocolEnabled(LITE_PROTOCOL_TCP, bad.c_str())) << bad;
    EXPECT_FALSE(BaslerIsSupportMD(bad.c_str())) << bad;
  }

  // Motion restriction: the two 1300 day/night models by their whole names.
  EXPECT_EQ(BaslerGetMotionRestrictionValue("BIP-1300c-dn"), 1);
  EXPECT_EQ(BaslerGetMotionRestrictionValue("BIP-D1300c-dn"), 1);
  EXPECT_EQ(BaslerGetMotionRestrictionValue("BIP-1300c"), 0);
  EXPECT_EQ(BaslerGetMotionRestrictionValue("BIP-1300c-d"), 0);

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("BIP-640c", 80, LITE_MANUFACTORER_BASLER);
  QvString url;
  EXPECT_TRUE(BaslerGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1");
  p.Port = 8080;
  EXPECT_TRUE(BaslerGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1:8080/");
  snprintf(p.ModelName, sizeof(p.ModelName), "XYZ");
  EXPECT_FALSE(BaslerGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_FALSE(BaslerGetWebInterfaceUrl(nullptr, url, nullptr));
}

TEST(BaslerGrammar, ResultsInOrderAndPastTheEnd) {
  const QvString reply("Return_0=JPEG\nReturn_1=\nReturn_2=a b\n");
  QvString r;
  size_t begin = 0, end = 0;
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(ParseOneResult(reply, r, begin, end));
    got.push_back(r);
  }
  // The fourth call finds no further result: an empty value, no error.
  EXPECT_EQ(got, (std::vector<std::string>{"JPEG", "", "a b", ""}));
}

TEST(BaslerGrammar, TextHelpers) {
  EXPECT_EQ(GetFrameRate("Fps_25"), "Fps_25");
  EXPECT_EQ(GetFrameRate("Fps_7"), "Fps_10");

  int length = 0;
  EXPECT_TRUE(IsSafeString2("abc", 4, &length));
  EXPECT_EQ(length, 3);
}

TEST(BaslerGrammar, QueryReplyFillsTheRecord) {
  vigiltest::CTestRoot root;  // the assertion log
  struct Case {
    const char* encoder;
    const char* mode;
    eCompressType format;
    const char* resolutions;
    const char* qualities;
    const char* value;
  } cases[] = {
      {"JPEG", "VBR", COMPRESS_MJPEG, "Scale_1_1;Scale_1_2;Scale_1_4;Scale_1_8",
       "1;5;10;15;20;25;30;35;40;45;50;55;60;65;70;75;80;85;90;95;100", "57"},
      {"JPEG", "CBR", COMPRESS_MJPEG, "Scale_1_1;Scale_1_2;Scale_1_4;Scale_1_8",
       "100;200;400;800;1600;3200;6400;12800;25600;40000", "3000"},
      {"MPEG4", "CBR", COMPRESS_MPEG4, "Scale_1_1;Scale_1_2;Scale_1_4", "32;64;128;256;512;1024;2048;4000", "3000"},
      {"H_264", "VBR", COMPRESS_H264, "Scale_1_1;Scale_1_2;Scale_1_4",
       "1;5;10;15;20;25;30;35;40;45;50;55;60;65;70;75;80;85;90;95;100", "57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoder) + " " + c.mode);
    const std::string reply = std::string("Return_0=") + c.encoder + "\nReturn_1=" + c.mode +
                              "\nReturn_2=57\nReturn_3=3000\nReturn_4=0\nReturn_5=Fps_7\nReturn_6=8554\n"
                              "Return_7=0\nReturn_8=640\nReturn_9=480\nReturn_10=Scale_1_4\nReturn_11=1\n";
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(ParseBasler_query_cgi(reply.c_str(), &v));
    EXPECT_EQ(v.VideoFormatList, 7u);
    EXPECT_EQ(v.VideoFormatValue, c.format);
    EXPECT_EQ(v.ResolutionValueList, c.resolutions);
    EXPECT_EQ(v.QualityValueList, c.qualities);
    EXPECT_EQ(v.QualityNameList, c.qualities);
    EXPECT_EQ(v.QualityValue, c.value);
    EXPECT_EQ(v.FramerateValue, "Fps_10");
    EXPECT_EQ(v.ResolutionValue, "Scale_1_4");
  }
  // An unknown encoder mode keeps the quality lists: an assertion line.
  CAMERA_VIDEO_PARAM v;
  v.QualityValueList = "kept";
  const int asserts = InfoAssertLines();
  EXPECT_TRUE(ParseBasler_query_cgi("Return_0=MPEG4\nReturn_1=ABR\nReturn_2=9\n", &v));
  EXPECT_EQ(v.QualityValueList, "kept");
  EXPECT_EQ(v.QualityValue, "9");
  EXPECT_EQ(InfoAssertLines(), asserts + 1);
  EXPECT_FALSE(ParseBasler_query_cgi(nullptr, &v));
}

class BaslerSettingsTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model = "BIP-640c") {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_BASLER);
    p.Brand = LITE_BRAND_BASLER;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CBaslerFakeCamera m_cam;
};

TEST_F(BaslerSettingsTest, ReadSnapsTheQualityToItsList) {
  struct Case {
    const char* encoder;
    const char* mode;
    const char* quality;
    const char* bitrate;
    const char* reported;
    const char* order;  // "" when nothing may be sent
  } cases[] = {
      {"MPEG4", "CBR", "50", "3000", "2048", "Stream.Bitrate=2048"},
      {"H_264", "VBR", "57", "3000", "55", "Stream.Quality=55"},
      {"H_264", "VBR", "3", "0", "1", "Stream.Quality=1"},
      {"H_264", "VBR", "100", "0", "100", ""},
      {"H_264", "VBR", "0", "0", "0", ""},
      {"JPEG", "CBR", "50", "45000", "45000", ""},
      {"JPEG", "CBR", "50", "40000", "40000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.quality + "/" + c.bitrate);
    m_cam.Set("Stream.EncoderType", c.encoder);
    m_cam.Set("Stream.EncoderMode", c.mode);
    m_cam.Set("Stream.Quality", c.quality);
    m_cam.Set("Stream.Bitrate", c.bitrate);
    m_cam.ClearOrders();
    LITE_CONNECT_PARAM p = Record();
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(BaslerGetVideoParam(&p, &v));
    EXPECT_EQ(v.QualityValue, c.reported);
    std::vector<std::string> orders{"Stream.StreamSelector=0", "Global.OperationMode=Configure"};
    if (c.order[0] != '\0') {
      orders.insert(orders.end(), {"Stream.StreamSelector=0", "Global.OperationMode=Configure", c.order});
    }
    EXPECT_EQ(m_cam.Orders(), orders);
  }
}

TEST_F(BaslerSettingsTest, FrameRateListsFollowTheModel) {
  struct Case {
    const char* model;
    const char* values;
  } cases[] = {
      {"BIP-1600c", "Fps_2_5;Fps_5;Fps_6_25;Fps_10;Fps_12_5"},
      {"BIP-D1300c-dn", "Fps_2_5;Fps_5;Fps_6_25;Fps_10;Fps_12_5;Fps_15;Fps_20;Fps_25"},
      {"BIP-640c", "Fps_2_5;Fps_5;Fps_6_25;Fps_10;Fps_12_5;Fps_15;Fps_20;Fps_25;Fps_30"},
      // No row of that whole name: every rate.
      {"BIP-16", "Fps_2_5;Fps_5;Fps_6_25;Fps_10;Fps_12_5;Fps_15;Fps_20;Fps_25;Fps_30"},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(BaslerGetVideoParam(&p, &v)) << c.model;
    EXPECT_EQ(v.FramerateValueList, c.values) << c.model;
    EXPECT_EQ(v.FramerateValue, "Fps_15") << c.model;
  }
}

TEST_F(BaslerSettingsTest, ReadFailsWhenTheCameraDoesNotAnswer) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM v;
  v.QualityValue = "untouched";
  // No stream selection: nothing read.
  m_cam.Refuse("Stream.StreamSelector.SetValue");
  EXPECT_FALSE(BaslerGetVideoParam(&p, &v));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/param_if.cgi"), 1u);
  m_cam.Refuse("Stream.StreamSelector.SetValue", false);
  // The twelve values refused: FALSE, nothing parsed, nothing sent after.
  m_cam.Refuse("Stream.EncoderType.GetValue");
  m_cam.ClearLog();
  EXPECT_FALSE(BaslerGetVideoParam(&p, &v));
  EXPECT_EQ(v.QualityValue, "untouched");
  EXPECT_EQ(v.VideoFormatList, 0u);
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/param_if.cgi"), 3u);
}

TEST_F(BaslerSettingsTest, WriteSendsEachSettingThenNormalMode) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM v;
  v.bFormatChanged = TRUE;
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.QualityValue = "75";
  v.FramerateValue = "Fps_25";
  v.ResolutionValue = "Scale_1_4";
  // The mode the camera reports after the format order decides the quality
  // order.
  m_cam.Set("Stream.EncoderMode", "VBR");
  EXPECT_TRUE(BaslerSetVideoParam(&p, &v));
  EXPECT_EQ(m_cam.Orders(),
            (std::vector<std::string>{"Stream.StreamSelector=0", "Global.OperationMode=Configure",
                                      "Stream.EncoderType=JPEG", "Stream.Quality=75", "Sensor.FrameRateMode=Fps_25",
                                      "Stream.OutputScaling=Scale_1_4", "Global.OperationMode=Normal"}));

  // CBR takes the bit rate; another mode neither; an unchanged format is
  // not sent. A value stays one argument of its order.
  m_cam.Set("Stream.EncoderMode", "CBR");
  m_cam.ClearOrders();
  v.bFormatChanged = FALSE;
  v.QualityValue = "2048";
  v.ResolutionValue = "Scale_1_1&Action_1=Global.OperationMode.SetValue";
  EXPECT_TRUE(BaslerSetVideoParam(&p, &v));
  EXPECT_EQ(m_cam.Orders(),
            (std::vector<std::string>{"Stream.StreamSelector=0", "Global.OperationMode=Configure",
                                      "Stream.Bitrate=2048", "Sensor.FrameRateMode=Fps_25",
                                      "Stream.OutputScaling=Scale_1_1&Action_1=Global.OperationMode.SetValue",
                                      "Global.OperationMode=Normal"}));
  m_cam.Set("Stream.EncoderMode", "ABR");
  m_cam.ClearOrders();
  EXPECT_TRUE(BaslerSetVideoParam(&p, &v));
  EXPECT_EQ(m_cam.Orders().size(), 5u);

  // A refused order is an assertion line; the rest still go.
  m_cam.Refuse("Sensor.FrameRateMode.SetValue");
  m_cam.ClearOrders();
  const int asserts = InfoAssertLines();
  EXPECT_TRUE(BaslerSetVideoParam(&p, &v));
  EXPECT_EQ(InfoAssertLines(), asserts + 1);
  EXPECT_EQ(m_cam.Orders().back(), "Global.OperationMode=Normal");
}

TEST_F(BaslerSettingsTest, WriteFailsWithoutTheTwelveValues) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM v;
  v.QualityValue = "75";
  v.FramerateValue = "Fps_25";
  v.ResolutionValue = "Scale_1_4";
  m_cam.Refuse("Stream.EncoderType.GetValue");
  EXPECT_FALSE(BaslerSetVideoParam(&p, &v));
  EXPECT_EQ(m_cam.Orders(), (std::vector<std::string>{"Stream.StreamSelector=0", "Global.OperationMode=Configure"}));
}

TEST_F(BaslerSettingsTest, DetectionByModelName) {
  LITE_CONNECT_PARAM p = Record("");
  BOOL socketFailed = 7;
  ASSERT_TRUE(BaslerAutoDetectModule(&p, socketFailed));
  EXPECT_STREQ(p.ModelName, "BIP-640c");
  EXPECT_EQ(p.Brand, LITE_BRAND_BASLER);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_BASLER);
  EXPECT_EQ(socketFailed, 7);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/param_if.cgi").at(0).query, "NumActions=1&Action_0=SysInfo.ModelName.GetValue");

  // A name of no row, or a prefix of one, is no model.
  for (const char* name : {"BIP-640", "BIP-640c-x"}) {
    m_cam.Set("SysInfo.ModelName", name);
    LITE_CONNECT_PARAM q = Record("");
    q.Brand = LITE_BRAND_TOLMO;
    EXPECT_FALSE(BaslerAutoDetectModule(&q, socketFailed)) << name;
    EXPECT_STREQ(q.ModelName, "");
    EXPECT_EQ(q.Brand, LITE_BRAND_TOLMO);
  }
}

TEST_F(BaslerSettingsTest, DormantUntilRegistered) {
  m_cam.ExpectShippedProbes();
  m_cam.Set("SysInfo.ModelName", "BIP-1300c-dn");
  LITE_CONNECT_PARAM shipped = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  IPCamAutoDetectModel(&shipped);
  EXPECT_NE(shipped.Manufacturer, LITE_MANUFACTORER_BASLER);
  camkittest::CFamilyRegistration basler(kBaslerInfoRow, nullptr, {LITE_BRAND_BASLER});
  LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  EXPECT_TRUE(IPCamAutoDetectModel(&q));
  EXPECT_EQ(q.Manufacturer, LITE_MANUFACTORER_BASLER);
  EXPECT_STREQ(q.ModelName, "BIP-1300c-dn");
  EXPECT_EQ(IPCamMotionRestrictionNum(&q), 1);
}

}  // namespace
}  // namespace baslertest
