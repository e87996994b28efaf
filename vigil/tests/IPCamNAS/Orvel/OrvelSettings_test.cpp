// The Orvel video settings against the kit's fake camera: the pages each
// model group reads, what the reader fills, and the posted form byte for
// byte; the MPEG-4 models' resolution over the command port of the fake's
// KESTRAN servers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelKestranFake.h"
#include "IPCamNAS/Orvel/OrvelTestUtil.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

using namespace camkittest;

LITE_CONNECT_PARAM SettingsRecord(const char* model, long port, const char* user = "admin", const char* pw = "secret") {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, user);
  strcpy(p.Password, pw);
  p.Port = port;
  p.Brand = LITE_BRAND_TOLMO;
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  return p;
}

class OrvelSettingsTest : public ::testing::Test {
 protected:
  OrvelSettingsTest() {
    m_cam.Answer("/image.cgi", HttpAnswer(200, "OK", "VideoResolution=1&FrameRate=0&CompressionRate=2\r\n"));
    m_cam.Answer("image.cgi", HttpAnswer(200, "OK", "VideoResolution=2&FrameRate=15&CompressionRate=1\r\n"));
    m_cam.Answer("/iaudio.cgi", HttpAnswer(200, "OK", "Audio=1&Volume=3\r\n"));
    m_cam.Answer("/getDeviceInfo.asp", HttpAnswer(200, "OK", "IPV-SERVER-PORT=5200&MODEL=TC-163\r\n"));
    m_cam.Answer("/NULLVDO.HTM", HttpAnswer(200, "OK", "saved"));
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  orveltest::COrvelCamera m_cam;
};

TEST_F(OrvelSettingsTest, ReaderByModelGroup) {
  CAMERA_VIDEO_PARAM v{};
  LITE_CONNECT_PARAM p = SettingsRecord("TC-157", m_cam.Port());
  EXPECT_TRUE(OrvelGetVideoParam(&p, &v));
  EXPECT_STREQ("640x480;320x240;160x120", v.ResolutionNameList.c_str());
  EXPECT_STREQ("640x480;320x240;160x120", v.ResolutionValueList.c_str());
  EXPECT_STREQ("320x240", v.ResolutionValue.c_str());
  EXPECT_STREQ("Auto", v.FramerateValue.c_str());
  EXPECT_STREQ("2", v.QualityValue.c_str());
  ASSERT_EQ(4u, v.FramerateNameListExt.size());
  EXPECT_STREQ("xdefx", v.FramerateNameListExt[0].first.c_str());
  EXPECT_STREQ("Auto;20;15;7;5;1", v.FramerateValueListExt[3].second.c_str());
  EXPECT_TRUE(v.bFramerateExt);
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_EQ(1, v.bEnableAudio);
  EXPECT_EQ(1u, v.VideoFormatList);

  CAMERA_VIDEO_PARAM plain{};
  p = SettingsRecord("TC-154", m_cam.Port());
  EXPECT_TRUE(OrvelGetVideoParam(&p, &plain));
  EXPECT_EQ(1u, m_cam.CountOf("image.cgi"));  // no leading slash
  EXPECT_STREQ("Auto;30;20;15;7;5;1", plain.FramerateValueList.c_str());
  EXPECT_STREQ("2", plain.ResolutionValue.c_str());
  EXPECT_STREQ("15", plain.FramerateValue.c_str());
  EXPECT_FALSE(plain.bFramerateExt);
  EXPECT_FALSE(plain.bHasAudio);

  m_cam.Answer("/image.cgi", HttpAnswer(200, "OK", "VideoResolution=5&FrameRate=0\r\n"));
  CAMERA_VIDEO_PARAM bad{};
  p = SettingsRecord("TC-157", m_cam.Port());
  EXPECT_FALSE(OrvelGetVideoParam(&p, &bad));

  CAMERA_VIDEO_PARAM mpeg4{};
  p = SettingsRecord("TC-163", m_cam.Port());
  EXPECT_TRUE(OrvelGetVideoParam(&p, &mpeg4));
  EXPECT_EQ(COMPRESS_MPEG4, mpeg4.VideoFormatValue);
  EXPECT_EQ(2u, mpeg4.VideoFormatList);
  EXPECT_STREQ("0", mpeg4.ResolutionValue.c_str());  // the command port does not answer
  EXPECT_FALSE(mpeg4.bHasAudio);
  EXPECT_TRUE(mpeg4.bEnableAudio);
}

TEST_F(OrvelSettingsTest, Mpeg4ResolutionOverTheCommandPort) {
  orveltest::CKestranFake kestran;
  m_cam.Answer("/getDeviceInfo.asp",
               HttpAnswer(200, "OK", "IPV-SERVER-PORT=" + std::to_string(kestran.CommandPort()) + "&MODEL=TC-163\r\n"));
  LITE_CONNECT_PARAM p = SettingsRecord("TC-163", m_cam.Port());
  struct Read {
    const char* reply;
    const char* value;
  };
  for (const Read& r : {Read{"QVGA", "1"}, Read{"VGA", "2"}, Read{"SXGA", "0"}}) {
    kestran.SetResolution(r.reply);
    CAMERA_VIDEO_PARAM v{};
    EXPECT_TRUE(OrvelGetVideoParam(&p, &v));
    EXPECT_STREQ(r.value, v.ResolutionValue.c_str()) << r.reply;
    EXPECT_EQ(COMPRESS_MPEG4, v.VideoFormatValue);
    EXPECT_EQ(125u, static_cast<unsigned char>(kestran.Commands().back()[16]));
  }
  struct Write {
    const char* value;
    std::string name;
  };
  for (const Write& w : {Write{"2", "VGA"}, Write{"1", "QVGA"}, Write{"7", "QQVGA"}}) {
    CAMERA_VIDEO_PARAM v{};
    v.VideoFormatValue = COMPRESS_MPEG4;
    v.ResolutionValue = w.value;
    EXPECT_TRUE(OrvelSetVideoParam(&p, &v));
    const std::string block = kestran.Commands().back();
    EXPECT_EQ(orveltest::Le32(3), block.substr(16, 4));
    EXPECT_EQ(w.name + '\0', block.substr(20, w.name.size() + 1));
  }
  EXPECT_EQ(6u, kestran.Commands().size());
  EXPECT_EQ(0u, m_cam.CountOf("/NULLVDO.HTM"));
  // A closed command port: reads give "0", writes change nothing and succeed.
  kestran.Stop();
  CAMERA_VIDEO_PARAM v{};
  EXPECT_TRUE(OrvelGetVideoParam(&p, &v));
  EXPECT_STREQ("0", v.ResolutionValue.c_str());
  v.ResolutionValue = "2";
  EXPECT_TRUE(OrvelSetVideoParam(&p, &v));
  // A port that takes the block and hangs up: the exchange failed, both give FALSE.
  CFakeTcpServer hangUp([](CFakeConn& conn) {
    std::string block;
    conn.RecvExact(&block, 128, 5000);
  });
  m_cam.Answer("/getDeviceInfo.asp",
               HttpAnswer(200, "OK", "IPV-SERVER-PORT=" + std::to_string(hangUp.Port()) + "\r\n"));
  CAMERA_VIDEO_PARAM failed{};
  EXPECT_FALSE(OrvelGetVideoParam(&p, &failed));
  EXPECT_STREQ("", failed.ResolutionValue.c_str());
  EXPECT_FALSE(OrvelSetVideoParam(&p, &v));
}

TEST_F(OrvelSettingsTest, PostedFormsByteForByte) {
  struct Case {
    const char* name;
    const char* model;
    const char* rate;
    const char* resolution;
    const char* quality;
    BOOL audio;
    const char* user;
    std::string body;
  };
  const Case cases[] = {
      {"audio model", "TC-159", "Auto", "640x480", "3", TRUE, "admin",
       "FrameRate=0&VideoResolution=2&CompressionRate=3&AudioEnable=1&ConfigVideo=+Save+"},
      {"plain model", "TC-155", "15", "1", "0", FALSE, "admin",
       "FrameRate=15&VideoResolution=1&CompressionRate=0&ConfigVideo=+Save+"},
      {"values with '&' and CR LF are encoded", "TC-155", "15&x=1", "1\r\n", "0", FALSE, "",
       "FrameRate=15%26x%3d1&VideoResolution=1%0d%0a&CompressionRate=0&ConfigVideo=+Save+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_cam.ClearLog();
    CAMERA_VIDEO_PARAM v{};
    v.VideoFormatValue = COMPRESS_MJPEG;
    v.FramerateValue = c.rate;
    v.ResolutionValue = c.resolution;
    v.QualityValue = c.quality;
    v.bEnableAudio = c.audio;
    LITE_CONNECT_PARAM p = SettingsRecord(c.model, m_cam.Port(), c.user, c.user[0] ? "secret" : "");
    EXPECT_TRUE(OrvelSetVideoParam(&p, &v));
    ASSERT_TRUE(m_cam.WaitCount("/NULLVDO.HTM", 1, 5000));
    const FakeRequest r = m_cam.LogOf("/NULLVDO.HTM")[0];
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ(c.body, r.body);
    EXPECT_EQ(std::to_string(c.body.size()), r.Header("Content-Length"));
    EXPECT_EQ(c.user[0] ? "Basic " + Base64("admin:secret") : std::string("Basic "), r.Header("Authorization"));
  }
  // An unreachable camera: FALSE.
  const int closed = m_cam.Port();
  m_cam.Stop();
  CAMERA_VIDEO_PARAM v{};
  v.VideoFormatValue = COMPRESS_MJPEG;
  LITE_CONNECT_PARAM p = SettingsRecord("TC-155", closed);
  EXPECT_FALSE(OrvelSetVideoParam(&p, &v));
}

}  // namespace
