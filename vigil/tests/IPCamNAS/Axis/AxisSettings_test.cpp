// Axis model detection and video settings against the fake parameter
// program: what detection stores, what the reader makes of a listing, and
// the updates the writer sends, on the Axis path and the Videosec path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IPCamNAS/Axis/AxisFake.h"
#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace axistest {
namespace {

// Runs model detection, the settings reader and the settings writer against a fake camera that
// holds named parameters. A test sets parameters or a fault, points a record at the fake's port,
// calls one function, and then looks at the filled structure, the updates sent or the parameters
// as the camera now holds them. The record's channel counts from one while parameter names count
// from zero, so channel 3 is I2 and A2. Its brand selects the Axis or the Videosec path.
// Parameters outlive a call and updates pile up until ClearLog, so tests that loop reset what they
// check.
class AxisSettingsTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, LITE_BRAND brand = LITE_BRAND_AXIS, long channel = 1) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_AXIS);
    p.Brand = brand;
    p.Channel = channel;
    return p;
  }
  // Searches every update logged since the last ClearLog for a piece of text, so a negative answer
  // covers the whole series a writer sends and not just its last request.
  bool Sent(const std::string& text) const {
    for (const std::string& u : m_cam.Updates()) {
      if (u.find(text) != std::string::npos) return true;
    }
    return false;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAxisFakeCamera m_cam;
};

TEST_F(AxisSettingsTest, DetectionStoresTheTableName) {
  struct Case {
    const char* product;  // null: no product number in the listing
    const char* brand;    // null: no brand parameter; "404": the brand listing fails
    const char* shortName;
    BOOL ok;
    // The stored name can differ from the reported one: "212 PTZ-V" is cut to "212" although the
    // table has a row of that full name, and a Videosec short name takes precedence over the
    // product number. It is also stored when detection fails for want of a brand, so callers must
    // go by the return value and not by a filled name.
    const char* model;
    LITE_BRAND storedBrand;
  } cases[] = {
      {"M3114-VE", "AXIS", nullptr, TRUE, "M3114-R", LITE_BRAND_AXIS},
      {"212 PTZ-V", "AXIS", nullptr, TRUE, "212", LITE_BRAND_AXIS},
      {"Q6034-E", "AXIS", nullptr, TRUE, "Q6034", LITE_BRAND_AXIS},
      {"P1344", "Videosec", "IBF-2611", TRUE, "IBF-211", LITE_BRAND_VIDEOSEC},
      {"P1344", "Videosec", nullptr, TRUE, "P1344", LITE_BRAND_VIDEOSEC},
      {"P1344", "404", nullptr, TRUE, "P1344", LITE_BRAND_NONE},  // a failing brand listing keeps the brand
      {"P1344", nullptr, nullptr, FALSE, "P1344", LITE_BRAND_NONE},
      {nullptr, "AXIS", nullptr, FALSE, "", LITE_BRAND_NONE},
  };
  for (const Case& c : cases) {
    // The fake keeps its parameters between cases; without this, a case with no brand or short
    // name would see those of the case before.
    for (const char* name : {"Brand.ProdNbr", "Brand.Brand", "Brand.ProdShortName"}) m_cam.EraseParam(name);
    m_cam.ClearFault("/axis-cgi/admin/param.cgi");
    if (c.product) m_cam.SetParam("Brand.ProdNbr", c.product);
    if (c.brand && std::string(c.brand) == "404") {
      camkittest::FakeFault f;
      f.statusLine = "HTTP/1.0 404 Not Found";
      // The fault sits on the admin program only. The product number still arrives in this case,
      // so it is read through another path, and detection succeeds with the brand unchanged.
      m_cam.SetFault("/axis-cgi/admin/param.cgi", f);
    } else if (c.brand) {
      m_cam.SetParam("Brand.Brand", c.brand);
    }
    if (c.shortName) m_cam.SetParam("Brand.ProdShortName", c.shortName);
    // Every expected name differs from "old", so a name that detection failed to replace shows up.
    LITE_CONNECT_PARAM p = Record("old");
    p.Brand = LITE_BRAND_NONE;
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(AxisAutoDetectModule(&p, socketFailed), c.ok) << c.product;
    EXPECT_STREQ(p.ModelName, c.model) << c.product;
    EXPECT_EQ(p.Brand, c.storedBrand) << c.product;
    EXPECT_EQ(p.Manufacturer, c.ok ? LITE_MANUFACTORER_AXIS : LITE_MANUFACTORER_NONE) << c.product;
    // Missing parameters and the 404 are answers from a camera that was reached, so they must not
    // be reported as a socket failure.
    EXPECT_FALSE(socketFailed);
  }
}

