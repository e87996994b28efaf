// The kit's driver base and factory: the PTZ capabilities follow the
// channel's state, the disconnect stops a family's streams only for an
// active channel and before the channel reads disconnected, and the factory
// answers the monitor's row from a family's brands and model table; the
// connect runs a family's steps in order and ends a failed one as the
// disconnect does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
      {qvCamDisconnect, 0x6F, -1, 0},  {qvCamConnecting, 0x6F, -1, 0x6F}, {qvCamConnected, 0x6F, -1, 0x6F},
      {qvCamConnected, 0, -1, 0},      {qvCamDisconnect, 0, 1, 0},        {qvCamConnecting, 0, 1, 0x41},
      {qvCamConnected, 0x6F, 1, 0x41},                             // the row wins over stored bits
      {qvCamConnected, 0, 0, 0},       {qvCamConnected, 0, 7, 0},  // no such row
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
    {
      CQvAutoLock lock(cam.GetCsData());
      cam.SetFitstI(TRUE);
    }
    EXPECT_TRUE(cam.OnDisconnect()) << c.state;
    // The stop steps see the channel as it was: the monitor never reads a
    // channel disconnected while its receivers still run.
    EXPECT_EQ(cam.stops, c.stops ? std::vector<IPCamStatus>{c.state} : std::vector<IPCamStatus>{}) << c.state;
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect) << c.state;
    // Only a disconnect that stopped something waits for a new key picture.
    {
      CQvAutoLock lock(cam.GetCsData());
      EXPECT_EQ(cam.IsFirstI(), c.stops ? FALSE : TRUE) << c.state;
    }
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

// A family that fills in the connect's steps: each says what it was told to
// and records the channel's state when it ran.
class CStepProbe : public CCamDriver {
 public:
  using Step = CCamDriver::ConnectStep;
  ~CStepProbe() override { StopStreams(); }
  DWORD EstimateVideoBufferSize() override { return 0; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType*) override { return FALSE; }

  bool modelFound = true;
  Step login = Step::kNext, read = Step::kNext, start = Step::kNext;
  std::string ran;  // the steps in the order they ran: M, L, R, S; X a stop
  std::vector<IPCamStatus> seen;

 protected:
  bool FindModel(const LITE_CONNECT_PARAM&) override { return Note('M'), modelFound; }
  Step LogIn(const LITE_CONNECT_PARAM&) override { return Note('L'), login; }
  Step ReadCamera(const LITE_CONNECT_PARAM&) override { return Note('R'), read; }
  Step StartReceivers(const LITE_CONNECT_PARAM&) override { return Note('S'), start; }
  void StopStreams() override { Note('X'); }

 private:
  void Note(char step) {
    ran += step;
    seen.push_back(GetChStatus());
  }
};

TEST(CamDriver, ConnectRunsTheFamilysStepsAndEndsAFailedOneAsTheDisconnectDoes) {
  vigiltest::CTestRoot root;
  using Step = CStepProbe::Step;
  struct Case {
    const char* what;
    bool model;
    Step login, read, start;
    BOOL result;
    const char* ran;
    IPCamStatus after;
  };
  const Step N = Step::kNext, D = Step::kDone, F = Step::kFailed, R = Step::kRefused;
  const Case cases[] = {
      {"all steps", true, N, N, N, TRUE, "MLRS", qvCamConnecting},
      {"no such model", false, N, N, N, FALSE, "M", qvCamDisconnect},
      {"login failed", true, F, N, N, FALSE, "MLX", qvCamDisconnect},
      {"settings page failed", true, N, F, N, FALSE, "MLRX", qvCamDisconnect},
      {"receiver failed", true, N, N, F, FALSE, "MLRSX", qvCamDisconnect},
      {"camera said no", true, N, R, N, FALSE, "MLR", qvCamConnecting},
      {"nothing to stream", true, N, D, F, TRUE, "MLR", qvCamConnecting},
  };
  for (const Case& c : cases) {
    CStepProbe cam;
    cam.modelFound = c.model;
    cam.login = c.login;
    cam.read = c.read;
    cam.start = c.start;
    LITE_CONNECT_PARAM param;
    memset(&param, 0, sizeof(param));
    strcpy(param.HostIP, "127.0.0.1");
    EXPECT_EQ(cam.OnConnect(&param), c.result) << c.what;
    EXPECT_EQ(cam.ran, c.ran) << c.what;
    EXPECT_EQ(cam.GetChStatus(), c.after) << c.what;
    // The model is found before anything is taken; every later step, and a
    // failure's stop, sees the channel connecting.
    ASSERT_FALSE(cam.seen.empty()) << c.what;
    EXPECT_EQ(cam.seen[0], qvCamDisconnect) << c.what;
    for (size_t i = 1; i < cam.seen.size(); ++i) EXPECT_EQ(cam.seen[i], qvCamConnecting) << c.what << " step " << i;
    cam.ran.clear();
    cam.seen.clear();
  }

  // An active channel is not connected again; a null or hostless connect
  // takes nothing.
  CStepProbe cam;
  LITE_CONNECT_PARAM param;
  memset(&param, 0, sizeof(param));
  EXPECT_EQ(cam.OnConnect(nullptr), FALSE);
  EXPECT_EQ(cam.OnConnect(&param), FALSE);
  EXPECT_EQ(cam.ran, "M");
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  for (IPCamStatus state : {qvCamConnecting, qvCamConnected}) {
    cam.ran.clear();
    cam.SetChStatus(state);
    EXPECT_EQ(cam.OnConnect(&param), TRUE);
    EXPECT_EQ(cam.ran, "") << state;
    EXPECT_EQ(cam.GetChStatus(), state);
  }
  cam.SetChStatus(qvCamDisconnect);
}

}  // namespace
