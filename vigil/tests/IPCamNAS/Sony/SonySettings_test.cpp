// Sony video settings against a fake inquiry and setting interface: the
// choices and current values the reader makes of the inquiries, per model
// group (group 5 with its limit tables), and the orders the writer sends.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/Sony/SonyFake.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "IPCamNAS/Sony/SonyLimits.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace sonytest {
namespace {

using camkittest::FakeRequest;

class SonySettingsTest : public ::testing::Test {
 protected:
  SonySettingsTest() {
    m_cam.Answer("/command/inquiry.cgi", [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_pages.find(r.query);
      if (it == m_pages.end()) return camkittest::HttpAnswer(404, "Not Found", "");
      return camkittest::HttpAnswer(200, "OK", it->second);
    });
    for (const char* page : {"/command/camera.cgi", "/command/system.cgi", "/command/videoset.cgi",
                             "/command/videoselect.cgi", "/command/sound.cgi"}) {
      m_cam.Answer(page, camkittest::HttpAnswer(200, "OK", ""));
    }
  }
  void Page(const std::string& query, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[query] = body;
  }
  LITE_CONNECT_PARAM Record(const char* model, long channel = 1) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SONY);
    p.Brand = LITE_BRAND_SONY;
    p.Channel = channel;
    return p;
  }
  // The orders sent (every request but the inquiries), in order.
  std::vector<std::string> Orders() {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.Log()) {
      if (r.path != "/command/inquiry.cgi") out.push_back(r.target);
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  std::mutex m_mutex;  // guards m_pages
  std::map<std::string, std::string> m_pages;
  sonytest::CStrictCamera m_cam;
};

std::string Pairs(const QvStringPairs& pairs) {
  std::string out;
  for (const auto& p : pairs) out += std::string(p.first.c_str()) + "=" + p.second.c_str() + "|";
  return out;
}

