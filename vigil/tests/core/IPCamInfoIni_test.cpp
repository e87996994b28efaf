#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CoreTestUtil.h"
#include "core/DefaultCameraAccount.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"

namespace {

class CameraParamIniTest : public ::testing::Test {
 protected:
  CameraParamIniTest() {
    memset(&param_, 0, sizeof(param_));
    param_.ID = 0;
    param_.Manufacturer = LITE_MANUFACTORER_HUNT;
  }
  std::string File() { return vigiltest::ReadFile(root_.Path("/etc/nvr/cameraparam.ini")); }
  vigiltest::CTestRoot root_;
  LITE_CONNECT_PARAM param_;
  CAMERA_PARAM_INI all_{TRUE, TRUE, TRUE, TRUE, TRUE};
};

TEST_F(CameraParamIniTest, SaveAndLoadRoundTrip) {
  CAMERA_VIDEO_PARAM saved;
  saved.VideoFormatValue = COMPRESS_H264;
  saved.ResolutionValue = "640x480";
  saved.FramerateValue = "15";
  saved.QualityValue = "2";
  saved.bEnableAudio = TRUE;
  param_.ID = 2;
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&param_, &saved, &all_));
  std::string text = File();
  EXPECT_NE(text.find("[Camera03]"), std::string::npos) << text;
  EXPECT_NE(text.find("Manufacturer=15"), std::string::npos) << text;
  EXPECT_NE(text.find("VideoFormat=2"), std::string::npos) << text;
  EXPECT_TRUE(vigiltest::FileExists(root_.Path("/tmp/nvr_backup_conf")));

  CAMERA_VIDEO_PARAM loaded;
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&param_, &loaded, &all_));
  EXPECT_EQ(loaded.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(loaded.ResolutionValue, "640x480");
  EXPECT_EQ(loaded.FramerateValue, "15");
  EXPECT_EQ(loaded.QualityValue, "2");
  EXPECT_TRUE(loaded.bEnableAudio);
}

TEST_F(CameraParamIniTest, OnlyFlaggedValuesAreWritten) {
  CAMERA_VIDEO_PARAM v;
  v.ResolutionValue = "320x240";
  CAMERA_PARAM_INI some{FALSE, TRUE, FALSE, FALSE, FALSE};
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&param_, &v, &some));
  std::string text = File();
  EXPECT_NE(text.find("[Camera01]"), std::string::npos);
  EXPECT_NE(text.find("Resolution=320x240"), std::string::npos);
  EXPECT_EQ(text.find("VideoFormat"), std::string::npos);
  EXPECT_EQ(text.find("EnableAudio"), std::string::npos);
}

TEST_F(CameraParamIniTest, SettingsOfAnotherFamilyAreIgnored) {
  coretest::WriteSetting(root_, "cameraparam.ini", "[Camera01]\nManufacturer=4\nResolution=1\n");
  CAMERA_VIDEO_PARAM v;
  v.ResolutionValue = "mine";
  EXPECT_FALSE(IPCamLoadVideoParamFromIni(&param_, &v, &all_));
  EXPECT_EQ(v.ResolutionValue, "mine");
  coretest::WriteSetting(root_, "cameraparam.ini", "[Camera01]\nResolution=1\n");
  EXPECT_FALSE(IPCamLoadVideoParamFromIni(&param_, &v, &all_));
  EXPECT_EQ(v.ResolutionValue, "mine");
}

TEST_F(CameraParamIniTest, LoadRules) {
  struct Case {
    const char* body;
    CAMERA_PARAM_INI flags;
    BOOL result;
    int format;
    const char* resolution;
    BOOL audio;
  };
  const std::string longValue(40, 'r');
  const Case cases[] = {
      {"VideoFormat=3\n", {TRUE, 0, 0, 0, 0}, TRUE, 3, "old", FALSE},
      {"VideoFormat=7\n", {TRUE, 0, 0, 0, 0}, TRUE, 0, "old", FALSE},
      {"VideoFormat=-5\n", {TRUE, 0, 0, 0, 0}, TRUE, 0, "old", FALSE},
      {"VideoFormat=-1\n", {TRUE, 0, 0, 0, 0}, FALSE, -1, "old", FALSE},
      {"\n", {TRUE, 0, 0, 0, 0}, FALSE, -1, "old", FALSE},
      {"Resolution=\n", {0, TRUE, 0, 0, 0}, FALSE, -1, "old", FALSE},
      {"VideoFormat=1\nFramerate=5\n", {TRUE, TRUE, TRUE, 0, 0}, FALSE, 1, "old", FALSE},  // taken values stay
      {"EnableAudio=2\n", {0, 0, 0, 0, TRUE}, TRUE, -1, "old", FALSE},
      {"EnableAudio=1\n", {0, 0, 0, 0, TRUE}, TRUE, -1, "old", TRUE},
      {"EnableAudio=-1\n", {0, 0, 0, 0, TRUE}, FALSE, -1, "old", FALSE},
  };
  for (const Case& c : cases) {
    coretest::WriteSetting(root_, "cameraparam.ini", std::string("[Camera01]\nManufacturer=15\n") + c.body);
    CAMERA_VIDEO_PARAM v;
    v.ResolutionValue = "old";
    CAMERA_PARAM_INI flags = c.flags;
    EXPECT_EQ(IPCamLoadVideoParamFromIni(&param_, &v, &flags), c.result) << c.body;
    EXPECT_EQ(v.VideoFormatValue, c.format) << c.body;
    EXPECT_EQ(v.ResolutionValue, c.resolution) << c.body;
    EXPECT_EQ(v.bEnableAudio, c.audio) << c.body;
  }
  coretest::WriteSetting(root_, "cameraparam.ini", "[Camera01]\nManufacturer=15\nQuality=" + longValue + "\n");
  CAMERA_VIDEO_PARAM v;
  CAMERA_PARAM_INI quality{0, 0, 0, TRUE, 0};
  EXPECT_TRUE(IPCamLoadVideoParamFromIni(&param_, &v, &quality));
  EXPECT_EQ(v.QualityValue, longValue.substr(0, 31));
}

