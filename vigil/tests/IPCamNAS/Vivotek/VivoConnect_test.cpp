// The driver's connect against the Vivotek fake camera: the PTZ capability
// word, the firmware cut, the RTSP port default, the receiver of the
// series, failures that leave no receiver, the second connect that sends
// nothing, and a connected driver destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "IPCamNAS/Vivotek/VivoProbe.h"
#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

class VivoConnectTest : public ::testing::Test {
 protected:
  size_t AssertLines() {
    const std::string log = vigiltest::ReadFile(QvAssertLogPath());
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  void SysInfo(const std::string& lines) {
    m_cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", lines + "RTSPPort=1\r\n"));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoConnectTest, PtzCapabilityWord) {
  struct Case {
    const char* model;
    const char* sysinfo;
    const char* isPtz;  // null: the camera does not answer it
    DWORD caps;
    size_t asserts;
  } cases[] = {
      {"PT31x2", "PTZEnabled=1\r\n", nullptr, 0x141, 0},
      {"PT31x2", "PTZEnabled=129\r\n", nullptr, 0x141, 0},
      {"PT31x2", "PTZEnabled=0\r\n", nullptr, 0, 0},
      {"TC-118", "PTZEnabled=1\r\n", "1", 0x4D, 0},
      {"TC-118", "PTZEnabled=77\r\n", "0", 0x1, 0},
      {"TC-118", "PTZEnabled=77\r\n", nullptr, 0x4D, 0},
      {"VS2403", "", nullptr, 0x7D, 1},
  };
  for (const Case& c : cases) {
    SysInfo(std::string("Model=X\r\n") + c.sysinfo);
    if (c.isPtz != nullptr) {
      m_cam.Set("camctrl_c0_isptz", c.isPtz);
    } else {
      m_cam.Erase("camctrl_c0_isptz");
    }
    CVivoProbe cam;
    LITE_CONNECT_PARAM p = CamRecord(c.model, m_cam.Port());
    const size_t before = AssertLines();
    cam.OnConnect(&p);
    EXPECT_EQ(cam.GetCurrParam().m_dwPTZCaps, c.caps) << c.model << " " << c.sysinfo;
    // "Model=X" is of another form: one line; 2403 without the word: one more.
    EXPECT_EQ(AssertLines() - before >= 1 + c.asserts, true) << c.model;
    cam.OnDisconnect();
  }
}

TEST_F(VivoConnectTest, FirmwareCutAndRtspPort) {
  struct Case {
    const char* model;
    const char* firmware;
    bool complaint;
  } cases[] = {
      {"PT31x2-VVTK-0300a", "0300a", false},
      {"PT31x2-VVTK-0300", "old", true},          // 16 characters
      {"PT31x2-VVTK-0300abcdefgh", "old", true},  // longer than the member holds
      {"PT31x2_VVTK_0300a", "old", true},
  };
  for (const Case& c : cases) {
    m_cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", std::string("Model=") + c.model + "\r\n"));
    CVivoProbe cam;
    cam.SetFirmware("old");
    LITE_CONNECT_PARAM p = CamRecord("PT31x2", m_cam.Port());
    const size_t before = AssertLines();
    EXPECT_FALSE(cam.OnConnect(&p));  // the fake has no 3000-series home page
    EXPECT_STREQ(cam.Firmware(), c.firmware) << c.model;
    EXPECT_EQ(AssertLines() > before, c.complaint) << c.model;
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_FALSE(cam.HasAny());
  }
  // A system information without "RTSPPort" gives 554.
  m_cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=TC5330-VVTK-0100a\r\n"));
  CVivoProbe cam;
  LITE_CONNECT_PARAM p = CamRecord("TC5330", m_cam.Port());
  cam.OnConnect(&p);
  EXPECT_EQ(cam.GetCurrParam().m_RtspPort, 554u);
  cam.OnDisconnect();
}

TEST_F(VivoConnectTest, FailuresLeaveNoReceiver) {
  SysInfo("Model=VS2403-VVTK-0100a\r\n");
  struct Case {
    const char* name;
    const char* model;
    std::function<void(LITE_CONNECT_PARAM&, CVivoFakeCamera&)> change;
    IPCamStatus status;
  } cases[] = {
      {"empty host", "VS2403", [](LITE_CONNECT_PARAM& p, CVivoFakeCamera&) { p.HostIP[0] = '\0'; }, qvCamDisconnect},
      {"unknown model", "VS9999", [](LITE_CONNECT_PARAM&, CVivoFakeCamera&) {}, qvCamDisconnect},
      {"unencodable account", "VS2403",
       [](LITE_CONNECT_PARAM& p, CVivoFakeCamera&) { strcpy(p.UserName, std::string(40, 'u').c_str()); },
       qvCamDisconnect},
      {"no system information", "VS2403",
       [](LITE_CONNECT_PARAM&, CVivoFakeCamera& c) {
         c.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(404, "Not Found", ""));
       },
       qvCamDisconnect},
      {"system information of 32768 bytes", "VS2403",
       [](LITE_CONNECT_PARAM&, CVivoFakeCamera& c) {
         c.Answer("/cgi-bin/sysinfo.cgi",
                  HttpAnswer(200, "OK", "Model=VS2403-VVTK-0100a\r\n" + std::string(32768, 'x')));
       },
       qvCamDisconnect},
      {"6000 codec never read", "IP6124", [](LITE_CONNECT_PARAM&, CVivoFakeCamera&) {}, qvCamDisconnect},
      {"3000 client fails", "VS3102", [](LITE_CONNECT_PARAM&, CVivoFakeCamera&) {}, qvCamDisconnect},
  };
  for (const Case& c : cases) {
    SysInfo("Model=VS2403-VVTK-0100a\r\n");
    LITE_CONNECT_PARAM p = CamRecord(c.model, m_cam.Port());
    c.change(p, m_cam);
    CVivoProbe cam;
    EXPECT_FALSE(cam.OnConnect(&p)) << c.name;
    EXPECT_EQ(cam.GetChStatus(), c.status) << c.name;
    EXPECT_FALSE(cam.HasAny()) << c.name;
    EXPECT_TRUE(cam.OnDisconnect()) << c.name;
  }
}

TEST_F(VivoConnectTest, SecondConnectSendsNothingAndDestroyStopsReceivers) {
  SysInfo("Model=VS2403-VVTK-0100a\r\nPTZEnabled=1\r\n");
  std::unique_ptr<CVivoProbe> cam(new CVivoProbe);
  LITE_CONNECT_PARAM p = CamRecord("VS2403", m_cam.Port());
  ASSERT_TRUE(cam->OnConnect(&p));
  EXPECT_TRUE(cam->HasMjpeg());
  // Connecting, or connected already: the receivers' first picture may be in.
  EXPECT_NE(cam->GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(cam->GetCompressType(), COMPRESS_MJPEG);
  EXPECT_TRUE(cam->IsCompressTypeChanged());
  m_cam.ClearLog();
  EXPECT_TRUE(cam->OnConnect(&p));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/sysinfo.cgi"), 0u);
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/getparam.cgi"), 0u);
  // Destroyed while connected: one line for the receiver still held, and
  // the receiver is stopped before the driver goes.
  const size_t before = AssertLines();
  cam.reset();
  EXPECT_EQ(AssertLines(), before + 1);
  // Connected again and disconnected: no receiver left.
  CVivoProbe again;
  ASSERT_TRUE(again.OnConnect(&p));
  EXPECT_TRUE(again.OnDisconnect());
  EXPECT_FALSE(again.HasAny());
  EXPECT_EQ(again.GetChStatus(), qvCamDisconnect);
}

}  // namespace
