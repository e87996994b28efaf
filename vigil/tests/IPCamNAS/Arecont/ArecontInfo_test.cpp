#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Arecont/ArecontIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"

namespace {

TEST(ArecontInfo, LooksModelsUpExactlyOrByPrefix) {
  EXPECT_EQ(LITE_MANUFACTORER_ARECONT, ArecontCheckManufacturer(LITE_BRAND_ARECONT, "AV3130"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, ArecontCheckManufacturer(LITE_BRAND_ARECONT, "AV31"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, ArecontCheckManufacturer(LITE_BRAND_AXIS, "AV3130"));
  EXPECT_EQ(4, ArecontGetCamNumInfo("AV8365DN"));
  EXPECT_EQ(4, ArecontGetCamNumInfo("AV83"));
  EXPECT_EQ(1, ArecontGetCamNumInfo("AV31"));
  EXPECT_EQ(-1, ArecontGetCamNumInfo(""));
  EXPECT_EQ(-1, ArecontGetCamNumInfo(std::string(31, 'A').c_str()));
  for (int i = 0; i < sm_ArecontModelCount; ++i) EXPECT_EQ(6, ArecontSupportedProtocols(sm_ArecontModelParam[i].Name));
  EXPECT_EQ(-1, ArecontSupportedProtocols("XYZ"));
  EXPECT_EQ(LITE_PROTOCOL_UDP, ArecontGetDefaultProtocol("AV2805"));
  EXPECT_EQ(LITE_PROTOCOL_NONE, ArecontGetDefaultProtocol("XYZ"));
  int di = -1, dout = -1;
  EXPECT_TRUE(ArecontGetIOInfo("AV1305", di, dout));
  EXPECT_EQ(1, di);
  EXPECT_FALSE(ArecontGetIOInfo("XYZ", di, dout));
  EXPECT_EQ(1, di);
  EXPECT_TRUE(ArecontIsSupportMD("AV8185"));
  EXPECT_STREQ("AV8185", sm_ArecontModelParam[kArecontModels.Prefix("AV8185")].Name);
}

TEST(ArecontInfo, SharedReceiverOnlyForPanoramicModelsOverUdp) {
  struct Case {
    const char* model;
    LITE_PROTOCOL protocol;
    BOOL shared;
  } const cases[] = {{"AV8180", LITE_PROTOCOL_HTTP, FALSE}, {"AV8180", LITE_PROTOCOL_UDP, TRUE},
                     {"AV8185DN", LITE_PROTOCOL_UDP, TRUE}, {"AV3130", LITE_PROTOCOL_UDP, FALSE},
                     {"AV3130", LITE_PROTOCOL_HTTP, FALSE}, {"AV836", LITE_PROTOCOL_UDP, FALSE}};
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(c.model, 80, LITE_MANUFACTORER_ARECONT, c.protocol);
    EXPECT_EQ(c.shared, ArecontUseSharedReceiver(&p)) << c.model << " " << c.protocol;
  }
  EXPECT_FALSE(ArecontUseSharedReceiver(nullptr));
}

TEST(ArecontInfo, WebPageSubStreamsAndDualStreaming) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("AV2805", 8080, LITE_MANUFACTORER_ARECONT);
  p.Brand = LITE_BRAND_ARECONT;
  QvString url;
  ASSERT_TRUE(ArecontGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("http://127.0.0.1:8080/", std::string(url));
  p.Port = 80;
  ASSERT_TRUE(ArecontGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("http://127.0.0.1", std::string(url));
  p.Brand = LITE_BRAND_AXIS;
  url = "kept";
  EXPECT_FALSE(ArecontGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("kept", std::string(url));

  p.Brand = LITE_BRAND_ARECONT;
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(ArecontGetSubStreamParam(&p, &sub));
  EXPECT_STREQ("3", sub.sFrameRateRangeLow);
  EXPECT_STREQ("half", sub.sResolutionRangeMin);
  EXPECT_STREQ("1", sub.sFrameRateRangeMin);
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_CAMERA, ArecontIsSupportDualStreaming(&p));
  strcpy(p.ModelName, "AV28");
  EXPECT_FALSE(ArecontGetSubStreamParam(&p, &sub));
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, ArecontIsSupportDualStreaming(&p));
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, ArecontIsSupportDualStreaming(nullptr));
}

TEST(ArecontInfo, ReplyParser) {
  struct Case {
    const char* reply;
    const char* key;
    bool ok;
    const char* value;
  } const cases[] = {{"model=AV3130\r\n", "model", true, "AV3130"},
                     {"imgwidth =800&imgheight=600", "imgwidth", true, "800"},
                     {"imgwidth =800&imgheight=600", "imgheight", true, "600"},
                     {"a= b c\n", "a", true, " b c"},
                     {"model:AV3130", "model", false, ""},
                     {"nothing", "model", false, ""}};
  for (const Case& c : cases) {
    char value[128] = "";
    EXPECT_EQ(c.ok, ArecontGetOptionsAsString2(c.reply, c.key, value, sizeof(value)) != 0) << c.reply;
    EXPECT_STREQ(c.value, value) << c.reply;
  }
  char small[4] = "";
  EXPECT_FALSE(ArecontGetOptionsAsString2("model=AV3130", "model", small, sizeof(small)));
}

TEST(ArecontInfo, AutoDetectNamesTheCamera) {
  vigiltest::CTestRoot root;
  camkittest::CFakeCamera cam;
  cam.Answer("/get", camkittest::HttpAnswer(200, "OK", "model=2805\r\n"));
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  BOOL socketFailed = FALSE;
  ASSERT_TRUE(ArecontAutoDetectModule(&p, socketFailed));
  EXPECT_STREQ("AV2805", p.ModelName);
  EXPECT_EQ(LITE_BRAND_ARECONT, p.Brand);
  EXPECT_EQ(LITE_MANUFACTORER_ARECONT, p.Manufacturer);
  ASSERT_EQ(1u, cam.CountOf("/get"));
  EXPECT_EQ("model=releasename", cam.LogOf("/get")[0].query);

  cam.Answer("/get", camkittest::HttpAnswer(200, "OK", "release=1\r\n"));
  LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("", cam.Port(), LITE_MANUFACTORER_NONE);
  EXPECT_FALSE(ArecontAutoDetectModule(&q, socketFailed));
  EXPECT_STREQ("", q.ModelName);
}

}  // namespace
