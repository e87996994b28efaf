// The DynaColor encoder settings against the fake camera: the lists read by
// stream layout, model and codec, and the update request written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/DynaColor/DynaColorFake.h"
#include "IPCamNAS/DynaColor/DynaColorIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace dynacolortest {
namespace {

class DynaColorSettingsTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_DYNACOLOR);
    p.Brand = LITE_BRAND_DYNACOLOR;
    return p;
  }
  void Store(LITE_CONNECT_PARAM p, eCompressType codec) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = codec;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
  }
  std::string LastUpdate() const {
    const std::vector<FakeRequest> log = m_cam.LogOf("/cgi-bin/admin/param.cgi");
    return log.empty() ? "" : log.back().query;
  }
  static std::string Pairs(const QvStringPairs& pairs) {
    std::string out;
    for (const auto& p : pairs) out += std::string(p.first.c_str()) + "=" + p.second.c_str() + " ";
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CDynaColorFakeCamera m_cam;
};

TEST_F(DynaColorSettingsTest, TwoStreamVga15ReadAndWrittenBack) {
  m_cam.Param("Image.I0.Appearance.Resolution", "vga15,vga15");
  m_cam.Param("Image.I0.Appearance.Mpeg4Compression", "2");
  m_cam.Param("Audio.DuplexMode", "disable");
  LITE_CONNECT_PARAM p = Record("MP13DDNWD");
  Store(p, COMPRESS_MPEG4);
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(DynaColorGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatList, 3u);
  EXPECT_EQ(v.ResolutionValue, "vga");
  EXPECT_EQ(v.ResolutionValueList, "vga;qvga;cif;qcif");
  EXPECT_EQ(v.FramerateValue, "15fps");
  EXPECT_EQ(v.QualityValue, "2");
  EXPECT_TRUE(v.bFramerateExt);
  EXPECT_EQ(Pairs(v.FramerateValueListExt), "xdefx=30fps;15fps qvga=15fps cif=15fps qcif=15fps ");
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_FALSE(v.bEnableAudio);

  // Back as MJPEG, VGA at 15: the camera's "vga15" form.
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.bResolutionChanged = TRUE;
  v.bQualityChanged = FALSE;
  ASSERT_TRUE(DynaColorSetVideoParam(&p, &v));
  EXPECT_EQ(LastUpdate(), "action=update&Image.I0.Appearance.Resolution=vga15,vga15&Audio.DuplexMode=disable");
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));
  EXPECT_EQ(stored.VideoFormatValue, COMPRESS_MJPEG);
}

