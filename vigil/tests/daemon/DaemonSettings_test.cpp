// The daemon's readings of its settings files: the camera records and the
// recording-mode fix-up at start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/IniFile.h"
#include "daemon/main_lite.h"
#include "support/TestRoot.h"

using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

TEST(DaemonSettingsTest, CameraRecordsTakeDefaultsAndAreCutToTheirFields) {
  CTestRoot root;
  std::string path = root.Path("/etc/nvr/camera.ini");
  WriteFile(path, "[Camera02]\nCameraName=" + std::string(80, 'n') + "\nHostIP=" + std::string(200, 'h') +
                      "\nUserName=" + std::string(40, 'u') +
                      "\nPassword=p\nPort=8080x\nChannel=\nBrand=5\n"
                      "Manufacturer=15\nModelName=" +
                      std::string(40, 'm') + "\nProtocol=1\n");
  CIniFile ini(path.c_str(), INI_MODE_RO);
  LITE_CONNECT_PARAM rec;
  memset(&rec, 0x55, sizeof(rec));
  rec.Result = 7;
  EXPECT_EQ(0, retrieve_ipcam(1, ini, rec));
  EXPECT_EQ(std::string(63, 'n'), rec.CameraName);
  EXPECT_EQ(std::string(127, 'h'), rec.HostIP);
  EXPECT_EQ(std::string(31, 'u'), rec.UserName);
  EXPECT_STREQ("p", rec.Password);
  EXPECT_EQ(8080, rec.Port);
  EXPECT_EQ(1, rec.Channel) << "an empty value gives the default";
  EXPECT_EQ(LITE_BRAND_TOLMO, rec.Brand);
  EXPECT_EQ(LITE_MANUFACTORER_HUNT, rec.Manufacturer);
  EXPECT_EQ(std::string(31, 'm'), rec.ModelName);
  EXPECT_EQ(LITE_PROTOCOL_TCP, rec.Protocol);
  EXPECT_EQ(1, rec.ID);
  EXPECT_EQ(7, rec.Result) << "left as it was";

  // A section that is not there, or no file at all, gives the defaults.
  CIniFile none(nullptr, INI_MODE_RO);
  for (CIniFile* reader : {&ini, &none}) {
    retrieve_ipcam(4, *reader, rec);
    EXPECT_STREQ("", rec.CameraName);
    EXPECT_STREQ("", rec.HostIP);
    EXPECT_EQ(80, rec.Port);
    EXPECT_EQ(1, rec.Channel);
    EXPECT_EQ(1, rec.Brand);
    EXPECT_EQ(1, rec.Manufacturer);
    EXPECT_EQ(LITE_PROTOCOL_HTTP, rec.Protocol);
    EXPECT_EQ(4, rec.ID);
  }
}

TEST(DaemonSettingsTest, RecordingModeFixUpFillsInOnlyAMissingMode2) {
  struct Case {
    const char* before;
    const char* mode2;  // null: the file must stay as it was
  } cases[] = {
      {"[RecordingMode]\nMode=Always\n", "No"},
      {"[RecordingMode]\nMode=Schedule\n", "Schedule"},
      {"[RecordingMode]\nMode=Always\nMode2=\n", "No"},
      {"[RecordingMode]\n", ""},
      {"[RecordingMode]\nMode=Always\nMode2=Schedule\n", nullptr},
  };
  for (const Case& c : cases) {
    CTestRoot root;
    std::string path = root.Path("/etc/nvr/recordingmode.ini");
    WriteFile(path, c.before);
    preprocessingBeforeStart();
    if (c.mode2 == nullptr) {
      EXPECT_EQ(c.before, ReadFile(path));
      EXPECT_FALSE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
      continue;
    }
    CIniFile ini(path.c_str(), INI_MODE_RO);
    EXPECT_TRUE(ini.RecordExists("Mode2", "RecordingMode")) << c.before;
    EXPECT_EQ(c.mode2, ini.GetValue("Mode2", "RecordingMode")) << c.before;
    EXPECT_TRUE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf"))) << c.before;
  }
  CTestRoot empty;
  preprocessingBeforeStart();
  EXPECT_FALSE(vigiltest::FileExists(empty.Path("/etc/nvr/recordingmode.ini"))) << "no file is made";
}

}  // namespace
