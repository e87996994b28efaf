#include "core/IPCamInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QvClock.h"
#include "core/IPCamBaseLite.h"
#include "daemon/IPCamInfoFamily.h"
#include "daemon/IPCamMonitor.h"
#include "support/TestRoot.h"

namespace {

LITE_CONNECT_PARAM Record(LITE_MANUFACTURER family, const char* model = "M1") {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, "user");
  strcpy(p.Password, "pass");
  p.Port = 80;
  p.Brand = LITE_BRAND_TOLMO;
  p.Manufacturer = family;
  strcpy(p.ModelName, model);
  p.Protocol = LITE_PROTOCOL_HTTP;
  return p;
}

// ---- The shipped table -----------------------------------------------------

TEST(Registry, ShippedRowsInOrder) {
  ASSERT_EQ(sm_ipcam_info_count, 4);
  const LITE_MANUFACTURER order[] = {LITE_MANUFACTORER_VIVOTEK, LITE_MANUFACTORER_ORVEL, LITE_MANUFACTORER_ORVEL2,
                                     LITE_MANUFACTORER_HUNT};
  for (int i = 0; i < 4; ++i) {
    const IPCamInfoItem& r = sm_ipcam_info_list[i];
    EXPECT_TRUE(r.enabled) << i;
    EXPECT_EQ(r.manufactor, order[i]) << i;
    EXPECT_NE(r.autoDetectFunc, nullptr) << i;
    EXPECT_NE(r.getModelParamFunc, nullptr) << i;
    EXPECT_NE(r.getSubStreamParamFunc, nullptr) << i;
    EXPECT_EQ(r.getMotionRestrictFunc, nullptr) << i;
    EXPECT_EQ(r.getDefaultUserNamePassword == nullptr, i == 3) << i;  // Hunt has no default account
  }
  EXPECT_EQ(sm_ipcam_info_list[1].getModelParamFunc, &OrvelGetModelParam);
  EXPECT_EQ(sm_ipcam_info_list[3].getModelParamFunc, &HuntGetModelParam);
}

// The monitor creates a driver for every shipped family: its factory row
// stands at the family's place in the factory table, the table's count
// reaches it, and no two families share a manufacturer id.
TEST(Registry, EveryShippedFamilyHasItsFactory) {
  ASSERT_EQ(CIPCamMonitor::sm_manufactor_count, sm_ipcam_info_count);
  for (int i = 0; i < sm_ipcam_info_count; ++i) {
    const ManufactorModuleItem& row = CIPCamMonitor::sm_manufactor_list[i];
    EXPECT_EQ(row.manufactor, sm_ipcam_info_list[i].manufactor) << i;
    EXPECT_TRUE(row.enabled) << i;
    ASSERT_NE(row.createFunc, nullptr) << i;
    std::unique_ptr<CIPCamBaseLite> driver(row.createFunc());
    EXPECT_NE(driver, nullptr) << i;
    EXPECT_GT(row.getModelCountFunc(), 0) << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(row.manufactor, CIPCamMonitor::sm_manufactor_list[j].manufactor) << i;
  }
}

TEST(Registry, DefaultAccountsOfTheFamilies) {
  vigiltest::CTestRoot root;
  for (LITE_MANUFACTURER f : {LITE_MANUFACTORER_ORVEL, LITE_MANUFACTORER_ORVEL2}) {
    LITE_CONNECT_PARAM p = Record(f);
    char user[32] = "x", pass[32] = "y";
    EXPECT_TRUE(IPCamGetDefaultUserNamePassword(&p, user, pass)) << f;
    EXPECT_STREQ(user, "admin");
    EXPECT_STREQ(pass, "");
  }
  LITE_CONNECT_PARAM hunt = Record(LITE_MANUFACTORER_HUNT);
  char user[32] = "x", pass[32] = "y";
  EXPECT_FALSE(IPCamGetDefaultUserNamePassword(&hunt, user, pass));
  EXPECT_STREQ(user, "x");
}

TEST(Registry, FamilyModelTablesByBrand) {
  struct Case {
    GET_MODEL_PARAM_FUNC fn;
    int rows;
  };
  for (const Case& c : {Case{OrvelGetModelParam, 10}, Case{Orvel2GetModelParam, 42}, Case{HuntGetModelParam, 26}}) {
    int n = 0;
    EXPECT_NE(c.fn(LITE_BRAND_TOLMO, &n), nullptr);
    EXPECT_EQ(n, c.rows);
    EXPECT_NE(c.fn(LITE_BRAND_TOLMO, nullptr), nullptr);
    EXPECT_EQ(c.fn(LITE_BRAND_VIVOTEK, &n), nullptr);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(c.fn(LITE_BRAND_NONE, nullptr), nullptr);
  }
}

