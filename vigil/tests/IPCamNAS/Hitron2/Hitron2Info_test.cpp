// The Hitron2 model table and the registry answers from it, the value
// reader, model detection, and the encoder settings of both camera
// generations read and written over the fake camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IPCamNAS/Hitron2/Hitron2Fake.h"
#include "IPCamNAS/Hitron2/Hitron2IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace hitron2test {
namespace {

// Sizes are checked as one packed number, width * 10000 + height, so a failure shows both at once:
// 704 by 480 gives 7040480 and 1280 by 720 gives 12800720. The rows are picked by index, so a row
// inserted or moved in the table breaks these checks as well as the count.
TEST(Hitron2Models, TableAndLookups) {
  ASSERT_EQ(sm_Hitron2ModelCount, 11);
  const LITE_MODEL_PARAM& nld = sm_Hitron2ModelParam[9];
  EXPECT_STREQ(nld.Name, "NLD-1401");
  EXPECT_EQ(nld.Brand, LITE_BRAND_ENEO);
  EXPECT_EQ(nld.VideoCodec, qvVideoCodecH264);
  EXPECT_EQ(nld.AudioCodec, qvACodecG726_24);
  EXPECT_EQ(nld.MaxWidth * 10000 + nld.MaxHeight, 7040480);
  EXPECT_TRUE(sm_Hitron2ModelParam[10].IsVideoServer);
  EXPECT_EQ(sm_Hitron2ModelParam[0].MaxWidth * 10000 + sm_Hitron2ModelParam[0].MaxHeight, 12800720);

  // Prefix rule for the registry answers: "NX" is the first row.
  int di = -1, dout = -1;
  // The two counts are packed as di * 10 + dout. 2 and 0 give 20 for "NX", 1 and 0 give 10 for
  // "NLD". Both start at -1, so a lookup that answers TRUE without writing them fails too.
  EXPECT_TRUE(Hitron2GetIOInfo("NX", di, dout));
  EXPECT_EQ(di * 10 + dout, 20);
  EXPECT_TRUE(Hitron2GetIOInfo("NLD", di, dout));
  EXPECT_EQ(di * 10 + dout, 10);
  EXPECT_EQ(Hitron2GetCamNumInfo("NXD-1401M"), 2);
  EXPECT_TRUE(Hitron2IsSupportMD("NLS"));
  EXPECT_EQ(Hitron2SupportedProtocols("NLC"), 7);
  EXPECT_EQ(Hitron2GetDefaultProtocol("NLC"), LITE_PROTOCOL_HTTP);
  EXPECT_FALSE(Hitron2IsProtocolEnabled(LITE_PROTOCOL_NONE, "NLC"));
  // The manufacturer check wants the brand and the whole name.
  EXPECT_EQ(Hitron2CheckManufacturer(LITE_BRAND_ENEO, "NLD-1401"), LITE_MANUFACTORER_HITRON2);
  EXPECT_EQ(Hitron2CheckManufacturer(LITE_BRAND_ENEO, "NLD"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(Hitron2CheckManufacturer(LITE_BRAND_TOLMO, "NLD-1401"), LITE_MANUFACTORER_NONE);
  // Three ways to miss the prefix rule: no name at all, which a bare prefix compare would match
  // with the first row; a known prefix that does not stand at the start; and a full table name
  // with 30 more characters behind it.
  for (const std::string& bad : {std::string(), std::string("XNLD"), "NLD-1401" + std::string(30, 'x')}) {
    // Set back on each pass, so the check on di shows that a failed lookup leaves the caller's
    // value alone.
    di = dout = -1;
    EXPECT_FALSE(Hitron2GetIOInfo(bad.c_str(), di, dout)) << bad;
    EXPECT_EQ(di, -1);
    EXPECT_EQ(Hitron2GetCamNumInfo(bad.c_str()), -1) << bad;
    EXPECT_EQ(Hitron2SupportedProtocols(bad.c_str()), -1) << bad;
    EXPECT_EQ(Hitron2GetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE) << bad;
    EXPECT_FALSE(Hitron2IsProtocolEnabled(LITE_PROTOCOL_TCP, bad.c_str())) << bad;
  }

  // Port 80 is the default port of http and is left out of the address, along with the closing
  // slash. Port 8080 is written out and followed by a slash, so the two forms differ in more than
  // the number.
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("NLD-1401", 80, LITE_MANUFACTORER_HITRON2);
  strcpy(p.HostIP, "10.0.0.9");
  QvString url = "old";
  EXPECT_TRUE(Hitron2GetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://10.0.0.9");
  p.Port = 8080;
  EXPECT_TRUE(Hitron2GetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://10.0.0.9:8080/");
  EXPECT_EQ(Hitron2IsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_CAMERA);
  // The dual streaming answer needs the whole model name: "NLD" is enough for the input and output
  // counts above but gives no support here.
  strcpy(p.ModelName, "NLD");
  EXPECT_EQ(Hitron2IsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  EXPECT_EQ(Hitron2IsSupportDualStreaming(nullptr), kDUAL_STREAM_SUPPORT_NONE);
  strcpy(p.ModelName, "XYZ");
  // Put back before the failing call, because the calls above replaced it. An unknown model must
  // leave the caller's text as it was.
  url = "old";
  EXPECT_FALSE(Hitron2GetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "old");

  // Sub-stream ranges by generation.
  SUB_STREAM_PARAM sub;
  strcpy(p.ModelName, "NXD-1402M");
  EXPECT_TRUE(Hitron2GetSubStreamParam(&p, &sub));
  EXPECT_EQ(std::string(sub.sFrameRateRangeLow) + "/" + sub.sFrameRateRangeMin, "15/5");
  strcpy(p.ModelName, "NLS-1401");
  // The same struct is used again, so this call has to replace the 15/5 of the NX model with 5/2.
  EXPECT_TRUE(Hitron2GetSubStreamParam(&p, &sub));
  EXPECT_EQ(std::string(sub.sFrameRateRangeLow) + "/" + sub.sFrameRateRangeMin, "5/2");
  EXPECT_STREQ(sub.sFormatLow, "MJPEG");
  EXPECT_STREQ(sub.sResolutionRangeMin, "CIF");
}

// The key is searched as plain text with its equals sign, not as a whole parameter name. "res="
// therefore also hits the end of "ch1_strm1_res=", and a caller that wants one certain setting
// must pass its full name. Blanks and an opening quote before the value are skipped, while a blank
// after it has begun ends it.
TEST(Hitron2Models, ValueReader) {
  struct Case {
    const char* text;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"a=1&b=2\r\n", "b=", true, "2"},
      {"a=1&b=2", "a=", true, "1"},
      {"name= \"Front door\"\r\n", "name=", true, "Front"},           // a blank ends the value
      {"x=tail", "x=", true, "tail"},                                 // the end of the text ends it
      {"ch1_strm1_res=640x480\r\nres=200", "res=", true, "640x480"},  // first occurrence, anywhere
      {"a=1", "b=", false, "untouched"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the last case can show that a missing key leaves the buffer
    // untouched.
    char value[32] = "untouched";
    EXPECT_EQ(Hitron2GetOptionsAsString2(c.text, c.key, value, sizeof(value)) != FALSE, c.found) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
  }
  // A value longer than the buffer is cut to it.
  const std::string text = "k=" + std::string(40, 'v');
  // Eight bytes hold seven characters and the closing zero, so 40 letters come back as seven. The
  // reader still answers TRUE, so a caller cannot tell a cut value from a whole one.
  char small[8];
  EXPECT_TRUE(Hitron2GetOptionsAsString2(text.c_str(), "k=", small, sizeof(small)));
  EXPECT_STREQ(small, "vvvvvvv");
}

// Members are destroyed in reverse order, so the camera, declared last, stops while the shortened
// timings and the test root still stand. Keep it last.
class Hitron2CameraTest : public ::testing::Test {
 protected:
  // The record points at the fake camera's own port. The model name decides which generation's
  // requests and value lists the calls under test use.
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_HITRON2);
    p.Brand = LITE_BRAND_ENEO;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHitron2FakeCamera m_cam;
};

// The model is found inside the value, so text before and after it does not matter:
// "ENEO_NLD-1401_V2" gives "NLD-1401". The key must be model_customer; a known name behind
// "model=" is not taken.
TEST_F(Hitron2CameraTest, DetectsByModelCustomer) {
  struct Case {
    const char* config;
    const char* model;  // null: nothing detected
  } cases[] = {
      {"model_customer=ENEO_NLD-1401_V2\r\n", "NLD-1401"},
      {"x=1\r\nmodel_customer=NXC-1302M\r\n", "NXC-1302M"},
      {"model_customer=NTD-6101\r\n", nullptr},
      {"model=NLD-1401\r\n", nullptr},
  };
  for (const Case& c : cases) {
    m_cam.Page("config", c.config);
    // Model and brand start empty, so a hit has to fill in both and a miss has to leave both as
    // they were.
    LITE_CONNECT_PARAM p = Record("");
    p.Brand = LITE_BRAND_NONE;
    // 7 is neither TRUE nor FALSE, so a write of either value would show.
    BOOL failed = 7;
    EXPECT_EQ(Hitron2AutoDetectModule(&p, failed) != FALSE, c.model != nullptr) << c.config;
    EXPECT_STREQ(p.ModelName, c.model != nullptr ? c.model : "") << c.config;
    EXPECT_EQ(p.Brand, c.model != nullptr ? LITE_BRAND_ENEO : LITE_BRAND_NONE) << c.config;
    EXPECT_EQ(failed, 7);  // never written
  }
  EXPECT_EQ(m_cam.LogOf("/config.txt").back().Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  LITE_CONNECT_PARAM gone = Record("");
  // Nothing is expected to listen on port 1, so this covers a camera that cannot be reached, as
  // opposed to one that answers with an unknown model.
  gone.Port = 1;
  BOOL failed = FALSE;
  EXPECT_FALSE(Hitron2AutoDetectModule(&gone, failed));
}

// Without a rate control in the page the quality is one of five names, and its scale depends on
// the codec. For MJPEG a higher number is better, for H264 a lower one: 31 is High and 41 is Very
// Low. With cbr the list holds bit rates instead, 60 entries at 1280x720 and 30 at 640x480.
TEST_F(Hitron2CameraTest, ReadsNxSettings) {
  struct Case {
    const char* page;
    const char* quality;
    size_t qualities;
    const char* sizes;
  } cases[] = {
      // MJPEG qualities: 71-80 is High, 51-70 Middle; above 90 keeps the value.
      {"ch1_strm1_codec=MJPEG\r\nch1_strm1_quality=75\r\n", "High", 5, "720x576;720x480;640x480;320x240"},
      {"ch1_strm1_codec=MJPEG\r\nch1_strm1_quality=70\r\n", "Middle", 5, "720x576;720x480;640x480;320x240"},
      {"ch1_strm1_codec=MJPEG\r\nch1_strm1_quality=95\r\n", "kept", 5, "720x576;720x480;640x480;320x240"},
      {"ch1_strm1_codec=H264\r\nch1_strm1_quality=31\r\n", "High", 5, "720x576;720x480;640x480;320x240"},
      {"ch1_strm1_codec=H264\r\nch1_strm1_quality=41\r\n", "Very Low", 5, "720x576;720x480;640x480;320x240"},
      // Other rate controls name bit rates up to the size's top.
      {"ch1_strm1_ratecontrol=cbr\r\nch1_strm1_bitrate=3000\r\nch1_strm1_res=1280x720\r\nch1_strm1_720p=1\r\n", "3000",
       60, "1280x720;720x576;720x480;640x480;320x240"},
      {"ch1_strm1_ratecontrol=cbr\r\nch1_strm1_res=640x480\r\nch1_strm1_uxga=1\r\n", "kept", 30,
       "1600x1200;1280x1024;720x576;720x480;640x480;320x240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    m_cam.Page("strm1", c.page);
    LITE_CONNECT_PARAM p = Record("NXC-1401M");
    CAMERA_VIDEO_PARAM video;
    // Stays in place when the page gives no usable value: a quality of 95 is outside the named
    // ranges, and the last case has no bit rate.
    video.QualityValue = "kept";
    ASSERT_TRUE(Hitron2GetVideoParam(&p, &video));
    EXPECT_EQ(video.QualityValue, c.quality);
    // Entries are separated by semicolons, so their number is the separators plus one.
    EXPECT_EQ(std::count(video.QualityValueList.begin(), video.QualityValueList.end(), ';') + 1u, c.qualities);
    // The large sizes depend on flags in the page: 720p=1 adds 1280x720, uxga=1 adds 1600x1200 and
    // 1280x1024. The four smaller sizes are there in every case.
    EXPECT_EQ(video.ResolutionNameList, c.sizes);
    // H264 is the one format offered, even for the cases whose page reports MJPEG.
    EXPECT_EQ(video.VideoFormatList, 1u << COMPRESS_H264);
    EXPECT_TRUE(video.bFramerateExt);
    // NX frame rates come as pairs of a size and its rates, because the top rate depends on the
    // size. The three pairs are there whether or not the page has the flag for a size.
    ASSERT_EQ(video.FramerateValueListExt.size(), 3u);
    EXPECT_EQ(video.FramerateValueListExt[1].first, "1600x1200");
    EXPECT_EQ(video.FramerateValueListExt[1].second, "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15");
    EXPECT_FALSE(video.bHasAudio);
    EXPECT_FALSE(video.bEnableAudio);
  }
  EXPECT_EQ(m_cam.Targets("/video/video.php").back(), "/video/video.php?app=get&strm=1");
  CAMERA_VIDEO_PARAM video;
  m_cam.Page("strm1", "ch1_strm1_codec=H264\r\nch1_strm1_ratecontrol=cbr\r\nch1_strm1_bitrate=700\r\n");
  LITE_CONNECT_PARAM p = Record("NXC-1401M");
  ASSERT_TRUE(Hitron2GetVideoParam(&p, &video));
  // Names carry the unit and values are bare numbers, in steps of 100 up to 6000. The 18
  // characters compared are the first two names with their separators.
  EXPECT_EQ(video.QualityNameList.substr(0, 18), "100 Kbps;200 Kbps;");
  EXPECT_EQ(video.QualityValueList.substr(video.QualityValueList.size() - 5), ";6000");
}

// The video mode sets the top frame rate, 30 for NTSC and 25 for PAL. Any other mode, here SECAM,
// leaves the caller's list alone.
TEST_F(Hitron2CameraTest, ReadsModelASettingsAndFailures) {
  struct Case {
    const char* mode;
    const char* rates;
  } cases[] = {{"NTSC", "30"}, {"PAL", "25"}, {"SECAM", "left"}};
  for (const Case& c : cases) {
    m_cam.Page("strm1", std::string("ch1_strm1_codec=MPEG4\r\nch1_strm1_bitrate=1500\r\nch1_strm1_res=CIF\r\n") +
                            "video_mode=" + c.mode + "\r\n");
    LITE_CONNECT_PARAM p = Record("NLC-1401");
    CAMERA_VIDEO_PARAM video;
    video.FramerateValueList = "left";
    ASSERT_TRUE(Hitron2GetVideoParam(&p, &video)) << c.mode;
    const std::string list = video.FramerateValueList;
    // Takes the last entry of the list. "left" has no semicolon, so rfind gives npos, adding one
    // wraps to 0, and the whole text is compared.
    EXPECT_EQ(list.substr(list.rfind(';') + 1), c.rates) << c.mode;
    EXPECT_EQ(video.VideoFormatValue, COMPRESS_MPEG4);
    EXPECT_EQ(video.VideoFormatList, (1u << COMPRESS_MPEG4) | (1u << COMPRESS_H264));
    EXPECT_EQ(video.QualityValue, "1500");
    EXPECT_EQ(video.ResolutionValue, "CIF");
    EXPECT_EQ(video.ResolutionNameList, "4CIF;2CIF;CIF;QCIF;VGA;QVGA;QQVGA");
    EXPECT_EQ(std::count(video.QualityNameList.begin(), video.QualityNameList.end(), ';'), 39);
    EXPECT_FALSE(video.bFramerateExt);
    // Audio is on because the fake's default audio page says snd1_enable=1; this test sets no page
    // of its own for it.
    EXPECT_TRUE(video.bHasAudio);
    EXPECT_TRUE(video.bEnableAudio);
  }
  EXPECT_EQ(m_cam.Targets("/video/video.php").back(), "/video/video.php?app=get&ch=1");

  // Without its audio page the read fails, what it read kept.
  camkittest::FakeFault missing;
  missing.statusLine = "HTTP/1.0 404 Not Found";
  m_cam.SetFault("/audio/audio.php", missing);
  LITE_CONNECT_PARAM p = Record("NLC-1401");
  CAMERA_VIDEO_PARAM video;
  EXPECT_FALSE(Hitron2GetVideoParam(&p, &video));
  // The size comes from the page the last pass of the loop set. It is present although the call
  // failed, so a caller must go by the answer and not by whether fields are filled.
  EXPECT_EQ(video.ResolutionValue, "CIF");
  m_cam.SetFault("/video/video.php", missing);
  EXPECT_FALSE(Hitron2GetVideoParam(&p, &video));
}

TEST_F(Hitron2CameraTest, WritesSettings) {
  // Model A: one order with the codec text; the values encoded.
  LITE_CONNECT_PARAM a = Record("NLD-1401");
  CAMERA_VIDEO_PARAM video;
  video.VideoFormatValue = COMPRESS_H264;
  video.ResolutionValue = "4CIF";
  video.FramerateValue = "25";
  // The ampersand and equals sign must go out as %26 and %3d. Sent raw, they would end the bit
  // rate and add a parameter x to the order.
  video.QualityValue = "2000&x=1";
  video.bQualityChanged = TRUE;
  EXPECT_TRUE(Hitron2SetVideoParam(&a, &video));
  EXPECT_EQ(m_cam.Targets("/video/video.php"),
            (std::vector<std::string>{"/video/video.php?app=get&strm=1",
                                      "/video/video.php?ch=1&app=set&ch1_strm1_codec=H264MP&ch1_strm1_res=4CIF"
                                      "&ch1_strm1_fps=25&ch1_strm1_bitrate=2000%26x%3d1"}));

  // NX, variable rate: the quality name as a number; the second stream
  // already in the recorder's form is left alone, a zoomed one is unzoomed.
  struct Case {
    eCompressType format;
    const char* quality;
    const char* second;
    const char* roi;
    std::vector<std::string> orders;
  } cases[] = {
      {COMPRESS_H264,
       "High",
       "ch1_strm2_res=320x240\r\nch1_strm2_fps=8\r\nch1_strm2_bitrate=300\r\n",
       "roi_zoom=0",
       {"/video/video.php?app=set&ch=1&ch1_strm1_res=1280x720&ch1_strm1_fps=15&ch1_strm1_quality=32"}},
      {COMPRESS_MJPEG,
       "Middle",
       "ch1_strm2_res=640x480\r\nch1_strm2_fps=8\r\nch1_strm2_bitrate=300\r\n",
       "roi_zoom=2",
       {"/video/video.php?app=set&ch=1&ch1_strm1_res=1280x720&ch1_strm1_fps=15&ch1_strm1_quality=68",
        "/video/roictrl.php?app=set&strm=2&roi_zoom_enable=1&roi_zoom=0",
        "/video/video.php?app=set&ch=1&strm=2&ch1_strm2_res=320x240&ch1_strm2_fps=15&ch1_strm2_bitrate=300"
        "&ch1_strm2_fps=8"}},
  };
  // The camera's strm1 page stays at H264 in both cases, so the number follows the format asked
  // for: High is 32 for H264, Middle is 68 for MJPEG. Both lie on the scales the reading test
  // uses, where 51-70 is Middle. The order itself names no codec.
  for (const Case& c : cases) {
    m_cam.ClearLog();
    m_cam.Page("strm2", c.second);
    m_cam.Page("roi", c.roi);
    LITE_CONNECT_PARAM nx = Record("NXC-1301M");
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = "1280x720";
    v.FramerateValue = "15";
    v.QualityValue = c.quality;
    v.bQualityChanged = TRUE;
    EXPECT_TRUE(Hitron2SetVideoParam(&nx, &v)) << c.quality;
    std::vector<std::string> orders;
    // Reads are left out, so the check holds the settings orders and their sequence: main stream,
    // then the zoom reset, then the second stream.
    for (const FakeRequest& r : m_cam.Log()) {
      if (r.query.find("app=set") != std::string::npos) orders.push_back(r.target);
    }
    EXPECT_EQ(orders, c.orders);
  }

  // Audio alone answers FALSE even when the camera takes it; a reply other
  // than res=200 fails it.
  m_cam.ClearLog();
  CAMERA_VIDEO_PARAM audio;
  audio.bAudioChanged = TRUE;
  audio.bEnableAudio = TRUE;
  EXPECT_FALSE(Hitron2SetVideoParam(&a, &audio));
  EXPECT_EQ(audio.dwSleepInSec, 5u);
  EXPECT_EQ(m_cam.Targets("/audio/audio.php"),
            (std::vector<std::string>{"/audio/audio.php?ch=1&app=set&snd1_enable=1&snd1_bitrate=16&snd1_out_mute=0"}));
  // The one change from the call before: with a video setting also marked as changed, the answer
  // becomes TRUE.
  audio.bQualityChanged = TRUE;
  EXPECT_TRUE(Hitron2SetVideoParam(&a, &audio));
  // The fake still sends HTTP status 200 with this text, so the failure has to be read from the
  // body.
  m_cam.Page("set", "res=500\r\n");
  EXPECT_FALSE(Hitron2SetVideoParam(&a, &audio));
  // With no change marked, the answer is FALSE as well, so FALSE does not by itself mean that the
  // camera refused an order.
  CAMERA_VIDEO_PARAM none;
  EXPECT_FALSE(Hitron2SetVideoParam(&a, &none));
}

}  // namespace
}  // namespace hitron2test
