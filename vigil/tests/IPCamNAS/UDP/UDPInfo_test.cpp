// The UDP family's model module: detection, the codec settings and their
// option lists read from the camera's parameter programs, the snapping of
// the current quality to an offered value, and the update request.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/UDP/UDPFake.h"
#include "IPCamNAS/UDP/UDPIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace udptest {
namespace {

class UDPInfoTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_UDP, LITE_PROTOCOL_UDP);
    p.Brand = LITE_BRAND_UDP;
    return p;
  }
  void Codec(const std::string& lines) {
    m_cam.Group("system.status.videoin.ch0.standard", "System.Status.VideoIn.Ch0.standard=" + m_standard + "\r\n");
    m_cam.Group("VideoCodec", lines);
    m_cam.Group("AudioIn", "AudioIn.Ch0.enable=yes\r\n");
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CUDPFakeCamera m_cam;
  std::string m_standard = "NTSC";
};

TEST(UDPModels, LookupsByPrefixAndWholeName) {
  EXPECT_EQ(kUDPModels.Prefix("IPE35"), 0);
  EXPECT_EQ(kUDPModels.Prefix("IPE3500M"), 1);
  EXPECT_EQ(UDPSupportedProtocols("NVC"), 3);
  EXPECT_EQ(UDPGetDefaultProtocol("NVC1000"), LITE_PROTOCOL_UDP);
  EXPECT_EQ(UDPSupportedProtocols(std::string(31, 'I').c_str()), -1);
  EXPECT_EQ(UDPGetCamNumInfo(""), -1);
  EXPECT_EQ(UDPCheckManufacturer(LITE_BRAND_UDP, "IPE4100"), LITE_MANUFACTORER_UDP);
  EXPECT_EQ(UDPCheckManufacturer(LITE_BRAND_TOLMO, "IPE4100"), LITE_MANUFACTORER_NONE);
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("IPE41", 8080, LITE_MANUFACTORER_UDP);
  p.Brand = LITE_BRAND_UDP;
  QvString url("old");
  EXPECT_TRUE(UDPGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(std::string(url.c_str()), "http://127.0.0.1:8080/");
  EXPECT_EQ(UDPIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
}

TEST(UDPModels, QualitySnapsToTheOfferedValues) {
  struct Case {
    const char* (*snap)(int);
    int figure;
    const char* value;
  };
  for (const Case& c :
       {Case{UDPSnapBitrate, 2048, "2048"}, Case{UDPSnapBitrate, 2049, "4096"}, Case{UDPSnapBitrate, 0, "128"},
        Case{UDPSnapBitrate, 129, "256"}, Case{UDPSnapQuantiser, 24, "1"}, Case{UDPSnapQuantiser, 25, "25"},
        Case{UDPSnapQuantiser, 249, "225"}, Case{UDPSnapQuantiser, 250, "255"}, Case{UDPSnapJpegQuality, 90, "90"},
        Case{UDPSnapJpegQuality, 91, "100"}, Case{UDPSnapJpegQuality, 10, "10"}, Case{UDPSnapJpegQuality, 11, "20"}}) {
    EXPECT_STREQ(c.snap(c.figure), c.value) << c.figure;
  }
}

TEST_F(UDPInfoTest, DetectionTakesTheFirstRowInsideTheProductName) {
  struct Case {
    const char* product;
    const char* model;
  };
  for (const Case& c : {Case{"UDP-IPE3500M-X", "IPE3500"}, Case{"NVC1000", "NVC1000"}, Case{"OTHER", "before"}}) {
    m_cam.Group("Brand", std::string("Brand.prodshortname=") + c.product + "\r\n");
    LITE_CONNECT_PARAM p = Record("before");
    p.Brand = LITE_BRAND_NONE;
    BOOL socketFailed = TRUE;
    EXPECT_TRUE(UDPAutoDetectModule(&p, socketFailed)) << c.product;
    EXPECT_STREQ(p.ModelName, c.model);
    EXPECT_EQ(p.Brand, LITE_BRAND_UDP);
    EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_UDP);
  }
  m_cam.Group("Brand", "Brand.brand=UDP\r\n");
  LITE_CONNECT_PARAM p = Record("before");
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(UDPAutoDetectModule(&p, socketFailed));
  EXPECT_FALSE(socketFailed);
}

TEST_F(UDPInfoTest, MegapixelListsByInputResolutionAndFormat) {
  Codec(
      "VideoCodec.Ch0.St0.standard=mpeg4\r\nVideoCodec.Ch0.St0.mpeg4.resolution=d1\r\n"
      "VideoCodec.Ch0.St0.mpeg4.maxfps=15\r\nVideoCodec.Ch0.St0.mpeg4.bitratectrl=cbr\r\n"
      "VideoCodec.Ch0.St0.mpeg4.bitrate=2049\r\n");
  m_cam.Group("VideoIn.Ch0.resolution", "VideoIn.Ch0.resolution=uxga\r\n");
  LITE_CONNECT_PARAM p = Record("IPE3500");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(UDPGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_MPEG4);
  EXPECT_EQ(std::string(v.ResolutionNameList.c_str()), "D1;4CIF;VGA");
  EXPECT_EQ(std::string(v.ResolutionValueList.c_str()), "d1;4cif;vga");
  EXPECT_EQ(std::string(v.QualityValue.c_str()), "4096");
  EXPECT_EQ(std::string(v.FramerateValueList.c_str()), "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15");
  EXPECT_TRUE(v.bEnableAudio);
  EXPECT_EQ(v.VideoFormatList, 7u);

  Codec(
      "VideoCodec.Ch0.St0.standard=h264\r\nVideoCodec.Ch0.St0.h264.resolution=sxga\r\n"
      "VideoCodec.Ch0.St0.h264.maxfps=8\r\nVideoCodec.Ch0.St0.h264.bitratectrl=vbr\r\n"
      "VideoCodec.Ch0.St0.h264.qvalue=24\r\n");
  CAMERA_VIDEO_PARAM h;
  ASSERT_TRUE(UDPGetVideoParam(&p, &h));
  EXPECT_EQ(std::string(h.ResolutionNameList.c_str()), "UXGA;SXGA;HD720;XGA;D1;4CIF;VGA");
  EXPECT_EQ(std::string(h.QualityValue.c_str()), "1");
  ASSERT_TRUE(h.bFramerateExt);
  ASSERT_EQ(h.FramerateValueListExt.size(), 4u);
  EXPECT_EQ(std::string(h.FramerateValueListExt[3].first.c_str()), "uxga");
  EXPECT_EQ(std::string(h.FramerateValueListExt[3].second.c_str()), "1;2;3;4;5");
}

TEST_F(UDPInfoTest, PtzGroupFrameRatesByStandardAndUnknownCodecFails) {
  m_standard = "SECAM";
  Codec(
      "VideoCodec.Ch0.St0.standard=mjpeg\r\nVideoCodec.Ch0.St0.mjpeg.resolution=4cif\r\n"
      "VideoCodec.Ch0.St0.mjpeg.maxfps=25\r\nVideoCodec.Ch0.St0.mjpeg.quality=91\r\n");
  LITE_CONNECT_PARAM p = Record("NVC4000");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(UDPGetVideoParam(&p, &v));
  EXPECT_EQ(std::string(v.ResolutionValueList.c_str()), "qcif;qvga;cif;vga;2cif;4cif;d1");
  EXPECT_TRUE(v.FramerateValueList.empty());
  EXPECT_EQ(std::string(v.QualityValue.c_str()), "100");

  m_standard = "PAL";
  Codec(
      "VideoCodec.Ch0.St0.standard=mjpeg\r\nVideoCodec.Ch0.St0.mjpeg.resolution=4cif\r\n"
      "VideoCodec.Ch0.St0.mjpeg.maxfps=25\r\nVideoCodec.Ch0.St0.mjpeg.quality=50\r\n");
  CAMERA_VIDEO_PARAM pal;
  ASSERT_TRUE(UDPGetVideoParam(&p, &pal));
  EXPECT_EQ(std::string(pal.FramerateValueList.c_str()).size(), std::string("1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;"
                                                                            "17;18;19;20;21;22;23;24;25")
                                                                    .size());
  Codec("VideoCodec.Ch0.St0.standard=mpeg2\r\n");
  CAMERA_VIDEO_PARAM bad;
  EXPECT_FALSE(UDPGetVideoParam(&p, &bad));
  // A missing key of the codec fails too.
  Codec("VideoCodec.Ch0.St0.standard=mjpeg\r\nVideoCodec.Ch0.St0.mjpeg.resolution=4cif\r\n");
  CAMERA_VIDEO_PARAM missing;
  EXPECT_FALSE(UDPGetVideoParam(&p, &missing));
}

TEST_F(UDPInfoTest, UpdateLeavesTheQualityOutWithoutItsBitRateControl) {
  LITE_CONNECT_PARAM p = Record("IPE4100");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MPEG4;
  v.ResolutionValue = "d1";
  v.FramerateValue = "15";
  v.QualityValue = "512";
  v.bQualityChanged = TRUE;
  EXPECT_TRUE(UDPSetVideoParam(&p, &v));  // no bit-rate control answer
  m_cam.Group("VideoCodec.Ch0.St0.mpeg4.bitratectrl", "VideoCodec.Ch0.St0.mpeg4.bitratectrl=cbr\r\n");
  EXPECT_TRUE(UDPSetVideoParam(&p, &v));
  CAMERA_VIDEO_PARAM format;
  format.VideoFormatValue = COMPRESS_H264;
  EXPECT_TRUE(UDPSetVideoParam(&p, &format));
  std::vector<std::string> updates;
  for (const auto& r : m_cam.LogOf("/nvc-cgi/admin/param.cgi"))
    if (r.query.find("action=update") != std::string::npos) updates.push_back(r.query);
  EXPECT_EQ(updates, (std::vector<std::string>{
                         "action=update&group=videocodec.ch0.st0.mpeg4&resolution=d1&maxfps=15",
                         "action=update&group=videocodec.ch0.st0.mpeg4&resolution=d1&maxfps=15&bitrate=512",
                         "action=update&group=videocodec.ch0.st0&standard=h264"}));
}

}  // namespace
}  // namespace udptest