TEST_F(AxisSettingsTest, DetectionReportsAnUnreachableCamera) {
  LITE_CONNECT_PARAM p = Record("");
  // Stopped after the record has taken its port, so detection tries an address where the camera no
  // longer answers.
  m_cam.Stop();
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(AxisAutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

TEST_F(AxisSettingsTest, ReaderOnTheAxisPath) {
  m_cam.SetParam("Brand.ProdNbr", "Q1921-E");
  m_cam.SetParam("Image.I1.Appearance.Resolution", "640x480");
  m_cam.SetParam("Image.I1.Appearance.Compression", "30");
  m_cam.SetParam("Image.I1.Stream.FPS", "8");
  m_cam.SetParam("Properties.Image.Resolution", "768x576,640x480,320x240");
  m_cam.SetParam("Properties.Image.Format", "jpeg,mjpeg,h264");
  m_cam.SetParam("Layout.DefaultVideoFormat", "h264");
  m_cam.SetParam("Properties.Audio.Format", "g711,g726");
  m_cam.SetParam("Audio.A1.Enabled", "no");
  CAMERA_VIDEO_PARAM v;
  // Channel 2 reads the I1 and A1 parameters set above.
  LITE_CONNECT_PARAM p = Record("Q1921-E", LITE_BRAND_AXIS, 2);
  ASSERT_TRUE(AxisGetVideoParam(&p, &v));
  // The name and value lists are matched by position: "Unlimited" stands for 0, and from there on
  // both texts are the same.
  EXPECT_STREQ(v.FramerateNameList.c_str(), "Unlimited;1;2;3;4;5;6;7;8;9");
  EXPECT_STREQ(v.FramerateValueList.c_str(), "0;1;2;3;4;5;6;7;8;9");
  EXPECT_STREQ(v.ResolutionNameList.c_str(), "768x576;640x480;320x240");
  EXPECT_STREQ(v.ResolutionValue.c_str(), "640x480");
  EXPECT_STREQ(v.QualityValue.c_str(), "30");
  EXPECT_STREQ(v.FramerateValue.c_str(), "8");
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(v.VideoFormatList, 5u);
  // Having audio and having it switched on are separate answers: A1.Enabled=no clears the second
  // and leaves the first.
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_FALSE(v.bEnableAudio);

  m_cam.SetParam("Brand.ProdNbr", "205");
  strcpy(p.ModelName, "205");
  ASSERT_TRUE(AxisGetVideoParam(&p, &v));
  // The camera still lists 768x576, 640x480 and 320x240, so for this model the sizes do not come
  // from that parameter. The structure is reused as well, which shows that the lists are replaced
  // and not appended to.
  EXPECT_STREQ(v.ResolutionNameList.c_str(), "640x480;320x240;160x120");
  // Thirty separators make 31 entries: "Unlimited" and the rates 1 to 30, against a top rate of 9
  // for the model before.
  EXPECT_EQ(std::count(v.FramerateNameList.begin(), v.FramerateNameList.end(), ';'), 30);

  m_cam.Stop();
  CAMERA_VIDEO_PARAM untouched;
  untouched.ResolutionValue = "kept";
  EXPECT_FALSE(AxisGetVideoParam(&p, &untouched));
  EXPECT_STREQ(untouched.ResolutionValue.c_str(), "kept");
}

TEST_F(AxisSettingsTest, VideosecBitRatesAndFrameRateLimits) {
  m_cam.SetParam("Image.I0.RateControl.Mode", "cbr");
  m_cam.SetParam("Image.I0.Appearance.Resolution", "qvga");
  m_cam.SetParam("Properties.Image.Resolution", "qqvga,qvga,vga,sxga");
  m_cam.SetParam("Layout.DefaultVideoFormat", "mjpeg");
  // In cbr mode the quality is a bit rate, moved to the nearest step: 3071 lies 1023 above 2048
  // and 1025 below 4096, so it becomes 2048. Rates beyond the ends are clamped, 100 to 128 and
  // 5000 to 4096, even though the list offered at qvga stops at 2048.
  struct Case {
    const char* target;
    const char* quality;
  } cases[] = {{"700", "768"}, {"100", "128"}, {"5000", "4096"}, {"3071", "2048"}};
  for (const Case& c : cases) {
    m_cam.SetParam("Image.I0.RateControl.TargetBitrate", c.target);
    CAMERA_VIDEO_PARAM v;
    LITE_CONNECT_PARAM p = Record("IS-240", LITE_BRAND_VIDEOSEC);
    ASSERT_TRUE(AxisGetVideoParam(&p, &v));
    EXPECT_STREQ(v.QualityValue.c_str(), c.quality) << c.target;
    EXPECT_STREQ(v.QualityValueList.c_str(), "128;192;256;384;512;768;1024;1536;2048");
    EXPECT_STREQ(v.ResolutionNameList.c_str(), "qqvga;qvga;vga;sxga");
    EXPECT_FALSE(v.bFramerateExtQuality);
  }

  // At vga the frame rates depend on the compression; an unknown size keeps
  // the compression lists.
  m_cam.SetParam("Image.I0.Appearance.Resolution", "vga");
  m_cam.SetParam("Image.I0.Appearance.Compression", "40");
  m_cam.SetParam("Image.I0.RateControl.Mode", "vbr");
  CAMERA_VIDEO_PARAM v;
  LITE_CONNECT_PARAM p = Record("IS-240", LITE_BRAND_VIDEOSEC);
  ASSERT_TRUE(AxisGetVideoParam(&p, &v));
  EXPECT_STREQ(v.QualityValue.c_str(), "40");
  ASSERT_TRUE(v.bFramerateExtQuality);
  // The leading "xdefx" entry makes each index equal its compression, so entry 40 holds the rates
  // for compression 40 (up to 10) and entry 100 those for 100 (up to 4).
  ASSERT_EQ(v.FramerateValueListExtQuality.size(), 101u);  // "xdefx" and 1 to 100
  EXPECT_STREQ(v.FramerateValueListExtQuality[0].first.c_str(), "xdefx");
  EXPECT_STREQ(v.FramerateValueListExtQuality[40].second.c_str(), "1;2;3;4;5;6;7;8;9;10");
  EXPECT_STREQ(v.FramerateValueListExtQuality[100].second.c_str(), "1;2;3;4");

  m_cam.SetParam("Image.I0.RateControl.Mode", "cbr");
  m_cam.SetParam("Image.I0.Appearance.Resolution", "d1");
  CAMERA_VIDEO_PARAM odd;
  ASSERT_TRUE(AxisGetVideoParam(&p, &odd));
  // The mode is cbr and the target rate is still 3071 from the loop, yet the value is the
  // compression: a size without bit rates falls back to it.
  EXPECT_STREQ(odd.QualityValue.c_str(), "40");
  EXPECT_EQ(odd.QualityValueList.size(), std::string(odd.QualityNameList.c_str()).size());
  EXPECT_EQ(std::string(odd.QualityValueList.c_str()).rfind("1;2;", 0), 0u);

  QvStringPairs names, values;
  // One entry for each compression from 93 to 100, both ends included, makes eight; each carries
  // the rates 1 to 4.
  PrepareFramerateListbyQuality(4, 93, 100, names, values);
  ASSERT_EQ(names.size(), 8u);
  EXPECT_STREQ(values[7].first.c_str(), "100");
  EXPECT_STREQ(names[0].second.c_str(), "1;2;3;4");
}

TEST_F(AxisSettingsTest, WriterOnTheAxisPath) {
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_H264;
  v.ResolutionValue = "640x480";
  v.QualityValue = "30";
  v.FramerateValue = "15";
  v.bHasAudio = TRUE;
  v.bEnableAudio = TRUE;
  LITE_CONNECT_PARAM p = Record("P1344", LITE_BRAND_AXIS, 3);
  ASSERT_TRUE(AxisSetVideoParam(&p, &v));
  // On this path all the settings travel in a single update.
  ASSERT_EQ(m_cam.Updates().size(), 1u);
  EXPECT_EQ(m_cam.Updates()[0],
            "action=update&Image.I2.Appearance.Resolution=640x480&Image.I2.Appearance.Compression=30&"
            "Image.I2.Stream.FPS=15&Layout.DefaultVideoFormat=h264&Audio.A2.Enabled=yes");

  // Empty values send only the format and the audio switch; a value cannot
  // add a parameter of its own.
  m_cam.ClearLog();
  CAMERA_VIDEO_PARAM bare;
  bare.VideoFormatValue = COMPRESS_MPEG4;
  bare.bHasAudio = TRUE;
  ASSERT_TRUE(AxisSetVideoParam(&p, &bare));
  EXPECT_EQ(m_cam.Updates().at(0), "action=update&Layout.DefaultVideoFormat=mpeg4&Audio.A2.Enabled=no");
  m_cam.ClearLog();
  bare.ResolutionValue = "640x480&Audio.A2.Enabled=yes";
  ASSERT_TRUE(AxisSetVideoParam(&p, &bare));
  // This is the telling check: the whole text, '&' included, must arrive as one value. The audio
  // switch alone would prove less, since the same update sends it as "no" anyway.
  EXPECT_EQ(m_cam.Param("Image.I2.Appearance.Resolution"), "640x480&Audio.A2.Enabled=yes");
  EXPECT_EQ(m_cam.Param("Audio.A2.Enabled"), "no");

  m_cam.Stop();
  EXPECT_FALSE(AxisSetVideoParam(&p, &v));
}

TEST_F(AxisSettingsTest, WriterOnTheVideosecPath) {
  // Two extra mjpeg profiles, one at qvga and one at qqvga. The writer sets their compression to
  // 95 unless the main picture has the same size, as the last two columns of the cases show.
  m_cam.SetParam("Image.I0.Appearance1.Format", "mjpeg");
  m_cam.SetParam("Image.I0.Appearance1.Resolution", "qvga");
  m_cam.SetParam("Image.I0.Appearance2.Format", "mjpeg");
  m_cam.SetParam("Image.I0.Appearance2.Resolution", "qqvga");
  struct Case {
    const char* resolution;
    const char* quality;
    eCompressType format;
    const char* modeBefore;
    // The rate asked for is 10 in every case. At vga with compression 90 it is cut to 5, while
    // qvga with the same compression keeps 10.
    const char* rateSent;
    // The quality decides the mode, whatever was set before: 384 is a bit rate and gives cbr,
    // while values such as 50 or 90 are compressions and give vbr.
    const char* modeAfter;
    bool qvgaProfile, qqvgaProfile;
  } cases[] = {
      {"vga", "90", COMPRESS_MJPEG, "vbr", "5", "vbr", true, true},
      {"vga", "1", COMPRESS_MJPEG, "vbr", "10", "vbr", true, true},
      {"qvga", "90", COMPRESS_MJPEG, "cbr", "10", "vbr", false, true},
      {"qqvga", "50", COMPRESS_MJPEG, "vbr", "10", "vbr", true, false},
      {"vga", "384", COMPRESS_H264, "vbr", "10", "cbr", true, true},
      {"vga", "50", COMPRESS_MPEG4, "cbr", "10", "vbr", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.resolution) + " " + c.quality);
    m_cam.SetParam("Image.I0.RateControl.Mode", c.modeBefore);
    // Erased for each case because a 95 left by an earlier one would look like a fresh update
    // where none is expected.
    m_cam.EraseParam("Image.I0.Appearance1.Compression");
    m_cam.EraseParam("Image.I0.Appearance2.Compression");
    m_cam.EraseParam("Image.I0.RateControl.TargetBitrate");
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = c.resolution;
    v.QualityValue = c.quality;
    v.FramerateValue = "10";
    LITE_CONNECT_PARAM p = Record("IS-240", LITE_BRAND_VIDEOSEC);
    ASSERT_TRUE(AxisSetVideoParam(&p, &v));
    EXPECT_EQ(m_cam.Param("Image.I0.Stream.FPS"), c.rateSent);
    EXPECT_EQ(m_cam.Param("Image.I0.RateControl.Mode"), c.modeAfter);
    // Comparing two truth values checks both directions: the profile must be raised where the case
    // says so and left alone where it does not.
    EXPECT_EQ(m_cam.Param("Image.I0.Appearance1.Compression") == "95", c.qvgaProfile);
    EXPECT_EQ(m_cam.Param("Image.I0.Appearance2.Compression") == "95", c.qqvgaProfile);
    EXPECT_EQ(m_cam.Param("Image.I0.RateControl.TargetBitrate") == c.quality, std::string(c.quality) == "384");
    EXPECT_EQ(m_cam.Param("Layout.DefaultVideoFormat"), c.format == COMPRESS_MJPEG  ? "mjpeg"
                                                        : c.format == COMPRESS_H264 ? "h264"
                                                                                    : "mpeg4");
    // The frame rate goes last, on its own.
    ASSERT_FALSE(m_cam.Updates().empty());
    EXPECT_EQ(m_cam.Updates().back(), std::string("action=update&Image.I0.Stream.FPS=") + c.rateSent);
  }

  // Without a qvga profile no profile update goes out at all.
  m_cam.EraseParam("Image.I0.Appearance1.Format");
  m_cam.ClearLog();
  CAMERA_VIDEO_PARAM v;
  v.ResolutionValue = "vga";
  v.FramerateValue = "10";
  LITE_CONNECT_PARAM p = Record("IS-240", LITE_BRAND_VIDEOSEC);
  ASSERT_TRUE(AxisSetVideoParam(&p, &v));
  // The second profile is still mjpeg at qqvga and would qualify by itself, so this shows that it
  // depends on the first one being there.
  EXPECT_FALSE(Sent("Appearance2.Compression"));
}

}  // namespace
}  // namespace axistest