TEST_F(SonySettingsTest, ReaderGroupsZeroToFour) {
  struct Case {
    const char* model;
    long channel;
    std::vector<std::pair<std::string, std::string>> pages;
    const char* resolutions;
    const char* size;
    const char* rates;
    const char* rate;
    const char* qualities;
    eCompressType format;
    DWORD formats;
    BOOL audio;
  };
  const Case cases[] = {
      // Unknown model: group 1 lists, read with the keys of groups 1-4, no audio.
      {"XYZ-1",
       1,
       {{"inq=camera", "VideoStd=0&ImageSize=640,0&JpQuality=5&ImageCodec=jpeg&JpFrameRate=15&JpImageSize=320,0"},
        {"inq=system", "ModelName=XYZ-1"}},
       "736x480;640x480;320x240;160x120",
       "320,0",
       "Fastest;25;20;15;10;8;6;5;4;3;2;1",
       "15",
       "10;9;8;7;6;5;4;3;2;1",
       COMPRESS_MJPEG,
       3,
       FALSE},
      {"SNC-CS10",
       1,
       {{"inq=camera", "VideoStd=ntsc&AudioIn=on&ImageCodec=jpeg&JpQuality=3&JpFrameRate=10&JpImageSize=640,0"},
        {"inq=system", "ModelName=SNC-CS10P"}},
       "640x480;480x360;384x288;320x240;256x192;160x120",
       "640,0",
       "25;20;15;10;8;6;5;4;3;2;1",
       "10",
       "5;4;3;2;1",
       COMPRESS_MJPEG,
       3,
       TRUE},
      {"SNC-DF70",
       1,
       {{"inq=camera", "VideoStd=0&AudioIn=off&ImageCodec=jpeg&JpFrameRate=10"}, {"inq=system", "ModelName=SNC-DF70N"}},
       "640x480;480x360;384x288;320x240;256x192;160x120",
       "",
       "30;25;20;15;10;8;6;5;4;3;2;1",
       "10",
       "5;4;3;2;1",
       COMPRESS_MJPEG,
       3,
       FALSE},
      // H.264 at a wide size runs at most 10 (NTSC).
      {"SNC-CS50",
       1,
       {{"inq=camera", "VideoStd=0&AudioIn=on&ImageCodec=h264&H264BitRate=512&H264FrameRate=30&H264ImageSize=640,0"},
        {"inq=system", "ModelName=SNC-CS50N"}},
       "640x480;384x288;320x240;160x120",
       "640,0",
       "30;25;20;15;10;8;6;5;4;3;2;1",
       "10",
       "1536;1024;768;512;384;256;128;64;32",
       COMPRESS_H264,
       7,
       TRUE},
      {"SNC-CS50",
       1,
       {{"inq=camera", "VideoStd=0&AudioIn=on&ImageCodec=h264&H264BitRate=512&H264FrameRate=30&H264ImageSize=320,0"},
        {"inq=system", "ModelName=SNC-CS50N"}},
       "640x480;384x288;320x240;160x120",
       "320,0",
       "30;25;20;15;10;8;6;5;4;3;2;1",
       "30",
       "1536;1024;768;512;384;256;128;64;32",
       COMPRESS_H264,
       7,
       TRUE},
      // The video server's channel keys; a frame rate of 0 is its fastest.
      {"SNT-V704",
       2,
       {{"inq=video2", "Vi2ImageCodec=1&Vi2ImageSize=4&Vi2M4BitRate=768&Vi2M4FrameRate=0"},
        {"inq=sound", "AudioIn=1"},
        {"inq=videoformat", "TvStandard=1"},
        {"inq=system", "ModelName=SNT-V704"}},
       "720x480;640x480;320x240",
       "640,0",
       "Fastest;12;8;6;5;4;3;2;1",
       "30",
       "2048;1536;1024;768;512;384;256;128;64",
       COMPRESS_MPEG4,
       3,
       TRUE},
      {"SNC-CS3",
       1,
       {{"inq=camera", "ImageSize=6&Quality=7&AudioIn=off"},
        {"inq=sysinfo", "DefFrameRate=0&ModelName=SNC-CS3"},
        {"inq=tvstandard", "TvStandard=ntsc"}},
       "736x480;640x480;320x240;160x120",
       "320,0",
       "Fastest;25;20;15;10;8;6;5;4;3;2;1",
       "Fastest",
       "10;9;8;7;6;5;4;3;2;1",
       COMPRESS_MJPEG,
       1,
       FALSE},
      // Group 4 in restricted mode offers one size.
      {"SNC-DM110",
       1,
       {{"inq=camera", "VideoStd=0&AudioIn=on&ImageCodec=jpeg&JpQuality=8&JpFrameRate=5&JpImageSize=1280,0"},
        {"inq=system", "ModelName=SNC-DM110&VideoOutMode=analog"}},
       "1280x960",
       "1280,0",
       "30;25;20;15;10;8;6;5;4;3;2;1",
       "5",
       "10;9;8;7;6;5;4;3;2;1",
       COMPRESS_MJPEG,
       3,
       TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pages.clear();
    }
    for (const auto& kv : c.pages) Page(kv.first, kv.second);
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v;
    LITE_CONNECT_PARAM p = Record(c.model, c.channel);
    EXPECT_TRUE(SonyGetVideoParam(&p, &v));
    EXPECT_STREQ(v.ResolutionNameList.c_str(), c.resolutions);
    EXPECT_STREQ(v.ResolutionValue.c_str(), c.size);
    EXPECT_STREQ(v.FramerateNameList.c_str(), c.rates);
    EXPECT_STREQ(v.FramerateValueList.c_str(), c.rates);
    EXPECT_STREQ(v.FramerateValue.c_str(), c.rate);
    EXPECT_STREQ(v.QualityNameList.c_str(), c.qualities);
    EXPECT_EQ(v.VideoFormatValue, c.format);
    EXPECT_EQ(v.VideoFormatList, c.formats);
    EXPECT_EQ(v.bEnableAudio, c.audio);
  }
  // A model with audio whose reply lacks "AudioIn" has none; a camera that
  // does not answer its model-name inquiry fails the read.
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages.clear();
  }
  Page("inq=camera", "VideoStd=0&ImageCodec=jpeg");
  CAMERA_VIDEO_PARAM v;
  LITE_CONNECT_PARAM p = Record("SNC-CS50");
  EXPECT_FALSE(SonyGetVideoParam(&p, &v));
  EXPECT_FALSE(v.bHasAudio);
  EXPECT_FALSE(v.bEnableAudio);
}