TEST_F(CameraParamIniTest, MissingFileAndNullArguments) {
  CAMERA_VIDEO_PARAM v;
  EXPECT_FALSE(IPCamLoadVideoParamFromIni(&param_, &v, &all_));
  EXPECT_FALSE(vigiltest::FileExists(root_.Path("/etc/nvr/cameraparam.ini")));
  EXPECT_FALSE(IPCamSaveVideoParamInIni(nullptr, &v, &all_));
  EXPECT_FALSE(IPCamSaveVideoParamInIni(&param_, nullptr, &all_));
  EXPECT_FALSE(IPCamLoadVideoParamFromIni(&param_, &v, nullptr));
}

// A value from a web page must not add lines to the file.
TEST_F(CameraParamIniTest, ValuesWithLineBreaksAreRefused) {
  CAMERA_VIDEO_PARAM v;
  v.ResolutionValue = "1\n[Camera02]\nManufacturer=4";
  EXPECT_FALSE(IPCamSaveVideoParamInIni(&param_, &v, &all_));
  EXPECT_EQ(File().find("Camera02"), std::string::npos);
  v.ResolutionValue = "1";
  v.QualityValue = "2\r";
  EXPECT_FALSE(IPCamSaveVideoParamInIni(&param_, &v, &all_));
  CAMERA_PARAM_INI noQuality{TRUE, TRUE, TRUE, FALSE, TRUE};
  EXPECT_TRUE(IPCamSaveVideoParamInIni(&param_, &v, &noQuality));
}

// ---- Default camera accounts -----------------------------------------------

TEST(DefaultCameraAccount, BuiltInTableAndSettings) {
  vigiltest::CTestRoot root;
  char user[32], pass[32];
  ASSERT_TRUE(GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL, LITE_BRAND_NONE, user, pass));
  EXPECT_STREQ(user, "admin");
  EXPECT_STREQ(pass, "");
  strcpy(user, "keep");
  EXPECT_FALSE(GetDefaultCameraAccount(LITE_MANUFACTORER_HUNT, LITE_BRAND_TOLMO, user, pass));
  EXPECT_STREQ(user, "keep");

  coretest::WriteSetting(root, "cameraaccount.ini",
                         "[Manufacturer6]\nUserName=root\nPassword=pw6\n"
                         "[Manufacturer12-Brand5]\nUserName=tolmo\nPassword=\n"
                         "[Manufacturer15]\nUserName=hunter\nPassword=h\n");
  ASSERT_TRUE(GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL, LITE_BRAND_TOLMO, user, pass));
  EXPECT_STREQ(user, "root");
  EXPECT_STREQ(pass, "pw6");
  ASSERT_TRUE(GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL2, LITE_BRAND_TOLMO, user, pass));
  EXPECT_STREQ(user, "tolmo");
  ASSERT_TRUE(GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL2, LITE_BRAND_NONE, user, pass));
  EXPECT_STREQ(user, "admin");
  ASSERT_TRUE(GetDefaultCameraAccount(LITE_MANUFACTORER_HUNT, LITE_BRAND_NONE, user, pass));
  EXPECT_STREQ(user, "hunter");

  // Through the registry, for any record.
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  p.Manufacturer = LITE_MANUFACTORER_ORVEL;
  ASSERT_TRUE(IPCamGetDefaultUserNamePassword(&p, user, pass));
  EXPECT_STREQ(user, "root");
}

TEST(DefaultCameraAccount, OversizedSettingsAreIgnoredAndNotLogged) {
  vigiltest::CTestRoot root;
  coretest::WriteSetting(root, "cameraaccount.ini",
                         "[Manufacturer6]\nUserName=" + std::string(32, 'u') +
                             "\nPassword=secret\n"
                             "[Manufacturer12]\nUserName=ok\nPassword=" +
                             std::string(40, 'S') + "\n");
  char user[32], pass[32];
  ASSERT_TRUE(GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL, LITE_BRAND_NONE, user, pass));
  EXPECT_STREQ(user, "admin");
  ASSERT_TRUE(GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL2, LITE_BRAND_NONE, user, pass));
  EXPECT_STREQ(user, "admin");
  EXPECT_STREQ(pass, "");
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_EQ(coretest::AssertLines(), 2);
  EXPECT_EQ(log.find("secret"), std::string::npos);
  EXPECT_EQ(log.find("SSSS"), std::string::npos);
}

}  // namespace
