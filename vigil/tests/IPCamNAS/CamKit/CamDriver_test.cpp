// The kit's driver base and factory: the PTZ capabilities follow the
// channel's state, the disconnect stops a family's streams only for an
// active channel and before the channel reads disconnected, and the factory
// answers the monitor's row from a family's brands and model table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"

namespace {

constexpr LITE_MODEL_PARAM kProbeRows[] = {
    CamModelRow("PR-100", 1, 1, 1, "MJPEG", "", qvACodecNone, FALSE, 640, 480, FALSE, 0),
    CamModelRow("PR-200", 1, 2, 1, "MJPEG", "", qvACodecNone, FALSE, 1280, 960, TRUE, 0x41),
};
constexpr CamModelRows<LITE_MODEL_PARAM> kProbeModels{kProbeRows, 2};

// A family as small as the kit allows: its stop steps, its tables, and the
// capability bits a connect would have stored.
class CProbeDriver : public CCamDriver, public CamDriverFactory<CProbeDriver> {
 public:
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_SONY, LITE_BRAND_AXIS}, 2, "Probe brand"};
  static constexpr const auto& kModels = kProbeModels;

  explicit CProbeDriver(DWORD caps = 0) { m_dwPTZCaps = caps; }
  ~CProbeDriver() override { StopStreams(); }
  BOOL OnConnect(const LITE_CONNECT_PARAM*) override { return FALSE; }
  DWORD EstimateVideoBufferSize() override { return 0; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType*) override { return FALSE; }

  // The state the channel had each time the streams were stopped.
  std::vector<IPCamStatus> stops;

 protected:
  void StopStreams() override { stops.push_back(GetChStatus()); }
};

// A family whose bits come from its model row, as the row-table families do.
class CRowProbeDriver : public CProbeDriver {
 public:
  explicit CRowProbeDriver(int modelIndex) { m_ModelIndex = modelIndex; }

 protected:
  DWORD PTZCaps() const override {
    const LITE_MODEL_PARAM* row = kProbeModels.At(m_ModelIndex);
    return row != nullptr ? row->PTZCaps : 0;
  }
};

TEST(CamDriver, CapabilitiesOnlyWhileConnectingOrConnected) {
  vigiltest::CTestRoot root;
  struct Case {
    IPCamStatus state;
    DWORD stored;  // the family's bits (m_dwPTZCaps)
    int rowIndex;  // -1: the stored bits; else the row-backed driver
    DWORD expected;
  };
  const Case cases[] = {
      {qvCamDisconnect, 0x6F, -1, 0},    {qvCamConnecting, 0x6F, -1, 0x6F}, {qvCamConnected, 0x6F, -1, 0x6F},
      {qvCamConnected, 0, -1, 0},        {qvCamDisconnect, 0, 1, 0},        {qvCamConnecting, 0, 1, 0x41},
      {qvCamConnected, 0x6F, 1, 0x41},  // the row wins over stored bits
      {qvCamConnected, 0, 0, 0},         {qvCamConnected, 0, 7, 0},  // no such row
  };
  for (const Case& c : cases) {
    std::unique_ptr<CProbeDriver> cam(c.rowIndex < 0 ? new CProbeDriver(c.stored) : new CRowProbeDriver(c.rowIndex));
    cam->SetChStatus(c.state);
    EXPECT_EQ(cam->GetPTZCapabilty(), c.expected) << "state " << c.state << " row " << c.rowIndex;
  }
}

TEST(CamDriver, DisconnectStopsAnActiveChannelOnceBeforeItReadsDisconnected) {
  vigiltest::CTestRoot root;
  struct Case {
    IPCamStatus state;
    bool stops;
  };
  const Case cases[] = {{qvCamDisconnect, false}, {qvCamConnecting, true}, {qvCamConnected, true}};
  for (const Case& c : cases) {
    CProbeDriver cam;
    cam.SetChStatus(c.state);
    cam.SetFitstI(TRUE);
    EXPECT_TRUE(cam.OnDisconnect()) << c.state;
    // The stop steps see the channel as it was: the monitor never reads a
    // channel disconnected while its receivers still run.
    EXPECT_EQ(cam.stops, c.stops ? std::vector<IPCamStatus>{c.state} : std::vector<IPCamStatus>{}) << c.state;
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect) << c.state;
    // Only a disconnect that stopped something waits for a new key picture.
    EXPECT_EQ(cam.IsFirstI(), c.stops ? FALSE : TRUE) << c.state;
    EXPECT_EQ(cam.GetPTZCapabilty(), 0u) << c.state;

    // A second disconnect finds nothing to stop.
    cam.stops.clear();
    EXPECT_TRUE(cam.OnDisconnect()) << c.state;
    EXPECT_TRUE(cam.stops.empty()) << c.state;
  }
}

TEST(CamDriverFactory, AnswersTheMonitorsRowFromTheFamilysTables) {
  vigiltest::CTestRoot root;
  std::unique_ptr<CIPCamBaseLite> made(CProbeDriver::Create());
  ASSERT_NE(dynamic_cast<CProbeDriver*>(made.get()), nullptr);
  EXPECT_EQ(made->GetChStatus(), qvCamDisconnect);

  EXPECT_EQ(CProbeDriver::GetBrandCount(), 2);
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  const size_t before = static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  struct BrandCase {
    int index;
    LITE_BRAND brand;
  };
  const BrandCase brands[] = {
      {-1, LITE_BRAND_NONE}, {0, LITE_BRAND_SONY}, {1, LITE_BRAND_AXIS}, {2, LITE_BRAND_NONE}, {4, LITE_BRAND_NONE}};
  for (const BrandCase& c : brands) EXPECT_EQ(CProbeDriver::GetBrand(c.index), c.brand) << c.index;
  // Each index outside the list is written down with the family's text.
  const std::string after = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_EQ(static_cast<size_t>(std::count(after.begin(), after.end(), '\n')) - before, 3u);
  EXPECT_NE(after.find("Probe brand 2"), std::string::npos);

  EXPECT_EQ(CProbeDriver::GetModelCount(), 2);
  EXPECT_STREQ(CProbeDriver::GetModelName(1), "PR-200");
  EXPECT_EQ(CProbeDriver::GetModelName(2), nullptr);
  EXPECT_EQ(CProbeDriver::GetModelBrand(0), LITE_BRAND_TOLMO);
  EXPECT_EQ(CProbeDriver::GetModelBrand(-1), LITE_BRAND_NONE);
  struct IndexCase {
    const char* name;
    int index;
  };
  const IndexCase names[] = {{"PR-200", 1}, {"PR-100", 0}, {"PR-1", -1}, {"PR-2000", -1}, {"", -1}, {nullptr, -1}};
  for (const IndexCase& c : names) {
    EXPECT_EQ(CProbeDriver::GetModelIndex(c.name), c.index) << (c.name ? c.name : "null");
  }
}

}  // namespace