// Every dispatch function on a record: the failure value for families that
// have no row, have no answer yet (the stand-ins), or a bad record.
void ExpectAllFailures(LITE_CONNECT_PARAM* p, const std::string& what) {
  int di = 7, dout = 8;
  EXPECT_FALSE(IPCamGetIOInfo(p, di, dout)) << what;
  EXPECT_EQ(di + dout, 15) << what;
  EXPECT_FALSE(IPCamIsSupportMD(p)) << what;
  EXPECT_EQ(IPCamSupportedProtocols(p), IPCAM_SUPPORTED_PROTOCOL_ERROR) << what;
  EXPECT_EQ(IPCamGetDefaultProtocol(p), LITE_PROTOCOL_NONE) << what;
  EXPECT_FALSE(IPCamIsProtocolEnabled(p, LITE_PROTOCOL_HTTP)) << what;
  QvString url = "keep";
  EXPECT_FALSE(IPCamGetWebInterfaceURL(p, url, nullptr)) << what;
  EXPECT_EQ(url, "keep") << what;
  EXPECT_EQ(IPCamGetCamNumInfo(p), -1) << what;
  EXPECT_EQ(IPCamIsSupportDualStreaming(p), kDUAL_STREAM_SUPPORT_NONE) << what;
  SUB_STREAM_PARAM sub;
  EXPECT_FALSE(IPCamGetSubStreamParam(p, &sub)) << what;
  EXPECT_EQ(IPCamMotionRestrictionNum(p), 0) << what;
  CAMERA_VIDEO_PARAM video;
  EXPECT_FALSE(IPCamGetVideoParam(p, &video)) << what;
  video.dwSleepInSec = 5;  // a failed write returns at once
  EXPECT_FALSE(IPCamSetVideoParam(p, &video)) << what;
}

TEST(Registry, FailureValuesForFamiliesWithoutARow) {
  for (int f : {0, 1, 5, 38, 39, 40, 99, -3}) {
    LITE_CONNECT_PARAM p = Record(static_cast<LITE_MANUFACTURER>(f));
    ExpectAllFailures(&p, "family " + std::to_string(f));
    char user[32], pass[32];
    EXPECT_FALSE(IPCamGetDefaultUserNamePassword(&p, user, pass)) << f;
  }
  ExpectAllFailures(nullptr, "null record");
  char user[32], pass[32];
  EXPECT_FALSE(IPCamGetDefaultUserNamePassword(nullptr, user, pass));
  EXPECT_FALSE(IPCamAutoDetectModel(nullptr));
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_TOLMO, "no-such-model-9Z"), LITE_MANUFACTORER_NONE);
}

TEST(Registry, BrandNames) {
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_VIVOTEK), "None");  // disabled row
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_TOLMO), "Tolmo");
  for (int b : {0, -1, 42, 1000}) EXPECT_STREQ(IPCamGetBrandName(static_cast<LITE_BRAND>(b)), "None") << b;
  EXPECT_EQ(IPCamGetBrand("TOLMO"), LITE_BRAND_TOLMO);
  EXPECT_EQ(IPCamGetBrand("tolmo"), LITE_BRAND_TOLMO);
  EXPECT_EQ(IPCamGetBrand("Axis"), LITE_BRAND_NONE);
  EXPECT_EQ(IPCamGetBrand("Tolmo2"), LITE_BRAND_NONE);
  EXPECT_EQ(IPCamGetBrand(""), LITE_BRAND_NONE);
  EXPECT_EQ(IPCamGetBrand(nullptr), LITE_BRAND_NONE);
}

// ---- Dispatch rules over a test table --------------------------------------

struct Calls {
  int detect[4] = {0, 0, 0, 0};
  int io = 0;
  int video = 0;
  std::string lastModel;
  CQvManualClock* clock = nullptr;
  DWORD detectMs[4] = {0, 0, 0, 0};
  int socketFailAt = -1;
  int recogniseAt = -1;
} g_calls;

template <int N>
BOOL FakeDetect(LITE_CONNECT_PARAM* p, BOOL& socketFailed) {
  ++g_calls.detect[N];
  if (g_calls.clock) g_calls.clock->Advance(g_calls.detectMs[N]);
  if (g_calls.socketFailAt == N) socketFailed = TRUE;
  if (g_calls.recogniseAt == N) {
    strcpy(p->ModelName, "Found");
    p->Brand = LITE_BRAND_TOLMO;
    p->Manufacturer = LITE_MANUFACTORER_HUNT;
    return TRUE;
  }
  return FALSE;
}

