#include <gtest/gtest.h>

#include <string>

#include "IPCamNAS/Qmik/QmikIPCamInfo.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"

namespace {

using camkittest::FakeRequest;
using camkittest::HttpAnswer;

class QmikSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Series("VGA");
    m_cam.Answer("/cgi-bin/operator/param", [this](const FakeRequest&) { return HttpAnswer(200, "OK", m_vga); });
    m_cam.Answer("/cgi-bin/admin/param", [this](const FakeRequest& r) {
      if (r.query.find("action=update") == 0) return HttpAnswer(200, "OK", "OK");
      return HttpAnswer(200, "OK", r.query.find("VideoOut") != std::string::npos ? m_videoOut : m_mega);
    });
  }
  void Series(const std::string& platform) {
    m_cam.Answer("/cgi-bin/view/param", HttpAnswer(200, "OK", "Properties.Hardware.Platform=" + platform + "\r\n"));
  }
  LITE_CONNECT_PARAM Record(const char* model = "F510E") {
    return camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_QMIK);
  }
  std::vector<std::string> Updates() {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/admin/param"))
      if (r.query.find("action=update") == 0) out.push_back(r.query);
    return out;
  }

  vigiltest::CTestRoot m_root;
  camkittest::CFakeCamera m_cam;
  std::string m_vga, m_mega, m_videoOut;
};

TEST_F(QmikSettingsTest, VgaReadsFollowTheDefaultFormatAndRtsp) {
  m_vga =
      "Layout.DefaultVideoFormat=mjpeg\r\nProperties.Image.Resolution=640x480,320x240\r\n"
      "General.Network.RTSP.Enabled=1\r\nImage.I0.MPEG4.RateControl.Mode=cbr\r\n"
      "Image.I0.MPEG4.RateControl.TargetBitrate=512\r\nImage.I0.MPEG4.Resolution=320x240\r\n";
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(QmikGetVideoParam(&p, &v));
  EXPECT_EQ(COMPRESS_MPEG4, v.VideoFormatValue);
  EXPECT_EQ(2u, v.VideoFormatList);
  EXPECT_EQ("5;10;15;20;25;30", std::string(v.FramerateValueList));
  EXPECT_EQ("640x480;320x240", std::string(v.ResolutionValueList));
  EXPECT_EQ("320x240", std::string(v.ResolutionValue));
  EXPECT_EQ("512", std::string(v.QualityValue));
  EXPECT_EQ("2048;1536;1280;1024;768;512;384;256;128;64", std::string(v.QualityValueList));
  EXPECT_TRUE(v.bHasAudio);

  struct Case {
    const char* compression;
    const char* quality;
    const char* list;
  } const cases[] = {{"0", "Auto", "Auto"}, {"25", "25", "90;75;50;25;10"}};
  for (const Case& c : cases) {
    m_vga = std::string(
                "Layout.DefaultVideoFormat=mjpeg\r\nGeneral.Network.RTSP.Enabled=0\r\n"
                "Image.I1.MJPEG.Compression=") +
            c.compression + "\r\nImage.I1.MJPEG.FPS=10\r\n";
    p.Channel = 2;
    CAMERA_VIDEO_PARAM m;
    ASSERT_TRUE(QmikGetVideoParam(&p, &m));
    EXPECT_EQ(COMPRESS_MJPEG, m.VideoFormatValue);
    EXPECT_EQ(3u, m.VideoFormatList);
    EXPECT_EQ(c.quality, std::string(m.QualityValue));
    EXPECT_EQ(c.list, std::string(m.QualityValueList));
    EXPECT_EQ("10", std::string(m.FramerateValue));
    EXPECT_EQ("5;10;15", std::string(m.FramerateValueList));
  }
  EXPECT_NE(std::string::npos, m_cam.LogOf("/cgi-bin/operator/param").back().query.find("group=Image.I1&"));
}