TEST_F(SonySettingsTest, ReaderGroupFive) {
  struct Case {
    const char* model;
    const char* camera;       // the camera inquiry's reply
    const char* resolutions;  // null: not checked
    const char* rates;        // "FramerateNameList" or the Ext pairs
    const char* rate;
  };
  const Case cases[] = {
      {"SNC-CH210", "ImageMaxSize=2048,1536&ImageCodec1=jpeg&ImageSize1=2048,1536&Quality1=5&FrameRate1=30",
       "2048x1536;1600x1200;1280x1024;1280x960;1024x768;768x576;720x576;704x576;720x480;640x480;384x288;352x288;"
       "320x240;176x144",
       "xdefx=6;5;4;3;2;1|", "30"},
      {"SNC-CH210", "ImageMaxSize=2048,1536&ImageCodec1=h264&ImageSize1=1600,1200&FrameRate1=30",
       "1600x1200;1280x1024;1280x960;1024x768;768x576;720x576;704x576;720x480;640x480;384x288;352x288;320x240;"
       "176x144",
       "xdefx=30;25;20;16;15;12;10;8;6;5;4;3;2;1|1600,1200=15;12;10;8;6;5;4;3;2;1|"
       "1280,1024=20;16;15;12;10;8;6;5;4;3;2;1|1280,960=20;16;15;12;10;8;6;5;4;3;2;1|",
       "30"},
      {"SNC-CH240", "VideoStd=pal&ImageMaxSize=1920,1440&ImageCodec1=jpeg&ImageSize1=1920,1440&FrameRate1=10", nullptr,
       "xdefx=30;25;20;15;10;8;6;5;4;3;2;1|1920,1440=10;8;6;5;4;3;2;1|1920,1080=15;10;8;6;5;4;3;2;1|"
       "1680,1056=20;15;10;8;6;5;4;3;2;1|1600,1200=20;15;10;8;6;5;4;3;2;1|",
       "10"},
      {"SNC-CH220", "ImageMaxSize=1920,1440&ImageCodec1=jpeg&ImageSize1=1920,1440&Quality1=10&FrameRate1=8", nullptr,
       "xdefx=1|", "8"},
      {"SNC-CH220", "ImageMaxSize=1920,1440&ImageCodec1=jpeg&ImageSize1=1920,1440&Quality1=1&FrameRate1=8", nullptr,
       "xdefx=12;10;8;6;5;4;3;2;1|", "8"},
      {"SNC-CH280", "ImageMaxSize=1920,1440&ImageCodec1=mpeg4&ImageSize1=1920,1440&FrameRate1=30", nullptr,
       "xdefx=30;25;20;16;15;12;10;8;6;5;4;3;2;1|1920,1440=16;15;12;10;8;6;5;4;3;2;1|"
       "1920,1080=20;16;15;12;10;8;6;5;4;3;2;1|1600,1200=25;20;16;15;12;10;8;6;5;4;3;2;1|"
       "1680,1056=25;20;16;15;12;10;8;6;5;4;3;2;1|",
       "16"},
      {"SNC-RS46P", "VideoStd=ntsc&ImageCodec1=h264&FrameRate1=25", "720x576;704x576;640x480;384x288;320x240",
       "25;20;16;12;8;6;5;4;3;2;1", "25"},
      {"SNC-RS46N", "VideoStd=pal&ImageCodec1=h264&FrameRate1=25", "720x480;704x576;640x480;384x288;320x240",
       "30;25;20;15;10;8;6;5;4;3;2;1", "25"},
      {"SNT-EX101", "VideoStd=1&ImageCodec1=mpeg4&FrameRate1=25", "720x576;704x576;640x480;384x288;320x240",
       "25;20;16;12;8;6;5;4;3;2;1", "25"},
      {"SNC-DH110", "ImageMaxSize=1280,960&ImageCodec1=h264&FrameRate1=30", nullptr,
       "xdefx=30;25;20;15;10;8;6;5;4;3;2;1|", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.camera);
    Page("inq=camera", c.camera);
    Page("inq=system", std::string("ModelName=") + c.model);
    CAMERA_VIDEO_PARAM v;
    LITE_CONNECT_PARAM p = Record(c.model);
    EXPECT_TRUE(SonyGetVideoParam(&p, &v));
    if (c.resolutions) {
      EXPECT_STREQ(v.ResolutionNameList.c_str(), c.resolutions);
      EXPECT_EQ(std::string(v.ResolutionValueList.c_str()).find('x'), std::string::npos);
    }
    const std::string rates = v.bFramerateExt ? Pairs(v.FramerateNameListExt) : v.FramerateNameList.c_str();
    EXPECT_EQ(rates, c.rates);
    EXPECT_STREQ(v.FramerateValue.c_str(), c.rate);
    EXPECT_EQ(v.VideoFormatList, 7u);
  }
}