BOOL FakeIO(const char* model, int& di, int& dout) {
  ++g_calls.io;
  g_calls.lastModel = model;
  di = 4;
  dout = 2;
  return TRUE;
}
BOOL FakeVideo(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM* v) {
  ++g_calls.video;
  v->ResolutionValue = "2";
  return TRUE;
}
BOOL FailVideo(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) {
  ++g_calls.video;
  return FALSE;
}
LITE_MANUFACTURER CheckA(LITE_BRAND, const char* m) {
  return strcmp(m, "A") == 0 ? LITE_MANUFACTORER_AXIS : LITE_MANUFACTORER_NONE;
}
LITE_MANUFACTURER CheckAB(LITE_BRAND, const char* m) {
  return (strcmp(m, "A") == 0 || strcmp(m, "B") == 0) ? LITE_MANUFACTORER_SONY : LITE_MANUFACTORER_NONE;
}
int Motion(const char*) { return 3; }

LITE_MODEL_PARAM g_tableA[3];
LITE_MODEL_PARAM g_tableB[200];
const LITE_MODEL_PARAM* ModelsA(LITE_BRAND b, int* n) {
  if (n) *n = 3;
  return b == LITE_BRAND_TOLMO ? g_tableA : nullptr;
}
const LITE_MODEL_PARAM* ModelsB(LITE_BRAND, int* n) {
  if (n) *n = 200;
  return g_tableB;
}

IPCamInfoItem Row(LITE_MANUFACTURER m, BOOL enabled = TRUE) {
  IPCamInfoItem r;
  memset(&r, 0, sizeof(r));
  r.enabled = enabled;
  r.manufactor = m;
  return r;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = Calls(); }
};

TEST_F(DispatchTest, FirstEnabledRowOfTheFamilyAnswers) {
  IPCamInfoItem rows[3] = {Row(LITE_MANUFACTORER_AXIS, FALSE), Row(LITE_MANUFACTORER_AXIS),
                           Row(LITE_MANUFACTORER_AXIS)};
  rows[0].getIOInfoFunc = FakeIO;   // disabled: never asked
  rows[1].getIOInfoFunc = nullptr;  // the family's row has no answer ...
  rows[2].getIOInfoFunc = FakeIO;   // ... and no later row is tried
  rows[1].getMotionRestrictFunc = Motion;
  CIPCamInfoListOverride use(rows, 3);
  LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_AXIS, "Cam-9");
  int di = -1, dout = -1;
  EXPECT_FALSE(IPCamGetIOInfo(&p, di, dout));
  EXPECT_EQ(g_calls.io, 0);
  EXPECT_EQ(di, -1);
  EXPECT_EQ(IPCamMotionRestrictionNum(&p), 3);

  rows[1].getIOInfoFunc = FakeIO;
  EXPECT_TRUE(IPCamGetIOInfo(&p, di, dout));
  EXPECT_EQ(g_calls.io, 1);
  EXPECT_EQ(g_calls.lastModel, "Cam-9");
  EXPECT_EQ(di, 4);
  EXPECT_EQ(dout, 2);
}

TEST_F(DispatchTest, UnterminatedModelNameIsNeverPassedOn) {
  IPCamInfoItem rows[1] = {Row(LITE_MANUFACTORER_AXIS)};
  rows[0].getIOInfoFunc = FakeIO;
  CIPCamInfoListOverride use(rows, 1);
  LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_AXIS);
  memset(p.ModelName, 'M', sizeof(p.ModelName));
  int di = 0, dout = 0;
  EXPECT_FALSE(IPCamGetIOInfo(&p, di, dout));
  EXPECT_EQ(g_calls.io, 0);
}