TEST_F(QmikSettingsTest, VgaWritesMapQualityAndSendAFormatChangeAlone) {
  struct Case {
    eCompressType format;
    const char* quality;
    const char* want;
  } const cases[] = {
      {COMPRESS_MJPEG, "60", "&Image.I0.MJPEG.Compression=75&General.Network.RTSP.Enabled=0"},
      {COMPRESS_MJPEG, "Auto", "&Image.I0.MJPEG.Compression=0&"},
      {COMPRESS_MJPEG, "0", "&Image.I0.MJPEG.Compression=50&"},
      {COMPRESS_MPEG4, "20",
       "Mode=vbr&Image.I0.MPEG4.RateControl.MaxCompression=20&Image.I0.MPEG4.RateControl.MinCompression=20"},
      {COMPRESS_MPEG4, "48", "Mode=cbr&Image.I0.MPEG4.RateControl.MaxCompression=1&"},
      {COMPRESS_MPEG4, "512",
       "Mode=cbr&Image.I0.MPEG4.RateControl.TargetBitrate=512&Image.I0.MPEG4.RateControl.MaxCompression=1"
       "&Image.I0.MPEG4.RateControl.MinCompression=31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    m_vga = c.format == COMPRESS_MJPEG ? "Layout.DefaultVideoFormat=mjpeg\r\n" : "Layout.DefaultVideoFormat=mpeg4\r\n";
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record();
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = "640x480";
    v.FramerateValue = "15";
    v.QualityValue = c.quality;
    ASSERT_TRUE(QmikSetVideoParam(&p, &v));
    ASSERT_EQ(1u, Updates().size());
    EXPECT_NE(std::string::npos, Updates()[0].find(c.want)) << Updates()[0];
  }
  // Another format: only the format goes, after which the caller waits.
  m_vga = "Layout.DefaultVideoFormat=mpeg4\r\n";
  m_cam.ClearLog();
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.QualityValue = "60";
  const DWORD start = GetMsCount();
  ASSERT_TRUE(QmikSetVideoParam(&p, &v));
  EXPECT_GE(GetMsCount() - start, 450u);
  EXPECT_EQ((std::vector<std::string>{"action=update&Layout.DefaultVideoFormat=mjpeg"}), Updates());
}

TEST_F(QmikSettingsTest, MegaReadsTheChosenStream) {
  Series("GM8180");
  m_mega =
      "Image.I0.ResolutionFormat=1280x1024,640x480\r\nImage.I0.Resolution=1280x1024\r\n"
      "Image.I1.Resolution=640x480\r\nImage.I2.Resolution=320x240\r\nImage.I2.FPS=25\r\n"
      "Image.I2.MJPEG.Quality.Mode=vbr\r\nImage.I2.MJPEG.Quality.Quant=3\r\nImage.I2.MJPEG.Quality.QFormat=1,2,3,4,"
      "5\r\n"
      "Audio.AudioSource.A0.AudioEncoding=Off\r\n";
  LITE_CONNECT_PARAM p = Record("F5110");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MJPEG;
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
  CAMERA_VIDEO_PARAM r;
  ASSERT_TRUE(QmikGetVideoParam(&p, &r));
  EXPECT_EQ(COMPRESS_MJPEG, r.VideoFormatValue);
  EXPECT_EQ(7u, r.VideoFormatList);
  EXPECT_FALSE(r.bFramerateExt);
  EXPECT_EQ("1;2;3;4;5;7;10;15", std::string(r.FramerateValueList));
  EXPECT_EQ("15", std::string(r.FramerateValue));
  EXPECT_EQ("320x240", std::string(r.ResolutionValue));
  EXPECT_EQ("5;4;3;2;1", std::string(r.QualityValueList));
  EXPECT_EQ("3", std::string(r.QualityValue));
  EXPECT_FALSE(r.bEnableAudio);

  // A B5110 with its video output on offers no MPEG-4.
  v.VideoFormatValue = COMPRESS_MPEG4;
  LITE_CONNECT_PARAM b = Record("B5110");
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&b, &v, &flags));
  m_videoOut = "Image.VideoOut.Enabled=on\r\n";
  CAMERA_VIDEO_PARAM o;
  ASSERT_TRUE(QmikGetVideoParam(&b, &o));
  EXPECT_EQ(5u, o.VideoFormatList);
  EXPECT_EQ(COMPRESS_H264, o.VideoFormatValue);
}

TEST_F(QmikSettingsTest, MegaWritesOnlyWhatChanged) {
  Series("GM8180");
  m_mega = "Audio.AudioSource.A0.AudioEncoding=Off\r\n";
  LITE_CONNECT_PARAM p = Record("F5110");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_H264;
  v.bFormatChanged = TRUE;
  ASSERT_TRUE(QmikSetVideoParam(&p, &v));
  EXPECT_TRUE(Updates().empty());
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));
  EXPECT_EQ(COMPRESS_H264, stored.VideoFormatValue);

  v.bQualityChanged = TRUE;
  v.bAudioChanged = TRUE;
  v.bEnableAudio = TRUE;
  v.ResolutionValue = "1280x1024";
  v.FramerateValue = "15";
  v.QualityValue = "1.5M";
  ASSERT_TRUE(QmikSetVideoParam(&p, &v));
  EXPECT_EQ((std::vector<std::string>{"action=update&Image.I0.Resolution=1280x1024&Image.I0.FPS=15"
                                      "&Image.I0.H264.Quality.Mode=cbr&Image.I0.H264.Quality.BitRate=1.5M"
                                      "&Audio.AudioSource.A0.AudioEncoding=g.711%20u-law"}),
            Updates());
}

// A bit rate asked for: each codec's own encoder index and keys; the MJPEG
// encoder takes the mode alone.
TEST_F(QmikSettingsTest, MegaBitRateGoesToItsCodec) {
  Series("GM8180");
  m_mega = "Audio.AudioSource.A0.AudioEncoding=Off\r\n";
  const struct {
    eCompressType format;
    const char* update;
  } rows[] = {
      {COMPRESS_H264, "&Image.I0.H264.Quality.Mode=cbr&Image.I0.H264.Quality.BitRate=2M"},
      {COMPRESS_MPEG4, "&Image.I1.MPEG4.Quality.Mode=cbr&Image.I1.MPEG4.Quality.BitRate=2M"},
      {COMPRESS_MJPEG, "&Image.I2.MJPEG.Quality.Mode=cbr"},
  };
  LITE_CONNECT_PARAM p = Record("F5110");
  for (const auto& row : rows) {
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = row.format;
    v.bQualityChanged = TRUE;
    v.ResolutionValue = "1280x1024";
    v.FramerateValue = "15";
    v.QualityValue = "2M";
    ASSERT_TRUE(QmikSetVideoParam(&p, &v));
    const int k = row.format == COMPRESS_H264 ? 0 : row.format == COMPRESS_MPEG4 ? 1 : 2;
    EXPECT_EQ((std::vector<std::string>{"action=update&Image.I" + std::to_string(k) + ".Resolution=1280x1024&Image.I" +
                                        std::to_string(k) + ".FPS=15" + row.update}),
              Updates())
        << row.update;
  }
}

}  // namespace
