// The Samsung2 model table and registry answers, the reply-line reader,
// detection and the video settings over the Digest-protected fake camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Samsung2/Samsung2Fake.h"
#include "IPCamNAS/Samsung2/Samsung2IPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace samsung2test {
namespace {

TEST(Samsung2Models, TableAndLookups) {
  int withPtz = 0;
  for (const LITE_MODEL_PARAM& row : sm_Samsung2ModelParam) {
    EXPECT_EQ(row.Brand, LITE_BRAND_SAMSUNG);
    EXPECT_TRUE(row.SupportMotionDetect);
    withPtz += row.PTZCaps == 127;
  }
  EXPECT_EQ(withPtz, 3);
  EXPECT_EQ(sm_Samsung2ModelParam[4].DINum, 8);
  const std::string seven = std::string("SNC-B2315").substr(0, 7);
  EXPECT_EQ(Samsung2CheckManufacturer(LITE_BRAND_SAMSUNG, seven.c_str()), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(Samsung2GetCamNumInfo(seven.c_str()), 1);
  EXPECT_EQ(Samsung2CheckManufacturer(LITE_BRAND_SAMSUNG, "SNC-B2315"), LITE_MANUFACTORER_SAMSUNG2);
  const std::string tooLong(31, 'S');
  EXPECT_EQ(Samsung2GetCamNumInfo(tooLong.c_str()), -1);
  EXPECT_EQ(Samsung2SupportedProtocols(tooLong.c_str()), -1);
  EXPECT_EQ(Samsung2SupportedProtocols("SNV"), 2);
  EXPECT_EQ(Samsung2GetDefaultProtocol("SNB"), LITE_PROTOCOL_UDP);
  EXPECT_FALSE(Samsung2IsProtocolEnabled(LITE_PROTOCOL_TCP, "SNB"));
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("SND-3080", 8080, LITE_MANUFACTORER_SAMSUNG2);
  p.Brand = LITE_BRAND_SAMSUNG;
  EXPECT_FALSE(IsIPCamSupportAudio(&p));
  EXPECT_TRUE(IsIPCamSupportH264(&p));
  QvString url;
  ASSERT_TRUE(Samsung2GetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1:8080/");
  p.Port = 0;
  ASSERT_TRUE(Samsung2GetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1/");
  strcpy(p.ModelName, "SNC-M300");
  EXPECT_TRUE(IsIPCamSupportAudio(&p));
  EXPECT_FALSE(IsIPCamSupportH264(&p));

  struct Case {
    const char* text;
    const char* key;
    bool ok;
    const char* value;
  } cases[] = {
      {"model:SNC-B2335\r\n", "model", true, "SNC-B2335"},
      {"broadcasting: PAL\r\n", "broadcasting", true, " PAL"},
      {"model \r\n: x y\n", "model", true, " x y"},
      {"modelname x\r\nmodel:SNC\r\n", "model", false, "kept"},  // only the first occurrence counts
      {"model:0123456789012345678901234567890123\r\n", "model", false, "kept"},
  };
  for (const Case& c : cases) {
    char value[32] = "kept";
    EXPECT_EQ(Samsung2GetOptionsAsString(c.text, c.key, value) != FALSE, c.ok) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
  }
}

class Samsung2CameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model = "SNC-B2335", long id = 0) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SAMSUNG2, LITE_PROTOCOL_UDP);
    p.Brand = LITE_BRAND_SAMSUNG;
    p.ID = id;
    return p;
  }
  void Store(const LITE_CONNECT_PARAM& p, eCompressType format, BOOL audio) {
    CAMERA_VIDEO_PARAM stored;
    stored.VideoFormatValue = format;
    stored.bEnableAudio = audio;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, TRUE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &stored, &flags));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSamsung2FakeCamera m_cam;
};

