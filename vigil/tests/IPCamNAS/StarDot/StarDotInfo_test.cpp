// The StarDot model table, registry answers, parsers, detection, resolution
// cache and encoder settings against the fake camera.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/StarDot/StarDotFake.h"
#include "IPCamNAS/StarDot/StarDotIPCamInfo.h"
#include "base/IniFile.h"
#include "base/utils.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace stardottest {
namespace {

// Checks the functions that answer for StarDot models without a driver: lookups and parsers on
// fixed text first, then detection, the resolution cache, the settings reader and the writer
// against the fake camera. The cache in the ini file links the last three. The reader fills it
// from the info page when it is empty, and the writer searches it for the number that belongs to a
// resolution text. A test of the writer must therefore fill the cache first.
TEST(StarDotModels, TableLookupsAndParsers) {
  EXPECT_EQ(StarDotGetCamNumInfo("SD"), 1);
  EXPECT_EQ(StarDotGetCamNumInfo("SD-EXP"), 4);
  EXPECT_EQ(StarDotGetCamNumInfo("SDH-130x"), -1);
  // "SD" has a channel count above and is still not claimed here: being known to one lookup does
  // not make a name a full model.
  EXPECT_EQ(StarDotCheckManufacturer(LITE_BRAND_STARDOT, "SD"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(StarDotCheckManufacturer(LITE_BRAND_STARDOT, "SDH-300"), LITE_MANUFACTORER_STARDOT);
  EXPECT_EQ(StarDotCheckManufacturer(LITE_BRAND_SANYO, "SDH-300"), LITE_MANUFACTORER_NONE);
  EXPECT_FALSE(StarDotIsProtocolEnabled(LITE_PROTOCOL_TCP, "SDH-300"));
  EXPECT_EQ(StarDotSupportedProtocols("SDH-300"), 4);
  EXPECT_EQ(StarDotSupportedProtocols(""), -1);
  EXPECT_FALSE(StarDotIsSupportMD("SD-EXP2"));
  // Starting from -1 shows that both values were written. The sum folds the pair into one check:
  // one input and no output give 10.
  int di = -1, dout = -1;
  ASSERT_TRUE(StarDotGetIOInfo("SDH-500", di, dout));
  EXPECT_EQ(di * 10 + dout, 10);
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("SD-130", 80, LITE_MANUFACTORER_STARDOT);
  QvString url;
  ASSERT_TRUE(StarDotGetWebInterfaceUrl(&p, url, nullptr));
  // Port 80 is left out of the address, and with it the closing slash; another port brings both.
  EXPECT_EQ(std::string(url.c_str()), "http://127.0.0.1");
  p.Port = 8080;
  ASSERT_TRUE(StarDotGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(std::string(url.c_str()), "http://127.0.0.1:8080/");
  SUB_STREAM_PARAM sub{};
  ASSERT_TRUE(StarDotGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ(sub.sFrameRateRangeLow, "3");

  char out[128] = "";
  // The quotes are dropped and the closing one ends the value. The end of the text ends a value
  // too, as "last=9" shows below.
  ASSERT_TRUE(StarDotGetOptionsAsString2("x resolution=\"2\" y", "resolution=", out, sizeof(out)));
  EXPECT_STREQ(out, "2");
  // The key begins with a line break so that it matches at the start of a line. The blank before
  // 640 is skipped, while the comma stays because the value runs to the end of the line.
  ASSERT_TRUE(StarDotGetOptionsAsString1("head\n0, 640,480\r\n1,320", "\n0,", out, sizeof(out)));
  EXPECT_STREQ(out, "640,480");
  ASSERT_TRUE(StarDotGetOptionsAsString2("a=1\nlast=9", "last=", out, sizeof(out)));
  EXPECT_STREQ(out, "9");
  int n = 0;
  // A line break between the key and its number is stepped over.
  ASSERT_TRUE(StarDotGetOptionsAsInt1("trigger1=\n5\n", "trigger1=", n));
  EXPECT_EQ(n, 5);
  // This form takes the key without its "=", but the text must have one: "io 7" fails below.
  ASSERT_TRUE(StarDotGetOptionsAsInt2("a=1&io=7&b=2", "io", n));
  EXPECT_EQ(n, 7);
  EXPECT_FALSE(StarDotGetOptionsAsInt2("io 7", "io", n));
}

class StarDotCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_STARDOT);
    p.Brand = LITE_BRAND_STARDOT;
    return p;
  }
  std::string Cached(const char* key) {
    char* path = GetIniLocation("StarDotResolution.ini", INI_PERM_RO);
    if (path == nullptr) return "<none>";
    CIniFile ini(path, INI_MODE_RO);
    free(path);
    return ini.GetValue(key, "Camera01");
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CStarDotFakeCamera m_cam;
};

TEST_F(StarDotCameraTest, DetectionFromTheInfoPage) {
  // h264=1 chooses the "SDH-" names, and 0 or a missing line "SD-". The subtype gives the number,
  // 1.3MP becoming 130. An unlisted size or input count detects nothing.
  const struct {
    const char* page;
    const char* model;  // "" detects nothing
  } kCases[] = {
      {"NetCamSC\r\nh264=1\r\nsubtype=1.3MP\r\n", "SDH-130"},
      {"NetCamSC\r\nh264=0\r\nsubtype=1.3MP\r\n", "SD-130"},
      {"NetCamSC\r\nsubtype=5MP\r\n", "SD-500"},
      {"NetCamSC\r\nh264=1\r\nsubtype=2MP\r\n", ""},
      {"ExpressXL\r\nsubtype=EXL\r\nvideo_inputs=4\r\n", "SD-EXP4"},
      {"ExpressXL\r\nsubtype=EXL\r\nvideo_inputs=3\r\n", ""},
  };
  for (const auto& c : kCases) {
    m_cam.Info("", c.page);
    // The name shows that a failed detection leaves the record's model alone.
    LITE_CONNECT_PARAM p = Record("kept");
    BOOL failed = FALSE;
    EXPECT_EQ(StarDotAutoDetectModule(&p, failed) != FALSE, *c.model != '\0') << c.page;
    EXPECT_STREQ(p.ModelName, *c.model != '\0' ? c.model : "kept");
    if (*c.model != '\0') {
      EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_STARDOT);
    }
  }
}

TEST_F(StarDotCameraTest, ResolutionCacheKeepsTheCamerasNumbers) {
  std::unique_ptr<StarDotList> list(new StarDotList[1]);
  // Skipped lines leave their entry untouched, so the list is cleared first and a skipped entry
  // reads as empty.
  memset(list.get(), 0, sizeof(StarDotList));
  int count = 0;
  ASSERT_TRUE(StarDotSaveResolutionListFromIni(0, "0,640,480\r\n1,320,240\r\n2,320,240\r\n", *list, count, FALSE));
  // The repeated third line is counted although its text is not stored. Entries keep the camera's
  // own numbers, which are what an order must send back.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Cached("Resolution0"), "640 480");
  EXPECT_EQ(Cached("Resolution1"), "320 240");
  EXPECT_EQ(Cached("Resolution2"), "");  // the same text again
  EXPECT_EQ(Cached("MaxFPS0"), "");
  EXPECT_STREQ((*list)[2], "");
  // The H.264 form carries the highest frame rate; over-long texts and lines
  // past the hundredth are left out.
  std::string reply = "0,1280,15,720\r\n1," + std::string(70, 'w') + ",30,9\r\n";
  for (int i = 2; i < 105; ++i) reply += std::to_string(i) + "," + std::to_string(i) + ",10,1\r\n";
  memset(list.get(), 0, sizeof(StarDotList));
  ASSERT_TRUE(StarDotSaveResolutionListFromIni(0, reply.c_str(), *list, count, TRUE));
  EXPECT_EQ(count, 100);
  EXPECT_EQ(Cached("Resolution0"), "1280 720");
  EXPECT_EQ(Cached("MaxFPS0"), "15");
  EXPECT_STREQ((*list)[1], "");
  EXPECT_EQ(Cached("Resolution99"), "99 1");
  EXPECT_EQ(Cached("Resolution100"), "");
  // With list and count cleared, the 15 read back can only have come from the file.
  memset(list.get(), 0, sizeof(StarDotList));
  count = 0;
  ASSERT_TRUE(StarDotLoadMaxFPSFromIni(0, *list, count));
  EXPECT_STREQ((*list)[0], "15");
  // No line 0: nothing listed, and the reader asks the camera again.
  ASSERT_TRUE(StarDotSaveResolutionListFromIni(0, "garbage", *list, count, FALSE));
  EXPECT_EQ(Cached("Count"), "0");
}

TEST_F(StarDotCameraTest, ReaderQualityStepsAndH264FrameRates) {
  m_cam.Info("resolutions", "0,640,480\r\n1,320,240\r\n");
  m_cam.Admin("resolution=1\r\nh264_quality=20\r\nquality=87\r\n");
  LITE_CONNECT_PARAM p = Record("SD-300");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(StarDotGetVideoParam(&p, &v));
  // Quality goes down to a step of ten, 87 to 80, with 10 as the lowest, so 5 gives 10 further on.
  // The h264_quality line is ignored for this model.
  EXPECT_EQ(std::string(v.QualityValue.c_str()), "80");
  EXPECT_EQ(std::string(v.ResolutionValue.c_str()), "320 240");
  EXPECT_EQ(std::string(v.ResolutionNameList.c_str()), "640 480;320 240");
  EXPECT_EQ(std::string(v.FramerateValue.c_str()), "30");
  EXPECT_EQ(v.VideoFormatList, 1u);
  EXPECT_EQ(m_cam.CountOf("/info.cgi"), 1u);
  // The cache answers the next time.
  CAMERA_VIDEO_PARAM again;
  m_cam.Admin("resolution=0\r\nquality=5\r\n");
  ASSERT_TRUE(StarDotGetVideoParam(&p, &again));
  EXPECT_EQ(std::string(again.QualityValue.c_str()), "10");
  EXPECT_EQ(m_cam.CountOf("/info.cgi"), 1u);
  m_cam.Admin("quality=50\r\n");
  CAMERA_VIDEO_PARAM none;
  // The cache holds the list of resolutions but not the current one, which must come from each
  // reply.
  EXPECT_FALSE(StarDotGetVideoParam(&p, &none));  // no resolution in the reply

  LITE_CONNECT_PARAM h = Record("SDH-300");
  h.ID = 1;
  CAMERA_VIDEO_PARAM saved;
  saved.VideoFormatValue = COMPRESS_H264;
  saved.FramerateValue = "20";
  CAMERA_PARAM_INI flags{TRUE, FALSE, TRUE, FALSE, FALSE};
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&h, &saved, &flags));
  m_cam.Info("resolutions&api=2", "0,1280,15,720\r\n1,640,30,480\r\n2,320,60,240\r\n");
  m_cam.Admin("resolution=0\r\nh264_quality=30\r\nh264_framerate=15\r\n");
  CAMERA_VIDEO_PARAM hv;
  ASSERT_TRUE(StarDotGetVideoParam(&h, &hv));
  EXPECT_EQ(std::string(hv.QualityValue.c_str()), "30");
  // The camera's 15 is doubled and replaces the saved 20.
  EXPECT_EQ(std::string(hv.FramerateValue.c_str()), "30");
  // The MJPEG model above gives 1; this one adds the bit 4 for H.264.
  EXPECT_EQ(hv.VideoFormatList, 5u);
  // Three resolutions give four entries, so resolution n is at n + 1. Entry 1 runs down from its
  // limit of 15, and entry 3 starts at 30 although the camera names 60.
  ASSERT_EQ(hv.FramerateNameListExt.size(), 4u);
  EXPECT_EQ(std::string(hv.FramerateNameListExt[1].second.c_str()), "15;14;13;12;11;10;9;8;7;6;5;4;3;2;1");
  EXPECT_EQ(std::string(hv.FramerateNameListExt[3].second.c_str()).substr(0, 6), "30;29;");
}

