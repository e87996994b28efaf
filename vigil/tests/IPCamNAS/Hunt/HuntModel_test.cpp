// The Hunt model table's rows and predicates, the answer readers, and model
// detection against the fake camera through the registry's own detection.
// The registry answers every family gives from its table are tested over
// the families together (StandIns_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Hunt/HuntTestUtil.h"
#include "core/IPCamInfo.h"

namespace hunttest {
namespace {

// Checks fixed rows of the Hunt tables, then the name predicates and text readers on literal
// input, and last the detection over real requests to the fake camera. The first three tests call
// the functions directly and need no camera. The detection test swaps the answer of
// "/GetCameraMode.cgi" before a call and then looks at what the call wrote into the connect
// record. Rows are addressed by index, so a model inserted ahead of them shifts the expected
// values.
TEST(HuntModel, TableRowsAndPredicates) {
  const LITE_MODEL_PARAM& h264 = sm_HuntModelParam[25];
  EXPECT_STREQ("MJPEG H264", h264.VideoCodecDesc);
  EXPECT_EQ(qvACodecG711, h264.AudioCodec);
  EXPECT_EQ(0u, h264.PTZCaps);
  EXPECT_STREQ("MJPEG MPEG4", sm_HuntModelParam[6].VideoCodecDesc);
  EXPECT_EQ(0x5Du, sm_HuntModelParam[6].PTZCaps);
  EXPECT_EQ(qvACodecPCM, sm_HuntModelParam[6].AudioCodec);
  EXPECT_STREQ("N/A", sm_HuntModelParam[6].AudioCodecDesc);
  EXPECT_EQ(700, sm_HuntModelParam[21].MaxWidth);
  EXPECT_TRUE(sm_HuntModelParam[21].IsVideoServer);
  EXPECT_STREQ("sxga;vga;qvga;qqvga", sm_HuntModelResolution[9]);
  EXPECT_STREQ("vga;qvga;qcif", sm_HuntModelResolution[23]);

  EXPECT_FALSE(NotSupportAudioModel("TC-161"));
  // "TC-17" is the front part of "TC-170", yet the two give opposite answers, so a match on the
  // shorter text must not decide for the longer name.
  EXPECT_FALSE(IsNotSupportH264("TC-170"));
  EXPECT_TRUE(IsNotSupportH264("TC-17"));
  LITE_CONNECT_PARAM p = Record("TCP-VM501", 80);
  EXPECT_TRUE(IsTwoMegaPixelIPcam(p));
  EXPECT_TRUE(IsSxgaSeries("TCMA-99"));
  EXPECT_FALSE(IsSxgaSeries("TC-168"));
}

TEST(HuntModel, DualStreamAndSubStreamRanges) {
  LITE_CONNECT_PARAM p = Record("TC-172", 80);
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_CAMERA, HuntIsSupportDualStreaming(&p));
  // The same record is renamed in place, so the answer has to follow the name alone. A null record
  // gives the same result as a name without dual streaming.
  strcpy(p.ModelName, "TC-17");
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, HuntIsSupportDualStreaming(&p));
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, HuntIsSupportDualStreaming(nullptr));
  SUB_STREAM_PARAM sub;
  // The ranges do not depend on a record: null is accepted and the structure is still filled.
  ASSERT_TRUE(HuntGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ("MJPEG", sub.sFormatLow);
  EXPECT_STREQ("1~3", sub.sFrameRateRangeLow);
  EXPECT_STREQ("cif", sub.sResolutionRangeLow);
  EXPECT_STREQ("0.1~1.5", sub.sFrameRateRangeMin);
  EXPECT_STREQ("cif", sub.sResolutionRangeMin);
}