TEST_F(Samsung2CameraTest, DetectionOverDigest) {
  InstallShippedFamilies();
  camkittest::CFamilyRegistration samsung(kSamsung2InfoRow, nullptr, {LITE_BRAND_SAMSUNG});
  struct Case {
    const char* model;
    const char* stored;
  } cases[] = {{"Samsung SNC-B5399 v2", "SNC-B5399"}, {"SNP-9999", "as before"}};
  for (const Case& c : cases) {
    m_cam.Set("about", std::string("model:") + c.model + "\r\n");
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("as before", m_cam.Port(), LITE_MANUFACTORER_NONE);
    p.Brand = LITE_BRAND_NONE;
    BOOL failed = TRUE;
    ASSERT_TRUE(Samsung2AutoDetectModule(&p, failed)) << c.model;
    EXPECT_STREQ(p.ModelName, c.stored);
    EXPECT_EQ(p.Brand, LITE_BRAND_SAMSUNG);
    EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_SAMSUNG2);
    EXPECT_EQ(p.Protocol, LITE_PROTOCOL_TCP);
  }
  EXPECT_FALSE(m_cam.Authorised("/cgi-bin/about.cgi").empty());
  // "auth,auth-int" is answered with "auth".
  m_cam.Set("qop", "auth,auth-int");
  LITE_CONNECT_PARAM p = Record();
  BOOL failed = TRUE;
  EXPECT_TRUE(Samsung2AutoDetectModule(&p, failed));
  m_cam.Set("about", "nothing\r\n");
  EXPECT_FALSE(Samsung2AutoDetectModule(&p, failed));
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_SAMSUNG, "SNB-3000"), LITE_MANUFACTORER_SAMSUNG2);
  m_cam.Stop();
  EXPECT_FALSE(Samsung2AutoDetectModule(&p, failed));
  EXPECT_TRUE(failed);
}

TEST_F(Samsung2CameraTest, ReadsTheStoredFormat) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(Samsung2GetVideoParam(&p, &video));  // nothing stored: MPEG-4
  EXPECT_EQ(video.VideoFormatValue, COMPRESS_MPEG4);
  EXPECT_EQ(video.VideoFormatList, 7u);
  EXPECT_EQ(video.ResolutionNameList, "352x288;640x480;720x576");
  EXPECT_EQ(video.FramerateNameList, "1;3;6;13;25");
  EXPECT_EQ(std::string(video.ResolutionValue.c_str()) + "/" + video.FramerateValue.c_str() + "/" +
                video.QualityValue.c_str(),
            "1/2/5");
  EXPECT_TRUE(video.bHasAudio);
  EXPECT_FALSE(video.bEnableAudio);

  Store(p, COMPRESS_H264, TRUE);
  m_cam.Set("about", "broadcasting:NTSC\r\n");
  CAMERA_VIDEO_PARAM h264;
  ASSERT_TRUE(Samsung2GetVideoParam(&p, &h264));
  EXPECT_EQ(h264.ResolutionNameList, "352x240;640x480;720x480");
  EXPECT_EQ(
      std::string(h264.ResolutionValue.c_str()) + "/" + h264.FramerateValue.c_str() + "/" + h264.QualityValue.c_str(),
      "2/0/7");
  EXPECT_TRUE(h264.bEnableAudio);

  // "broadcasting: " with a space: no standard, no lists, the values still read.
  m_cam.Set("about", "broadcasting: PAL\r\n");
  CAMERA_VIDEO_PARAM spaced;
  ASSERT_TRUE(Samsung2GetVideoParam(&p, &spaced));
  EXPECT_TRUE(spaced.ResolutionNameList.empty());
  EXPECT_TRUE(spaced.FramerateNameList.empty());
  EXPECT_EQ(spaced.QualityValueList, "0;1;2;3;4;5;6;7;8;9");

  // The megapixel model in MJPEG: frame rates per resolution.
  LITE_CONNECT_PARAM mega = Record("SNC-M300", 1);
  Store(mega, COMPRESS_MJPEG, FALSE);
  CAMERA_VIDEO_PARAM ext;
  ASSERT_TRUE(Samsung2GetVideoParam(&mega, &ext));
  EXPECT_TRUE(ext.bFramerateExt);
  ASSERT_EQ(ext.FramerateNameListExt.size(), 3u);
  EXPECT_EQ(ext.FramerateNameListExt[2].first, "2");
  EXPECT_EQ(ext.FramerateNameListExt[2].second, "1;6;13;25;Auto");
  EXPECT_EQ(ext.FramerateValueListExt[0].second, "4;3;2;1;0");
  EXPECT_EQ(ext.VideoFormatList, 3u);
  EXPECT_EQ(ext.ResolutionValue, "0");

  // A missing value of the format, or no standard, fails.
  m_cam.Set("video", "m4_resolution:1\r\n");
  CAMERA_VIDEO_PARAM missing;
  EXPECT_FALSE(Samsung2GetVideoParam(&mega, &missing));
  m_cam.Set("about", "model:x\r\n");
  EXPECT_FALSE(Samsung2GetVideoParam(&p, &missing));
}