TEST_F(DynaColorSettingsTest, ThreeAndFourStreamModels) {
  m_cam.Param("Image.I0.Appearance.H264Compression", "3");
  m_cam.Param("Image.I0.Appearance.MjpegCompression", "1");
  m_cam.Param("ImageSource.I0.Video.DetectedType", "pal");
  // A V-series camera on H.264: the third entry carries the picture.
  m_cam.Param("Image.I0.Appearance.Resolution", "disable,720p,cif");
  LITE_CONNECT_PARAM v7 = Record("GCI-K0322V");
  Store(v7, COMPRESS_H264);
  CAMERA_VIDEO_PARAM a;
  ASSERT_TRUE(DynaColorGetVideoParam(&v7, &a));
  EXPECT_EQ(a.VideoFormatList, 5u);
  EXPECT_EQ(a.ResolutionValue, "cif");
  EXPECT_FALSE(a.bFramerateExt);
  EXPECT_EQ(a.FramerateValueList, "25fps");
  EXPECT_EQ(a.QualityValueList, "0;1;2;3;4");
  a.bResolutionChanged = TRUE;
  a.bQualityChanged = TRUE;
  a.QualityValue = "2";
  a.bHasAudio = FALSE;
  ASSERT_TRUE(DynaColorSetVideoParam(&v7, &a));
  EXPECT_EQ(LastUpdate(),
            "action=update&Image.I0.Appearance.Resolution=disable,720p,cif&Image.I0.Appearance.H264Compression=2");

  // ICS-20F on PAL: 25 and 12 frames a second.
  m_cam.Param("Image.I0.Appearance.Resolution", "1080p,720p,disable");
  LITE_CONNECT_PARAM ics = Record("ICS-20F");
  ics.ID = 3;  // a channel with nothing stored
  CAMERA_VIDEO_PARAM b;
  ASSERT_TRUE(DynaColorGetVideoParam(&ics, &b));  // nothing stored: MJPEG
  EXPECT_EQ(b.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(b.ResolutionValue, "1080p");
  EXPECT_EQ(b.FramerateValue, "12fps");
  EXPECT_EQ(Pairs(b.FramerateNameListExt),
            "xdefx=12fps 720p=25fps d1=25fps cif=25fps sxga=25fps vga=25fps qvga=25fps ");
  EXPECT_EQ(b.QualityValue, "1");
  // MPEG-4 is no codec of this layout.
  Store(ics, COMPRESS_MPEG4);
  CAMERA_VIDEO_PARAM c;
  EXPECT_FALSE(DynaColorGetVideoParam(&ics, &c));
  EXPECT_EQ(c.VideoFormatList, 5u);

  // NH221-CCD on H.264 with its fourth stream on: the low rate at 720p.
  m_cam.Param("Image.I0.Appearance.Resolution", "quadvga,disable,720p,720p");
  LITE_CONNECT_PARAM nh = Record("NH221-CCD");
  Store(nh, COMPRESS_H264);
  CAMERA_VIDEO_PARAM d;
  ASSERT_TRUE(DynaColorGetVideoParam(&nh, &d));
  EXPECT_EQ(d.VideoFormatList, 7u);
  EXPECT_EQ(d.ResolutionValue, "720p");
  EXPECT_EQ(d.FramerateValue, "12.5fps");
  ASSERT_GE(d.FramerateNameListExt.size(), 2u);
  EXPECT_EQ(d.FramerateNameListExt[1].second, "25fps;12.5fps (no 2nd stream)");
  EXPECT_EQ(d.FramerateValueListExt[1].second, "25fps;12.5fps");
  d.bResolutionChanged = TRUE;
  d.bQualityChanged = FALSE;
  d.bHasAudio = FALSE;
  ASSERT_TRUE(DynaColorSetVideoParam(&nh, &d));
  EXPECT_EQ(LastUpdate(), "action=update&Image.I0.Appearance.Resolution=disable,disable,720p,720p");
  // Three entries on a four-stream model, and a name outside the table.
  m_cam.Param("Image.I0.Appearance.Resolution", "quadvga,disable,720p");
  CAMERA_VIDEO_PARAM e;
  EXPECT_FALSE(DynaColorGetVideoParam(&nh, &e));
  LITE_CONNECT_PARAM other = Record("NH221");
  const size_t asked = m_cam.Log().size();
  EXPECT_FALSE(DynaColorSetVideoParam(&other, &d));
  EXPECT_EQ(m_cam.Log().size(), asked);

  // Type 8 unchanged: its fixed list, whatever the codec.
  LITE_CONNECT_PARAM ptz = Record("GCI-C0745P");
  CAMERA_VIDEO_PARAM f;
  f.VideoFormatValue = COMPRESS_H264;
  f.bResolutionChanged = FALSE;
  f.bQualityChanged = TRUE;
  f.QualityValue = "2";
  f.bHasAudio = TRUE;
  f.bEnableAudio = TRUE;
  ASSERT_TRUE(DynaColorSetVideoParam(&ptz, &f));
  EXPECT_EQ(LastUpdate(),
            "action=update&Image.I0.Appearance.Resolution=d1,d1,disable&Image.I0.Appearance.H264Compression=2"
            "&Audio.DuplexMode=get");
  // Values from the web pages are encoded; MPEG-4 on type 8 is refused.
  f.bResolutionChanged = TRUE;
  f.VideoFormatValue = COMPRESS_MPEG4;
  EXPECT_FALSE(DynaColorSetVideoParam(&ptz, &f));
  LITE_CONNECT_PARAM two = Record("MP13VPDN");
  f.VideoFormatValue = COMPRESS_MJPEG;
  f.ResolutionValue = "vga&Audio.DuplexMode=get";
  f.bQualityChanged = FALSE;
  f.bHasAudio = FALSE;
  ASSERT_TRUE(DynaColorSetVideoParam(&two, &f));
  EXPECT_EQ(LastUpdate(), "action=update&Image.I0.Appearance.Resolution=vga%26Audio.DuplexMode%3dget,vga");
}

}  // namespace
}  // namespace dynacolortest
