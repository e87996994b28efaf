// The Orvel2 model table's rows and groups, the answer readers, and model
// detection against the fake camera through the registry's own detection.
// The registry answers every family gives from its table are tested over
// the families together (StandIns_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "core/IPCamInfo.h"

namespace orvel2test {
namespace {

TEST(Orvel2Model, GroupsAndTheOlderModels) {
  // An empty name fails every row function but counts as a newer model.
  EXPECT_TRUE(Orvel2IsNewSupportModel(""));
  EXPECT_TRUE(Orvel2IsNewSupportModel("Super Model"));
  EXPECT_TRUE(Orvel2IsNewSupportModel("TC-151"));
  EXPECT_FALSE(Orvel2IsNewSupportModel("TC-108"));
  EXPECT_FALSE(Orvel2IsNewSupportModel("TC-130"));
  EXPECT_TRUE(Orvel2IsHuntModels("TV-202-4"));
  EXPECT_FALSE(Orvel2IsHuntModels("TV-202-"));
  EXPECT_TRUE(Orvel2IsVivoModels("TC-123"));
  EXPECT_FALSE(Orvel2IsVivoModels(""));
  EXPECT_TRUE(Orvel2IsOrvelModels("TC-128"));
  EXPECT_TRUE(Orvel2IsApproModels("TV-201-1"));
  EXPECT_FALSE(Orvel2IsApproModels("TC-151"));
  EXPECT_TRUE(Orvel2IsSupportRS485("TV-202-4"));
  EXPECT_FALSE(Orvel2IsSupportRS485("TC-129"));
  EXPECT_FALSE(Orvel2IsSupportDualStreamModel("TV-202-4"));
  // TC-110's protocol bits: TCP, UDP and HTTP.
  EXPECT_EQ(7, Orvel2SupportedProtocols("TC-110"));
  EXPECT_FALSE(Orvel2IsProtocolEnabled(LITE_PROTOCOL_TCP, "TC-108"));
  EXPECT_TRUE(Orvel2IsProtocolEnabled(LITE_PROTOCOL_HTTP, "TC-108"));
  // A well-formed name outside the table counts as a newer model: every
  // protocol is enabled for it, while the rest fail.
  EXPECT_TRUE(Orvel2IsProtocolEnabled(LITE_PROTOCOL_TCP, "XC-108"));
  EXPECT_EQ(-1, Orvel2SupportedProtocols("XC-108"));
  EXPECT_EQ(-1, Orvel2GetCamNumInfo("XC-108"));
}

TEST(Orvel2Model, TableRows) {
  const LITE_MODEL_PARAM& tv201 = sm_Orvel2ModelParam[14];
  EXPECT_STREQ("TV-201-1", tv201.Name);
  EXPECT_EQ(static_cast<DWORD>(0x5D), tv201.PTZCaps);
  EXPECT_TRUE(tv201.IsVideoServer);
  EXPECT_EQ(qvACodecG726_32, tv201.AudioCodec);
  EXPECT_EQ(static_cast<DWORD>(0xC7F), sm_Orvel2ModelParam[22].PTZCaps);
  EXPECT_EQ(qvACodecNone, sm_Orvel2ModelParam[21].AudioCodec);
  for (const LITE_MODEL_PARAM& row : sm_Orvel2ModelParam) {
    EXPECT_EQ(qvVideoCodecMJPEG, row.VideoCodec) << row.Name;
    EXPECT_EQ(1, row.CamNum) << row.Name;
  }
}

TEST(Orvel2Model, SubStreamsAndReaders) {
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(Orvel2GetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ("4~5", sub.sFrameRateRangeLow);
  EXPECT_STREQ("1~2", sub.sFrameRateRangeMin);
  EXPECT_STREQ("CIF", sub.sResolutionRangeMin);

  const char* page = "codec \r\n=MJPEG\r\nvideos=MJPEG,H264\r\nname=TC-1\r\nresolution=640x480\r\n";
  char out[8] = "x";
  EXPECT_TRUE(Orvel2GetOptionsAsString(page, "codec", out, sizeof(out)));
  EXPECT_STREQ("MJPEG", out);
  EXPECT_TRUE(Orvel2GetOptionsAsString2(page, "videos=", out, sizeof(out)));
  EXPECT_STREQ("MJPEG,H", out);  // cut to the buffer
  strcpy(out, "x");
  EXPECT_FALSE(Orvel2GetOptionsAsString2(page, "audios=", out, sizeof(out)));
  EXPECT_FALSE(Orvel2GetOptionsAsString("resolution 640", "resolution", out, sizeof(out)));
  EXPECT_STREQ("x", out);

  EXPECT_EQ(640, Orvel2GetResolutionWidth("640x480"));
  EXPECT_EQ(480, Orvel2GetResolutionHeight("640x480"));
  EXPECT_EQ(1280, Orvel2GetResolutionWidth("1280"));
  EXPECT_EQ(0, Orvel2GetResolutionHeight("1280"));
  EXPECT_EQ(640, Orvel2GetResolutionWidth("00000000000640x480"));  // cut to 15 characters
  EXPECT_EQ(0, Orvel2GetResolutionHeight("00000000000640x480"));
}

class Orvel2DetectTest : public Orvel2Test {};

TEST_F(Orvel2DetectTest, DetectionByModelNameOrProduct) {
  struct Case {
    const char* info;
    bool found;
    const char* model;  // ModelName afterwards
  };
  const Case cases[] = {
      {"model=TC-129\r\n", true, "TC-129"},
      {"model=IP8332\r\n", true, "TC-151"},
      {"brand=Fine\r\nmodel=TC-129\r\n", false, "keep"},
      {"name=TV-201\r\n", true, "TV-201"},
      {"model=XX-1\r\nproduct=TC-145\r\n", true, "TC-145"},
      {"product=nothing\r\n", false, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    m_cam.Page("/common/info.cgi", c.info);
    LITE_CONNECT_PARAM p = Record("keep", m_cam.Port());
    p.Brand = LITE_BRAND_NONE;
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    p.Protocol = LITE_PROTOCOL_UDP;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(c.found, Orvel2AutoDetectModule(&p, socketFailed) != FALSE);
    EXPECT_FALSE(socketFailed);
    EXPECT_STREQ(c.model, p.ModelName);
    if (c.found) {
      EXPECT_EQ(LITE_BRAND_TOLMO, p.Brand);
      EXPECT_EQ(LITE_MANUFACTORER_ORVEL2, p.Manufacturer);
      EXPECT_EQ(LITE_PROTOCOL_HTTP, p.Protocol);
    }
  }
  EXPECT_EQ("Basic " + Base64("admin:secret"), m_cam.LogOf("/common/info.cgi").back().Header("Authorization"));
}

}  // namespace
}  // namespace orvel2test
