// Panasonic encoder settings against a fake "/Get?Func=VDelivery" and
// "/Set?Func=VDelivery" interface: the orders the writer sends per model
// group, the values and choices the reader makes of the camera and the
// saved settings, and the camera's recognition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Panasonic/PanasonicFake.h"
#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace panasonictest {
namespace {

class PanasonicSettingsTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_PANASONIC);
    p.Brand = LITE_BRAND_PANASONIC;
    return p;
  }
  std::vector<std::string> Orders() { return m_cam.TargetsOf("/Set"); }
  CAMERA_VIDEO_PARAM Saved(LITE_CONNECT_PARAM& p) {
    CAMERA_VIDEO_PARAM video;
    CAMERA_PARAM_INI flags{TRUE, TRUE, TRUE, TRUE, TRUE};
    EXPECT_TRUE(IPCamLoadVideoParamFromIni(&p, &video, &flags));
    return video;
  }
  void Save(LITE_CONNECT_PARAM& p, eCompressType format, const char* resolution) {
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = format;
    video.ResolutionValue = resolution;
    video.FramerateValue = "15";
    video.QualityValue = "512";
    CAMERA_PARAM_INI flags{TRUE, TRUE, TRUE, TRUE, TRUE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicFakeCamera m_cam;
};

TEST_F(PanasonicSettingsTest, WriterOrdersPerModelGroup) {
  struct Case {
    const char* model;
    eCompressType format;
    const char* resolution;
    const char* quality;   // null: not chosen (only the format changed)
    const char* delivery;  // the camera's settings page
    std::vector<std::string> orders;
    DWORD sleep;
  } const cases[] = {
      // MJPEG at 640x480 runs beside the camera's other stream: one order.
      {"BB-HCM701",
       COMPRESS_MJPEG,
       "640x480",
       "Standard",
       "Format=MJPEG\r\nMaxResolution=640x480\r\n",
       {"/Set?Func=VDelivery&Kind=1&Format=MPEG-4&MaxResolution=640x480"},
       15},
      {"BB-HCM701",
       COMPRESS_MJPEG,
       "640x480",
       "Standard",
       "Format=H.264\r\nMaxResolution=640x480\r\n",
       {"/Set?Func=VDelivery&Kind=1&Format=H.264&MaxResolution=640x480"},
       15},
      // A change to MJPEG is sent twice.
      {"BB-HCM715",
       COMPRESS_MJPEG,
       "1280x960",
       "Standard",
       "Format=H.264\r\nMaxResolution=640x480\r\n",
       {"/Set?Func=VDelivery&Kind=1&Format=MJPEG&MaxResolution=1280x960",
        "/Set?Func=VDelivery&Kind=1&Format=MJPEG&MaxResolution=1280x960"},
       15},
      {"BB-HCM701", COMPRESS_H264, "640x480", nullptr, "", {"/Set?Func=VDelivery&Kind=1&Format=H.264"}, 20},
      {"BB-HCM701",
       COMPRESS_H264,
       "192x144",
       "256",
       "",
       {"/Set?Func=VDelivery&Kind=1&MaxResolution=640x480&192H264framerate=10&192H264bitrateL=256&192H264bitrateH=256"},
       20},
      {"BL-C210",
       COMPRESS_MPEG4,
       "1280x960",
       "768",
       "",
       {"/Set?Func=VDelivery&Kind=1&MaxResolution=1280x960&1280framerate=10&1280bitrateL=768&1280bitrateH=768"},
       20},
      // Outside the H.264 group the camera's low rate stays unless above the new high one.
      {"BB-HCM511",
       COMPRESS_MPEG4,
       "320x240",
       "128",
       "320bitrateL=256\r\n320bitrateH=512\r\n",
       {"/Set?Func=VDelivery&Kind=1&320framerate=10&320bitrateL=128&320bitrateH=128"},
       5},
      {"BB-HCM511",
       COMPRESS_MPEG4,
       "320x240",
       "128",
       "320bitrateL=64\r\n320bitrateH=512\r\n",
       {"/Set?Func=VDelivery&Kind=1&320framerate=10&320bitrateL=64&320bitrateH=128"},
       5},
      // MPEG-4 at 1280x1024 is asked at 640x480.
      {"BB-HCM515",
       COMPRESS_MPEG4,
       "1280x1024",
       "512",
       "",
       {"/Set?Func=VDelivery&Kind=1&640framerate=10&640bitrateL=512&640bitrateH=512"},
       5},
      // No order for an MJPEG-only model or MJPEG outside the H.264 group.
      {"BB-HCM100", COMPRESS_MJPEG, "640x480", "Clarity", "", {}, 0},
      {"BB-HCM511", COMPRESS_MJPEG, "640x480", "Clarity", "", {}, 0},
  };
  for (const Case& c : cases) {
    m_cam.ClearLog();
    m_cam.Page("Func=VDelivery&Kind=1", c.delivery);
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = c.format;
    video.ResolutionValue = c.resolution;
    video.FramerateValue = "10";
    if (c.quality != nullptr) {
      video.QualityValue = c.quality;
      video.bFramerateChanged = video.bResolutionChanged = video.bQualityChanged = TRUE;
    }
    ASSERT_TRUE(PanasonicSetVideoParam(&p, &video)) << c.model << " " << c.resolution;
    EXPECT_EQ(c.orders, Orders()) << c.model << " " << c.resolution;
    EXPECT_EQ(c.sleep, video.dwSleepInSec) << c.model << " " << c.resolution;
  }
}

TEST_F(PanasonicSettingsTest, WriterSavesWhateverTheCameraSays) {
  m_cam.SetFault("/Set", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 500 Oops"});
  LITE_CONNECT_PARAM p = Record("BB-HCM511");
  CAMERA_VIDEO_PARAM video;
  video.VideoFormatValue = COMPRESS_MPEG4;
  video.ResolutionValue = "QCIF";  // no class: the writer makes it 640x480
  EXPECT_TRUE(PanasonicSetVideoParam(&p, &video));
  EXPECT_EQ("640x480", video.ResolutionValue);
  EXPECT_EQ("512", video.QualityValue);
  EXPECT_EQ("30", video.FramerateValue);
  EXPECT_EQ("640x480", Saved(p).ResolutionValue);

  // A model outside the table: nothing sent, nothing saved.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM unknown = Record("BB-HCM999");
  unknown.ID = 3;
  EXPECT_FALSE(PanasonicSetVideoParam(&unknown, &video));
  EXPECT_FALSE(PanasonicGetVideoParam(&unknown, &video));
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(PanasonicSettingsTest, ReaderWithoutSavedSettingsWritesTheDefaults) {
  LITE_CONNECT_PARAM p = Record("BB-HCM100");
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(PanasonicGetVideoParam(&p, &video));
  EXPECT_EQ(COMPRESS_MJPEG, video.VideoFormatValue);
  EXPECT_EQ("640x480", video.ResolutionValue);
  EXPECT_EQ("Standard", video.QualityValue);
  EXPECT_EQ("N/A", video.FramerateValue);
  EXPECT_TRUE(video.bHasAudio);
  EXPECT_TRUE(video.bEnableAudio);
  EXPECT_EQ("640x480;320x240", video.ResolutionNameList);
  EXPECT_EQ("Motion;Standard;Clarity", video.QualityValueList);
  EXPECT_EQ(1u, video.VideoFormatList);
  const CAMERA_VIDEO_PARAM saved = Saved(p);
  EXPECT_EQ(COMPRESS_MJPEG, saved.VideoFormatValue);
  EXPECT_EQ("Standard", saved.QualityValue);
  EXPECT_EQ("640x480", saved.ResolutionValue);
  EXPECT_TRUE(Orders().empty());

  // A frame-rate model in the same case: 30 frames, the lists of its group.
  LITE_CONNECT_PARAM rate = Record("BL-C131");
  rate.ID = 1;
  CAMERA_VIDEO_PARAM second;
  ASSERT_TRUE(PanasonicGetVideoParam(&rate, &second));
  EXPECT_EQ("30", second.FramerateValue);
  EXPECT_EQ("Standard", second.QualityValue);
  EXPECT_EQ("5;10;15;20;25;30", second.FramerateValueList);
  EXPECT_EQ(3u, second.VideoFormatList);
}

TEST_F(PanasonicSettingsTest, ReaderBringsSavedSettingsAndCameraInLine) {
  // A saved format the model lacks resets to MJPEG.
  LITE_CONNECT_PARAM mjpegOnly = Record("BL-C20");
  Save(mjpegOnly, COMPRESS_MPEG4, "320x240");
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(PanasonicGetVideoParam(&mjpegOnly, &video));
  EXPECT_EQ(COMPRESS_MJPEG, video.VideoFormatValue);
  EXPECT_EQ("640x480", video.ResolutionValue);
  EXPECT_FALSE(video.bHasAudio);

  // MPEG-4 on a bit-rate model: the camera's rate and high bit rate, the
  // model's bit-rate choices.
  m_cam.Page("Func=VDelivery&Kind=1", "Format=MPEG-4\r\n320framerate=15\r\n320bitrateL=64\r\n320bitrateH=384\r\n");
  LITE_CONNECT_PARAM mpeg4 = Record("BB-HCM511");
  mpeg4.ID = 1;
  Save(mpeg4, COMPRESS_MPEG4, "320x240");
  CAMERA_VIDEO_PARAM second;
  ASSERT_TRUE(PanasonicGetVideoParam(&mpeg4, &second));
  EXPECT_EQ(COMPRESS_MPEG4, second.VideoFormatValue);
  EXPECT_EQ("15", second.FramerateValue);
  EXPECT_EQ("384", second.QualityValue);
  EXPECT_EQ("64;128;192;256;384;512;768;1024", second.QualityValueList);
  EXPECT_EQ("  64 Kbps; 128 Kbps; 192 Kbps; 256 Kbps; 384 Kbps; 512 Kbps; 768 Kbps;1024 Kbps", second.QualityNameList);
  EXPECT_EQ("640x480;320x240;192x144", second.ResolutionValueList);
  EXPECT_TRUE(Orders().empty());

  // H.264 saved on a BL-C210 whose camera streams MPEG-4: MJPEG, nothing sent.
  m_cam.Page("Func=VDelivery&Kind=1", "Format=MPEG-4\r\nMaxResolution=640x480\r\n");
  LITE_CONNECT_PARAM blc = Record("BL-C210");
  blc.ID = 2;
  Save(blc, COMPRESS_H264, "640x480");
  CAMERA_VIDEO_PARAM third;
  ASSERT_TRUE(PanasonicGetVideoParam(&blc, &third));
  EXPECT_EQ(COMPRESS_MJPEG, third.VideoFormatValue);
  EXPECT_TRUE(Orders().empty());

  // H.264 saved on a megapixel H.264 model: the camera is told, and the
  // model's H.264 choices are offered.
  m_cam.Page("Func=VDelivery&Kind=1", "Format=MJPEG\r\nMaxResolution=1280x960\r\n1280H264framerate=5\r\n");
  LITE_CONNECT_PARAM mega = Record("BB-HCM735");
  mega.ID = 3;
  Save(mega, COMPRESS_H264, "1280x960");
  CAMERA_VIDEO_PARAM fourth;
  ASSERT_TRUE(PanasonicGetVideoParam(&mega, &fourth));
  EXPECT_EQ(std::vector<std::string>{"/Set?Func=VDelivery&Kind=1&Format=H.264&MaxResolution=1280x960"}, Orders());
  EXPECT_EQ("5", fourth.FramerateValue);
  EXPECT_EQ("4096;3072;2048;1536;1024;768", fourth.QualityValueList);
  EXPECT_EQ("1280x960;640x480;320x240;192x144", fourth.ResolutionNameList);
  EXPECT_EQ("5;10;15;30", fourth.FramerateNameList);
  EXPECT_EQ(7u, fourth.VideoFormatList);
}

TEST_F(PanasonicSettingsTest, DetectionTrimsTheReportedName) {
  m_cam.Page("Func=Model&Kind=1", "ModelName=BB-HCM531CN\r\n");
  LITE_CONNECT_PARAM p = Record("");
  p.Brand = LITE_BRAND_NONE;
  BOOL socketFailed = FALSE;
  ASSERT_TRUE(PanasonicAutoDetectModule(&p, socketFailed));
  EXPECT_STREQ("BB-HCM531", p.ModelName);
  EXPECT_EQ(LITE_BRAND_PANASONIC, p.Brand);
  EXPECT_EQ(LITE_MANUFACTORER_PANASONIC, p.Manufacturer);

  m_cam.Page("Func=Model&Kind=1", "Name=x\r\n");
  EXPECT_FALSE(PanasonicAutoDetectModule(&p, socketFailed));
  EXPECT_FALSE(socketFailed);
  m_cam.Stop();
  EXPECT_FALSE(PanasonicAutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

}  // namespace
}  // namespace panasonictest