TEST(HuntModel, ReadersTakeQuotedValuesAndStopAtTheirEnds) {
  struct Case {
    const char* text;
    const char* key;
    int size;
    BOOL found;
    const char* value;
  };
  // The key is found as plain text, not as a whole word: "Audio" meets "Audio_Type=2" first and
  // gives "_Type=2". One '=', blanks and a quote ahead of the value are dropped, and the value
  // ends at a quote, a line end or '<'. A size of 7 leaves six characters and the terminator, so
  // "TC-172-long-name" becomes "TC-172".
  const Case cases[] = {
      {"Mode=\"h264\"\r\n", "Mode", 32, TRUE, "h264"},
      {"Audio_Type=2\r\nAudio=1\r\n", "Audio", 32, TRUE, "_Type=2"},
      {"x=1\r\nmode= mjpeg<br>", "mode=", 32, TRUE, "mjpeg"},
      {"Name=\r\n", "Name", 32, TRUE, ""},
      {"Fps=25", "Fps", 32, TRUE, "25"},
      {"CameraMode=TC-172-long-name\r\n", "CameraMode", 7, TRUE, "TC-172"},  // cut to the buffer
      {"Fps=25", "VBR", 32, FALSE, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Refilled for each case, so an empty value that was found ("") differs from a missing key,
    // which leaves the buffer as it was.
    char out[32] = "untouched";
    EXPECT_EQ(c.found, HuntGetParameterAsString(c.text, c.key, out, c.size));
    EXPECT_STREQ(c.value, out);
  }
  char out[32] = "x";
  // This reader insists on '='. It skips blanks and line breaks ahead of it, and keeps quotes and
  // inner blanks up to the line end.
  EXPECT_FALSE(HuntGetOptionsAsString("Mode h264", "Mode", out, sizeof(out)));
  EXPECT_TRUE(HuntGetOptionsAsString("Mode \r\n=\"h264\" x\r\n", "Mode", out, sizeof(out)));
  EXPECT_STREQ("\"h264\" x", out);
  // The second variant needs no '=' and returns only what stands between the quotes.
  EXPECT_TRUE(HuntGetOptionsAsString1("Mode \"h264\" x", "Mode", out, sizeof(out)));
  EXPECT_STREQ("h264", out);
}

class HuntDetectTest : public HuntTest {};

TEST_F(HuntDetectTest, RegistryDetectionFindsTheModelPage) {
  m_cam.web.ExpectShippedProbes();
  struct Case {
    const char* answer;  // null: 404
    BOOL found;
    const char* model;
  };
  const Case cases[] = {
      {"CameraMode=\"TC-172\"\r\n", TRUE, "TC-172"},
      {"CameraMode=TZ-999\r\n", TRUE, "keep-me"},  // claimed, model name unchanged
      {"Something=else\r\n", FALSE, "keep-me"},
      {nullptr, FALSE, "keep-me"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "404");
    m_cam.web.Answer("/GetCameraMode.cgi", c.answer ? HttpAnswer(200, "OK", c.answer) : HttpAnswer(404, "No", "no"));
    LITE_CONNECT_PARAM p = Record("keep-me", m_cam.web.Port());
    // Brand and manufacturer start at none, so the values checked after a claim can only come from
    // the detection.
    p.Brand = LITE_BRAND_NONE;
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(c.found, HuntAutoDetectModule(&p, socketFailed));
    // A 404 is still an answer, so the flag stays FALSE in that case too.
    EXPECT_FALSE(socketFailed);
    EXPECT_STREQ(c.model, p.ModelName);
    if (c.found) {
      EXPECT_EQ(LITE_BRAND_TOLMO, p.Brand);
      EXPECT_EQ(LITE_MANUFACTORER_HUNT, p.Manufacturer);
      EXPECT_EQ(LITE_PROTOCOL_HTTP, p.Protocol);
    }
  }
  // The last logged request belongs to the 404 case. No answer here asked for a login, so the
  // credentials go out with the first request.
  const FakeRequest last = m_cam.web.LogOf("/GetCameraMode.cgi").back();
  EXPECT_EQ("Basic " + Base64("admin:secret"), last.Header("Authorization"));

  // Through the registry: the other families find nothing on this camera.
  m_cam.web.Answer("/GetCameraMode.cgi", HttpAnswer(200, "OK", "CameraMode=TC-172\r\n"));
  LITE_CONNECT_PARAM p = Record("", m_cam.web.Port());
  p.Brand = LITE_BRAND_NONE;
  p.Manufacturer = LITE_MANUFACTORER_NONE;
  EXPECT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_STREQ("TC-172", p.ModelName);
  EXPECT_EQ(LITE_BRAND_TOLMO, p.Brand);
  EXPECT_EQ(LITE_MANUFACTORER_HUNT, p.Manufacturer);
}

}  // namespace
}  // namespace hunttest