TEST_F(DispatchTest, VideoSettingsNeedSafeConnectionTexts) {
  IPCamInfoItem rows[1] = {Row(LITE_MANUFACTORER_AXIS)};
  rows[0].getVideoParamFunc = FakeVideo;
  rows[0].setVideoParamFunc = FakeVideo;
  CIPCamInfoListOverride use(rows, 1);
  CAMERA_VIDEO_PARAM video;
  LITE_CONNECT_PARAM good = Record(LITE_MANUFACTORER_AXIS);
  EXPECT_TRUE(IPCamGetVideoParam(&good, &video));
  EXPECT_EQ(video.ResolutionValue, "2");
  EXPECT_FALSE(IPCamGetVideoParam(&good, nullptr));
  EXPECT_EQ(g_calls.video, 1);

  struct Case {
    const char* what;
    void (*spoil)(LITE_CONNECT_PARAM&);
  };
  const Case cases[] = {
      {"empty host", [](LITE_CONNECT_PARAM& p) { p.HostIP[0] = '\0'; }},
      {"host unterminated", [](LITE_CONNECT_PARAM& p) { memset(p.HostIP, 'h', sizeof(p.HostIP)); }},
      {"user unterminated", [](LITE_CONNECT_PARAM& p) { memset(p.UserName, 'u', sizeof(p.UserName)); }},
      {"password unterminated", [](LITE_CONNECT_PARAM& p) { memset(p.Password, 'p', sizeof(p.Password)); }},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_AXIS);
    c.spoil(p);
    EXPECT_FALSE(IPCamGetVideoParam(&p, &video)) << c.what;
    EXPECT_FALSE(IPCamSetVideoParam(&p, &video)) << c.what;
  }
  EXPECT_EQ(g_calls.video, 1);
}

TEST_F(DispatchTest, SetVideoParamWaitsAfterASuccessfulWriteOnly) {
  IPCamInfoItem rows[2] = {Row(LITE_MANUFACTORER_AXIS), Row(LITE_MANUFACTORER_SONY)};
  rows[0].setVideoParamFunc = FakeVideo;
  rows[1].setVideoParamFunc = FailVideo;
  CIPCamInfoListOverride use(rows, 2);
  CAMERA_VIDEO_PARAM video;
  video.dwSleepInSec = 1;
  LITE_CONNECT_PARAM ok = Record(LITE_MANUFACTORER_AXIS);
  LITE_CONNECT_PARAM bad = Record(LITE_MANUFACTORER_SONY);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(IPCamSetVideoParam(&bad, &video));
  auto t1 = std::chrono::steady_clock::now();
  EXPECT_TRUE(IPCamSetVideoParam(&ok, &video));
  auto t2 = std::chrono::steady_clock::now();
  EXPECT_LT(t1 - t0, std::chrono::milliseconds(500));
  EXPECT_GE(t2 - t1, std::chrono::milliseconds(1000));
  EXPECT_LT(t2 - t1, std::chrono::milliseconds(3000));
}

class AutoDetectTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    rows_[0] = Row(LITE_MANUFACTORER_VIVOTEK);
    rows_[1] = Row(LITE_MANUFACTORER_ORVEL);
    rows_[2] = Row(LITE_MANUFACTORER_ORVEL2);
    rows_[3] = Row(LITE_MANUFACTORER_HUNT);
    rows_[0].autoDetectFunc = FakeDetect<0>;
    rows_[1].autoDetectFunc = FakeDetect<1>;
    rows_[2].autoDetectFunc = FakeDetect<2>;
    rows_[3].autoDetectFunc = FakeDetect<3>;
    g_calls.clock = &clock_;
  }
  int Asked() { return g_calls.detect[0] + g_calls.detect[1] + g_calls.detect[2] + g_calls.detect[3]; }
  IPCamInfoItem rows_[4];
  CQvManualClock clock_{100000};
  CQvClockOverride useClock_{&clock_};
};

TEST_F(AutoDetectTest, StopsAtTheFirstFamilyThatRecognises) {
  CIPCamInfoListOverride use(rows_, 4);
  g_calls.recogniseAt = 2;
  LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_NONE, "");
  EXPECT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(Asked(), 3);
  EXPECT_STREQ(p.ModelName, "Found");
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_HUNT);
}

TEST_F(AutoDetectTest, StopsWhenTheCameraIsUnreachable) {
  CIPCamInfoListOverride use(rows_, 4);
  g_calls.socketFailAt = 0;
  LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_NONE, "");
  EXPECT_FALSE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(Asked(), 1);
  EXPECT_STREQ(p.ModelName, "");
}

TEST_F(AutoDetectTest, StopsAfterAProbeSlowerThan5500Ms) {
  CIPCamInfoListOverride use(rows_, 4);
  LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_NONE, "");
  g_calls.detectMs[0] = 5500;  // not more than the limit
  g_calls.detectMs[1] = 5501;
  EXPECT_FALSE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(g_calls.detect[0], 1);
  EXPECT_EQ(g_calls.detect[1], 1);
  EXPECT_EQ(g_calls.detect[2], 0);
}