TEST_F(SonySettingsTest, LimitTables) {
  struct Case {
    int table;
    const char* size;
    int quality;
    int limit;
  } cases[] = {
      {5, "1920,1440", 1, 12}, {5, "1920,1440", 10, 1},  {2, "2048,1536", 5, 6},   {2, "1280,960", 5, 16},
      {11, "320,192", 7, 30},  {12, "1920,1080", 1, 16}, {13, "1920,1080", 1, 16}, {1, "1920,1080", 1, 15},
      {5, "9999,9", 5, 0},     {5, "1920,1440", 11, 0},
  };
  for (const Case& c : cases) {
    const SonyLimitTable* t = SonyLimitTableAt(c.table);
    ASSERT_NE(t, nullptr);
    const int position = SonyGetResolutionPosition(SonyResolutionValues(t->list).c_str(), c.size);
    EXPECT_EQ(SonyFrameRateLimit(*t, position, c.quality), c.limit) << c.table << " " << c.size;
  }
  EXPECT_EQ(SonyLimitTableAt(16), nullptr);
}

TEST_F(SonySettingsTest, WriterOrders) {
  struct Case {
    const char* name;
    const char* model;
    long channel;
    eCompressType format;
    const char* size;
    const char* quality;
    const char* rate;
    bool sizeChanged, rateChanged, qualityChanged;
    const char* camera;  // the camera inquiry's reply, or null
    std::vector<std::string> orders;
  };
  const Case cases[] = {
      {"video server",
       "SNT-V704",
       3,
       COMPRESS_MJPEG,
       "640,0",
       "5",
       "Fastest",
       false,
       false,
       false,
       nullptr,
       {"/command/videoset.cgi?ChannelNo=3&ImageSize=4&", "/command/videoselect.cgi?ChannelNo=3&ImageCodec=0&",
        "/command/videoselect.cgi?ChannelNo=3&ImageCodec=0&JpFrameRate=0&JpQuality=10&",
        "/command/sound.cgi?AudioIn=0"}},
      {"MJPEG-only",
       "SNC-RZ30",
       1,
       COMPRESS_MJPEG,
       "640x480",
       "4",
       "10",
       true,
       true,
       true,
       nullptr,
       {"/command/system.cgi?DefFrameRate=10", "/command/camera.cgi?ImageSize=5&Quality=4"}},
      {"group 2 MPEG-4",
       "SNC-DF40",
       1,
       COMPRESS_MPEG4,
       "640,0",
       "512",
       "15",
       true,
       true,
       false,
       nullptr,
       {"/command/camera.cgi?ImageCodec=mpeg4&ImageSize=640,0&AudioIn=off&M4BitRate=1024&M4FrameRate=15&"
        "M4ImageSize=640,0&"}},
      {"limit of the running size",
       "SNC-CH220",
       1,
       COMPRESS_MJPEG,
       "",
       "",
       "8",
       false,
       false,
       false,
       "ImageMaxSize=1920,1440&ImageSize1=1920,1440&Quality1=10&FrameRate1=8",
       {"/command/camera.cgi?ImageCodec1=jpeg&AudioIn=off&Color=color&FrameRate1=1&"}},
      {"largest size for JPEG only",
       "SNC-CH210",
       1,
       COMPRESS_H264,
       "",
       "2048",
       "30",
       false,
       false,
       true,
       "ImageSize1=2048,1536",
       {"/command/camera.cgi?ImageCodec1=h264&ImageSize1=1600,1200&AudioIn=off&Color=color&BitRate1=2048&"
        "FrameRate1=30&"}},
      {"old model, empty size",
       "SNC-RS46N",
       1,
       COMPRESS_H264,
       "",
       "",
       "25",
       false,
       false,
       false,
       nullptr,
       {"/command/camera.cgi?ImageCodec1=h264&ImageSize1=&AudioIn=off&Color=color&"}},
      {"default size and limit",
       "SNC-CH180",
       1,
       COMPRESS_MJPEG,
       "1280,1024",
       "10",
       "30",
       false,
       false,
       false,
       "ImageMaxSize=1280,1024&ImageSize1=1280,1024&Quality1=10&FrameRate1=30",
       {"/command/camera.cgi?ImageCodec1=jpeg&ImageSize1=1280,720&AudioIn=off&Color=color&FrameRate1=3&"}},
      {"limit of the new size",
       "SNC-CH220",
       1,
       COMPRESS_MJPEG,
       "1280,1024",
       "",
       "20",
       true,
       false,
       false,
       "ImageMaxSize=1920,1440&ImageSize1=1920,1440&Quality1=1&FrameRate1=20",
       {"/command/camera.cgi?ImageCodec1=jpeg&ImageSize1=1280,1024&AudioIn=off&Color=color&FrameRate1=3&"
        "Quality1=10&"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pages.clear();
    }
    if (c.camera) Page("inq=camera", c.camera);
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = c.size;
    v.QualityValue = c.quality;
    v.FramerateValue = c.rate;
    v.bResolutionChanged = c.sizeChanged;
    v.bFramerateChanged = c.rateChanged;
    v.bQualityChanged = c.qualityChanged;
    v.dwSleepInSec = 0;
    LITE_CONNECT_PARAM p = Record(c.model, c.channel);
    EXPECT_TRUE(SonySetVideoParam(&p, &v));
    EXPECT_EQ(Orders(), c.orders);
    EXPECT_EQ(v.dwSleepInSec, std::string(c.model) == "SNC-CH220" ? 3u : 0u);
  }
  // The MJPEG-only models keep the chosen frame rate in the settings file.
  EXPECT_NE(vigiltest::ReadFile(m_root.Path("/etc/nvr/cameraparam.ini")).find("Framerate=10"), std::string::npos);

  // A value cannot add a setting of its own; a format outside the three
  // sends nothing.
  for (const char* model : {"SNC-DF40", "SNC-CH220", "SNC-RS46N"}) {
    SCOPED_TRACE(model);
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = COMPRESS_MPEG4;
    v.ResolutionValue = "640,0&AudioIn=on";
    v.bResolutionChanged = TRUE;
    LITE_CONNECT_PARAM p = Record(model);
    SonySetVideoParam(&p, &v);
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].find("AudioIn=on"), std::string::npos);
    EXPECT_NE(Orders()[0].find("640,0%26AudioIn%3don"), std::string::npos);
  }
  for (const char* model : {"SNT-V704", "SNC-CS3", "SNC-CH220"}) {
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = COMPRESS_MXPEG;
    LITE_CONNECT_PARAM p = Record(model);
    EXPECT_FALSE(SonySetVideoParam(&p, &v)) << model;
    EXPECT_TRUE(Orders().empty()) << model;
  }
}

}  // namespace
}  // namespace sonytest
