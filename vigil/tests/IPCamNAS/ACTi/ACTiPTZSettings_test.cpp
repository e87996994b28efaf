// The ACTi PTZ line: the model table's PTZ answers, "actiptzaparam.ini" and
// the device restart against the kit's fake camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

using camkittest::FakeFault;
using camkittest::FakeRequest;

namespace {

LITE_CONNECT_PARAM Record(const char* model, long port = 80, long id = 0) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_ACTi);
  p.Brand = LITE_BRAND_ACTi;
  p.ID = id;
  return p;
}

ACTi_PTZ_PARAM_INI Flags(bool type, bool baud, bool address) {
  ACTi_PTZ_PARAM_INI f;
  memset(&f, 0, sizeof(f));
  f.PTZTypeInIni = type;
  f.BaudRateInIni = baud;
  f.AddressIni = address;
  return f;
}

// Marks every field, so that a load shows what it left alone.
ACTi_PTZ_PARAM Marked() {
  ACTi_PTZ_PARAM p;
  memset(&p, 0, sizeof(p));
  p.PTZTypeIndex = 99;
  p.BaudRateIndex = 98;
  p.Address = 97;
  for (int n = 0; n < ACTI_PRESET_COUNT; ++n) snprintf(p.PresetName[n], sizeof(p.PresetName[n]), "old%d", n);
  return p;
}

TEST(ACTiModelTableTest, RowsAndPtzCapabilities) {
  EXPECT_STREQ("SED2100", sm_ACTiModelParam[0].Name);
  EXPECT_STREQ("TCD2100", sm_ACTiModelParam[100].Name);
  EXPECT_STREQ("TCD2500", sm_ACTiModelParam[101].Name);
  EXPECT_EQ(1824, sm_ACTiModelParam[72].MaxHeight);
  for (int i = 0; i < sm_ACTiModelCount; ++i) {
    EXPECT_EQ(LITE_BRAND_ACTi, sm_ACTiModelParam[i].Brand) << i;
    EXPECT_EQ(qvVideoCodecMPEG4, sm_ACTiModelParam[i].VideoCodec) << i;
  }
  struct Case {
    const char* model;
    LITE_MANUFACTURER family;
    DWORD caps;
  } const cases[] = {
      {"ACM82", LITE_MANUFACTORER_ACTi, 0x7F},  // row ACM8201
      {"CAM5130", LITE_MANUFACTORER_ACTi, 0},
      {"SED", LITE_MANUFACTORER_ACTi, 0x7F},  // row SED2100
      {"ACM8511", LITE_MANUFACTORER_ACTi, 0x7F},
      {"TCD2500", LITE_MANUFACTORER_ACTi, 0x7F},
      {"TCM7811", LITE_MANUFACTORER_ACTi, 0},
      {"XYZ", LITE_MANUFACTORER_ACTi, 0},
      {"", LITE_MANUFACTORER_ACTi, 0},
      {"ACM8201", LITE_MANUFACTORER_VIVOTEK, 0},  // another family, whatever the model
      {"ACM8201", LITE_MANUFACTORER_NONE, 0},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = Record(c.model);
    p.Manufacturer = c.family;
    EXPECT_EQ(c.caps, ACTiGetPTZCapabilty(&p)) << c.model;
  }
  LITE_CONNECT_PARAM longName = Record("");
  memset(longName.ModelName, 'A', 31);  // 31 characters: too long
  EXPECT_EQ(0u, ACTiGetPTZCapabilty(&longName));
  EXPECT_EQ(0u, ACTiGetPTZCapabilty(nullptr));
}

class ACTiPTZFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return m_root.Path("/etc/nvr/actiptzaparam.ini"); }
  void Write(const std::string& text) { vigiltest::WriteFile(Path(), text); }
  std::string Text() const { return vigiltest::ReadFile(Path()); }

  vigiltest::CTestRoot m_root;
};