TEST_F(StarDotCameraTest, WriterSendsTheResolutionNumber) {
  LITE_CONNECT_PARAM p = Record("SDH-300");
  std::unique_ptr<StarDotList> list(new StarDotList[1]);
  memset(list.get(), 0, sizeof(StarDotList));
  int count = 0;
  ASSERT_TRUE(StarDotSaveResolutionListFromIni(0, "0,1,15,1\r\n1,2,15,2\r\n2,3,15,3\r\n", *list, count, TRUE));
  CAMERA_VIDEO_PARAM saved;
  // The saved format is what the writer compares with. Asking for H.264 again is no switch, so the
  // given quality and rate are used.
  saved.VideoFormatValue = COMPRESS_H264;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &saved, &flags));
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_H264;
  v.ResolutionValue = "3 3";
  v.QualityValue = "30";
  v.FramerateValue = "25";
  ASSERT_TRUE(StarDotSetVideoParam(&p, &v));
  EXPECT_EQ(m_cam.LogOf("/admin.cgi").at(0).query, "image&_&camera=0&h264_quality=30&resolution=2&h264_framerate=12");
  // Back to MJPEG: the camera's defaults for the switch.
  v.VideoFormatValue = COMPRESS_MJPEG;
  ASSERT_TRUE(StarDotSetVideoParam(&p, &v));
  // The ini still says H.264, so this is a switch: quality 90 is sent in place of the 30 in the
  // parameters.
  EXPECT_EQ(m_cam.LogOf("/admin.cgi").at(1).query, "image&_&camera=0&quality=90&resolution=2");
  v.ResolutionValue = "9 9";
  EXPECT_FALSE(StarDotSetVideoParam(&p, &v));
  // An unknown resolution fails before anything is sent, so the count stays at two.
  EXPECT_EQ(m_cam.CountOf("/admin.cgi"), 2u);
}

}  // namespace
}  // namespace stardottest