TEST_F(AutoDetectTest, EachProbeIsTimedAlone) {
  // Probes of 4 s each add up to 16 s, but none is slow on its own; disabled
  // rows and rows without a function are passed over.
  rows_[1].enabled = FALSE;
  rows_[2].autoDetectFunc = nullptr;
  IPCamInfoItem rows[6] = {rows_[0], rows_[1], rows_[2], rows_[3], rows_[0], rows_[3]};
  CIPCamInfoListOverride use(rows, 6);
  for (DWORD& ms : g_calls.detectMs) ms = 4000;
  LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_NONE, "");
  EXPECT_FALSE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(g_calls.detect[0], 2);
  EXPECT_EQ(g_calls.detect[1], 0);
  EXPECT_EQ(g_calls.detect[3], 2);
}

TEST_F(AutoDetectTest, EmptyHostIsPassedOnButUnterminatedTextsAreNot) {
  CIPCamInfoListOverride use(rows_, 4);
  LITE_CONNECT_PARAM p = Record(LITE_MANUFACTORER_NONE, "");
  p.HostIP[0] = '\0';
  EXPECT_FALSE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(Asked(), 4);
  memset(p.UserName, 'u', sizeof(p.UserName));
  EXPECT_FALSE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(Asked(), 4);
}

TEST_F(DispatchTest, CheckManufacturerTakesTheFirstAnswer) {
  IPCamInfoItem rows[3] = {Row(LITE_MANUFACTORER_AXIS), Row(LITE_MANUFACTORER_SONY, FALSE),
                           Row(LITE_MANUFACTORER_SONY)};
  rows[0].checkManufacturerFunc = CheckA;
  rows[1].checkManufacturerFunc = CheckAB;
  rows[2].checkManufacturerFunc = CheckAB;
  CIPCamInfoListOverride use(rows, 3);
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_TOLMO, "A"), LITE_MANUFACTORER_AXIS);
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_TOLMO, "B"), LITE_MANUFACTORER_SONY);
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_TOLMO, "C"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_NONE, "A"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_TOLMO, nullptr), LITE_MANUFACTORER_NONE);
}

TEST_F(DispatchTest, ModelsOfABrandAcrossFamilies) {
  for (LITE_MODEL_PARAM& m : g_tableA) memset(&m, 0, sizeof(m));
  for (LITE_MODEL_PARAM& m : g_tableB) {
    memset(&m, 0, sizeof(m));
    m.Brand = LITE_BRAND_TOLMO;
    strcpy(m.Name, "B");
  }
  g_tableA[0] = {LITE_BRAND_TOLMO, "T-100", 1, 0, 0, "", qvVideoCodecMJPEG, "", qvACodecNone, 0, 0, 0, 0, 0, 0};
  g_tableA[1] = {LITE_BRAND_AXIS, "AX", 1, 0, 0, "", qvVideoCodecMJPEG, "", qvACodecNone, 0, 0, 0, 0, 0, 0};
  memset(g_tableA[2].Name, 'N', sizeof(g_tableA[2].Name));  // unterminated name: cut to 31
  g_tableA[2].Brand = LITE_BRAND_TOLMO;
  g_tableA[2].CamNum = 4;
  IPCamInfoItem rows[2] = {Row(LITE_MANUFACTORER_AXIS), Row(LITE_MANUFACTORER_SONY)};
  rows[0].getModelParamFunc = ModelsA;
  CIPCamInfoListOverride use(rows, 2);
  int n = 0;
  const LITE_MODEL_PARAM* m = IPCamGetModelParam(LITE_BRAND_TOLMO, &n);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(m[0].Name, "T-100");
  EXPECT_EQ(std::string(m[1].Name), std::string(31, 'N'));
  EXPECT_EQ(m[1].CamNum, 0);  // only names are filled
  // A brand no family knows: an empty list, not a failure.
  EXPECT_NE(IPCamGetModelParam(LITE_BRAND_SONY, &n), nullptr);
  EXPECT_EQ(n, 0);
  // With a null count every family is skipped.
  EXPECT_NE(IPCamGetModelParam(LITE_BRAND_TOLMO, nullptr), nullptr);
  // Up to 256 entries fit; a family whose rows would pass that gives null, -1.
  rows[1].getModelParamFunc = ModelsB;
  EXPECT_NE(IPCamGetModelParam(LITE_BRAND_TOLMO, &n), nullptr);
  EXPECT_EQ(n, 202);
  IPCamInfoItem more[3] = {rows[0], rows[1], rows[1]};
  CIPCamInfoListOverride useMore(more, 3);
  EXPECT_EQ(IPCamGetModelParam(LITE_BRAND_TOLMO, &n), nullptr);
  EXPECT_EQ(n, -1);
}

}  // namespace