TEST_F(ACTiPTZFileTest, LoadStopsAtTheFirstMissingFlaggedValue) {
  const LITE_CONNECT_PARAM p = Record("ACM8201");
  ACTi_PTZ_PARAM_INI all = Flags(true, true, true);
  ACTi_PTZ_PARAM param = Marked();
  EXPECT_FALSE(ACTiLoadPTZParamFromIni(&p, &param, &all));  // no file
  EXPECT_EQ(99, param.PTZTypeIndex);

  Write("[Camera01]\nPTZType=6\nPresetNum3=Door\n");
  param = Marked();
  EXPECT_FALSE(ACTiLoadPTZParamFromIni(&p, &param, &all));
  EXPECT_EQ(6, param.PTZTypeIndex);
  EXPECT_EQ(98, param.BaudRateIndex);
  EXPECT_EQ(97, param.Address);
  EXPECT_STREQ("old3", param.PresetName[3]);  // no preset read

  // No flag: only the names, the empty ones leaving their slots.
  ACTi_PTZ_PARAM_INI none = Flags(false, false, false);
  Write("[Camera01]\nPresetNum3=Door\nPresetNum4=\nPresetNum15=" + std::string(70, 'n') + "\n");
  param = Marked();
  EXPECT_TRUE(ACTiLoadPTZParamFromIni(&p, &param, &none));
  EXPECT_STREQ("Door", param.PresetName[3]);
  EXPECT_STREQ("old4", param.PresetName[4]);
  EXPECT_EQ(std::string(63, 'n'), param.PresetName[15]);
  EXPECT_EQ(99, param.PTZTypeIndex);

  struct Case {
    const char* section;
    bool ok;
    int type, baud, address;
  } const cases[] = {
      {"PTZType=2\nBaudRateEnum=3\nAddress=300\n", true, 2, 3, 44},  // low 8 bits
      {"PTZType=2\nBaudRateEnum=3\nAddress=-1\n", false, 2, 3, 97},
      {"PTZType=2\nBaudRateEnum=\nAddress=5\n", false, 2, 98, 97},
      {"PTZType=abc\nBaudRateEnum=0\nAddress=0\n", true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Write(std::string("[Camera01]\n") + c.section);
    param = Marked();
    EXPECT_EQ(c.ok, ACTiLoadPTZParamFromIni(&p, &param, &all) != FALSE) << c.section;
    EXPECT_EQ(c.type, param.PTZTypeIndex) << c.section;
    EXPECT_EQ(c.baud, param.BaudRateIndex) << c.section;
    EXPECT_EQ(c.address, param.Address) << c.section;
  }
}

TEST_F(ACTiPTZFileTest, SaveWritesTheFlaggedValuesOfTheCamerasSection) {
  Write("[Camera09]\nPTZType=4\nPresetNum0=Gate\n[Camera01]\nAddress=3\n");
  const LITE_CONNECT_PARAM ninth = Record("ACM8201", 80, 8);
  ACTi_PTZ_PARAM param = Marked();
  param.Address = 7;
  ACTi_PTZ_PARAM_INI address = Flags(false, false, true);
  ASSERT_TRUE(ACTiSavePTZParamInIni(&ninth, &param, &address));
  // (The ini writer puts the live-record mark, a blank, before each line,
  // and a new key after its section's last one.)
  EXPECT_EQ(" [Camera09]\n PTZType=4\n PresetNum0=Gate\n Address=7\n [Camera01]\n Address=3\n", Text());

  // A new section; a preset name loses CR and LF and is cut to 63.
  const LITE_CONNECT_PARAM second = Record("ACM8201", 80, 1);
  param = Marked();
  param.PTZTypeIndex = 13;
  param.BaudRateIndex = 0;
  param.Address = 255;
  memset(param.PresetName[2], 'p', sizeof(param.PresetName[2]));  // no terminator in its slot
  snprintf(param.PresetName[5], sizeof(param.PresetName[5]), "Door\r\n[x]");
  ACTi_PTZ_PARAM_INI all = Flags(true, true, true);
  all.PresetNameIni[2] = all.PresetNameIni[5] = TRUE;
  ASSERT_TRUE(ACTiSavePTZParamInIni(&second, &param, &all));
  ACTi_PTZ_PARAM back;
  memset(&back, 0, sizeof(back));
  ASSERT_TRUE(ACTiLoadPTZParamFromIni(&second, &back, &all));
  EXPECT_EQ(13, back.PTZTypeIndex);
  EXPECT_EQ(0, back.BaudRateIndex);
  EXPECT_EQ(255, back.Address);
  EXPECT_EQ(std::string(63, 'p'), back.PresetName[2]);
  EXPECT_STREQ("Door[x]", back.PresetName[5]);
  EXPECT_STREQ("", back.PresetName[4]);
  EXPECT_NE(std::string::npos, Text().find("[Camera09]\n PTZType=4\n PresetNum0=Gate\n Address=7\n"));
}

class ACTiRebootTest : public ::testing::Test {
 protected:
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  camkittest::CFakeCamera m_cam;
};

TEST_F(ACTiRebootTest, ThreeTriesHalfASecondApart) {
  LITE_CONNECT_PARAM p = Record("ACD2200", m_cam.Port());
  p.Channel = 3;
  snprintf(p.Password, sizeof(p.Password), "p&w d");
  m_cam.Answer("/cgi-bin/system", camkittest::HttpAnswer(404, "Not Found", ""));
  const DWORD start = GetMsCount();
  EXPECT_FALSE(ACTiRebootCamera(&p));
  const DWORD took = GetMsCount() - start;
  EXPECT_EQ(3u, m_cam.CountOf("/cgi-bin/system"));
  EXPECT_GE(took, 1000u);
  for (const FakeRequest& r : m_cam.Log()) {
    EXPECT_EQ("/cgi-bin/system?USER=admin&PWD=p%26w%20d&CHANNEL=3&SAVE_REBOOT", r.target);
    EXPECT_FALSE(r.HasHeader("Authorization"));  // the query alone carries them
  }

  m_cam.ClearLog();
  m_cam.Answer("/cgi-bin/system", camkittest::HttpAnswer(200, "OK", "OK"));
  FakeFault once;
  once.statusLine = "HTTP/1.0 404 Not Found";
  once.times = 1;
  m_cam.SetFault("/cgi-bin/system", once);
  EXPECT_TRUE(ACTiRebootCamera(&p));
  EXPECT_EQ(2u, m_cam.CountOf("/cgi-bin/system"));

  m_cam.ClearLog();
  m_cam.Answer("/cgi-bin/system", camkittest::HttpAnswer(204, "No Content", ""));
  EXPECT_TRUE(ACTiRebootCamera(&p));
  EXPECT_EQ(1u, m_cam.CountOf("/cgi-bin/system"));
  EXPECT_FALSE(ACTiRebootCamera(nullptr));
}

}  // namespace