TEST_F(Samsung2CameraTest, WritesOneOrderAndStoresTheChoice) {
  struct Case {
    const char* model;
    eCompressType format;
    bool resolutionChanged, rateChanged, audio;
    const char* rate;
    const char* sent;
  } cases[] = {
      {"SNC-B2335", COMPRESS_MPEG4, false, true, false, "3",
       "/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_frate=2&mp_resolution=2&m4_resolution=1&m4_frate=1"
       "&mpeg4_bitrate=6"},
      {"SNC-B2335", COMPRESS_MPEG4, true, true, true, "3",
       "/cgi-bin/basic.cgi?msubmenu=video&action=apply&m4_resolution=1&m4_frate=3&mpeg4_bitrate=6&audio_input_gain=10"},
      {"SNC-M300", COMPRESS_MPEG4, true, true, false, "0",
       "/cgi-bin/basic.cgi?msubmenu=video&action=apply&m4_resolution=1&mp_frate=0&m4_frate=0&mpeg4_bitrate=6"},
      {"SNC-M300", COMPRESS_MPEG4, true, true, false, "2",
       "/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_frate=2&m4_resolution=1&m4_frate=2&mpeg4_bitrate=6"},
      {"SNC-B2335", COMPRESS_MJPEG, true, false, false, "3",
       "/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_resolution=0&mp_frate=1&mjpeg_bitrate=6"},
      {"SNC-B2335", COMPRESS_MJPEG, true, true, false, "3",
       "/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_resolution=1&mp_frate=3&mjpeg_bitrate=6"},
      {"SNC-B2335", COMPRESS_H264, false, false, true, "4",
       "/cgi-bin/basic.cgi?msubmenu=video&action=apply&h4_bit_control=0&h4_resolution=1&h4_frate=4&h264_bitrate=6"
       "&audio_input_gain=10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = c.format;
    video.ResolutionValue = "1";
    video.FramerateValue = c.rate;
    video.QualityValue = "6";
    video.bResolutionChanged = c.resolutionChanged;
    video.bFramerateChanged = c.rateChanged;
    video.bHasAudio = TRUE;
    video.bEnableAudio = c.audio;
    EXPECT_TRUE(Samsung2SetVideoParam(&p, &video));
    EXPECT_EQ(m_cam.Authorised("/cgi-bin/basic.cgi"), std::vector<std::string>{c.sent});
  }
  // Another format: nothing sent, the choice stored, FALSE.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  video.VideoFormatValue = COMPRESS_MXPEG;
  EXPECT_FALSE(Samsung2SetVideoParam(&p, &video));
  EXPECT_TRUE(m_cam.Log().empty());
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, TRUE};
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));
  EXPECT_EQ(stored.VideoFormatValue, COMPRESS_MXPEG);
}

}  // namespace
}  // namespace samsung2test
