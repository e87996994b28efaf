// The Mobotix information module: registry answers from the model table,
// the option parsers and model detection from the information page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "IPCamNAS/Mobotix/MobotixFake.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

LITE_CONNECT_PARAM Record(const char* model, long port) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_MOBOTIX);
  p.Brand = LITE_BRAND_MOBOTIX;
  return p;
}

TEST(MobotixRegistryTest, AnswersFromTheTable) {
  EXPECT_EQ(LITE_MANUFACTORER_NONE, MobotixCheckManufacturer(LITE_BRAND_MOBOTIX, "M12D"));
  EXPECT_EQ(LITE_MANUFACTORER_MOBOTIX, MobotixCheckManufacturer(LITE_BRAND_MOBOTIX, "M12D-IT"));
  EXPECT_EQ(LITE_MANUFACTORER_NONE, MobotixCheckManufacturer(LITE_BRAND_AXIS, "M12D-IT"));
  int di = -1, dout = -1;
  EXPECT_TRUE(MobotixGetIOInfo("D22M", di, dout));
  EXPECT_EQ(2, di);
  EXPECT_EQ(2, dout);
  EXPECT_TRUE(MobotixGetIOInfo("T24M", di, dout));
  EXPECT_EQ(8, di);
  EXPECT_EQ(3, dout);
  EXPECT_EQ(4, MobotixSupportedProtocols("T24M"));
  EXPECT_EQ(-1, MobotixSupportedProtocols("X"));
  EXPECT_EQ(-1, MobotixSupportedProtocols(std::string(31, 'M').c_str()));
  EXPECT_FALSE(MobotixIsProtocolEnabled(LITE_PROTOCOL_TCP, "M10D"));
  EXPECT_TRUE(MobotixIsProtocolEnabled(LITE_PROTOCOL_HTTP, "M10D"));
  EXPECT_EQ(LITE_PROTOCOL_HTTP, MobotixGetDefaultProtocol("M10"));
  EXPECT_EQ(1, MobotixGetCamNumInfo("Q24M"));
  EXPECT_TRUE(MobotixIsSupportMD("D24M"));
  QvString url;
  LITE_CONNECT_PARAM p = Record("D24M-Sec", 8080);
  EXPECT_TRUE(MobotixGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("http://127.0.0.1:8080/", url);
  for (long port : {80L, 0L}) {
    p = Record("D24M-Sec", port);
    EXPECT_TRUE(MobotixGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ("http://127.0.0.1", url);
  }
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_CAMERA, MobotixIsSupportDualStreaming(&p));
  snprintf(p.ModelName, sizeof(p.ModelName), "D24M");
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, MobotixIsSupportDualStreaming(&p));
  SUB_STREAM_PARAM sub;
  EXPECT_TRUE(MobotixGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ("3", sub.sFrameRateRangeLow);
  EXPECT_STREQ("QCIF", sub.sResolutionRangeMin);
}

TEST(MobotixParserTest, Values) {
  char value[16];
  EXPECT_TRUE(MobotixGetOptionsAsString2("framerate100=1250\r\nquality=60", "framerate100=", value));
  EXPECT_STREQ("1250", value);
  EXPECT_TRUE(MobotixGetOptionsAsString3("size=\"640x480\"", "size=", value));
  EXPECT_STREQ("640", value);
  const std::string longValue = "name=" + std::string(30, 'n');
  EXPECT_TRUE(MobotixGetOptionsAsString2(longValue.c_str(), "name=", value));
  EXPECT_EQ(15u, strlen(value));
  EXPECT_FALSE(MobotixGetOptionsAsString2("quality=60", "size=", value));
  EXPECT_TRUE(MobotixMDGetOptionsAsString("events = VM;x", "events", value));
  EXPECT_STREQ(" VM", value);
  EXPECT_FALSE(MobotixMDGetOptionsAsString("events VM", "events", value));
}

class MobotixDetectTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Detect(const std::string& page, BOOL* result) {
    m_cam.Answer("/control/camerainfo", camkittest::HttpAnswer(200, "OK", page));
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("before", m_cam.Port(), LITE_MANUFACTORER_NONE);
    BOOL socketFailed = FALSE;
    *result = MobotixAutoDetectModule(&p, socketFailed);
    return p;
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  mobotixtest::CMobotixFakeCamera m_cam;
};

TEST_F(MobotixDetectTest, ModelFromTheInformationPage) {
  struct Case {
    const char* page;
    BOOL result;
    const char* model;
  };
  for (const Case& c : {Case{"D24M -Sec M10D", TRUE, "M10D"}, Case{"Model D24M-Sec", TRUE, "D24M-Sec"},
                        Case{"D24M, -Sec, D22M", TRUE, "D22M-Sec"}, Case{"Q24M-Basic", TRUE, "Q24M-Basic"},
                        Case{"Q24M only", FALSE, "before"}}) {
    BOOL result = FALSE;
    LITE_CONNECT_PARAM p = Detect(c.page, &result);
    EXPECT_EQ(c.result, result) << c.page;
    EXPECT_STREQ(c.model, p.ModelName) << c.page;
    if (result) {
      EXPECT_EQ(LITE_BRAND_MOBOTIX, p.Brand);
      EXPECT_EQ(LITE_MANUFACTORER_MOBOTIX, p.Manufacturer);
    }
  }
}

}  // namespace
