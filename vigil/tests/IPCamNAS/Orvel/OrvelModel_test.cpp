// The Orvel model table's rows, the answer readers, and model detection
// against the kit's fake camera, also through the registry's own detection.
// The registry answers every family gives from its table are tested over
// the families together (StandIns_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelTestUtil.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

using namespace camkittest;

// No family yet: the driver is the one to fill it in.
LITE_CONNECT_PARAM ModelRecord(const char* model, long port) {
  return LoopbackCamera(model, port, LITE_MANUFACTORER_NONE, LITE_PROTOCOL_UDP);
}

TEST(OrvelModel, TableRowsAndSubStreams) {
  EXPECT_EQ(qvVideoCodecMPEG4, sm_OrvelModelParam[2].VideoCodec);
  EXPECT_EQ(qvACodecPCM, sm_OrvelModelParam[6].AudioCodec);
  EXPECT_STREQ("ADPCM", sm_OrvelModelParam[6].AudioCodecDesc);
  // Every name but the two MPEG-4 models counts as one with a second stream.
  EXPECT_TRUE(OrvelIsSupportDualStreamModel("not-a-model"));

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
  orveltest::COrvelCamera m_cam;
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
    orveltest::COrvelCamera cam;
    cam.Answer(c.page, HttpAnswer(200, "OK", c.body));
    LITE_CONNECT_PARAM p = ModelRecord("keep", cam.Port());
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
  m_cam.ExpectShippedProbes();
  m_cam.Answer("/isystem.cgi", HttpAnswer(200, "OK", "Model=tc-163\r\n"));
  LITE_CONNECT_PARAM p = ModelRecord("", m_cam.Port());
  p.Brand = LITE_BRAND_NONE;
  p.Manufacturer = LITE_MANUFACTORER_NONE;
  EXPECT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_STREQ("TC-163", p.ModelName);
  EXPECT_EQ(LITE_MANUFACTORER_ORVEL, p.Manufacturer);
  EXPECT_EQ("Basic " + Base64("admin:secret"), m_cam.LogOf("/isystem.cgi").back().Header("Authorization"));
}

}  // namespace
