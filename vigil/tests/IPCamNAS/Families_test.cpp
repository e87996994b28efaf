// What every family answers for a model it does not know: the failure values
// the registry passes on, the same for each of the four families.
// Then the answers the families give from their model tables, one table of
// cases over the families: lookups by exact name or by prefix, the factory
// enumerators and the camera's web page address.
// Last, the outputs of the families whose cameras have them, on a fake
// camera that takes the order (200), refuses it (500) or never answers it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "IPCamNAS/Axis/AxisIPCam.h"
#include "IPCamNAS/Hunt/HuntIPCam.h"
#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelIPCam.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "IPCamNAS/Vivotek/VivoProbe.h"
#include "base/QvAssert.h"
#include "daemon/IPCamInfoFamily.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

struct Family {
  const char* name;
  CHECK_MANUFACTURER_FUNC check;
  GET_IOINFO_FUNC io;
  SUPPORTED_PROTOCOLS_FUNC protocols;
  GET_DEFAULT_PROTOCOL_FUNC defProtocol;
  IS_PROTOCOL_ENABLED_FUNC protocolOn;
  GetCamNumInfo camNum;
  IS_SUPPORT_DUAL_STREAMING dual;
  GET_SUBSTREAM_PARAM_FUNC sub;
  IS_SUPPORT_MD_FUNC md;
  GET_WEB_INTERFACE_URL_FUNC web;
  // The factory's enumerators over the family's brands and model table.
  int (*brandCount)();
  LITE_BRAND (*brandAt)(int index);
  int (*modelCount)();
  const char* (*modelName)(int index);
  LITE_BRAND (*modelBrand)(int index);
  int (*modelIndex)(const char* modelName);
};

#define FAMILY(N, P) \
  Family { \
    N, P##CheckManufacturer, P##GetIOInfo, P##SupportedProtocols, P##GetDefaultProtocol, P##IsProtocolEnabled, \
        P##GetCamNumInfo, P##IsSupportDualStreaming, P##GetSubStreamParam, P##IsSupportMD, P##GetWebInterfaceUrl, \
        C##P##IPCam::GetBrandCount, C##P##IPCam::GetBrand, C##P##IPCam::GetModelCount, C##P##IPCam::GetModelName, \
        C##P##IPCam::GetModelBrand, C##P##IPCam::GetModelIndex \
  }

const Family kHunt = FAMILY("Hunt", Hunt);
const Family kOrvel = FAMILY("Orvel", Orvel);
const Family kOrvel2 = FAMILY("Orvel2", Orvel2);
const Family kVivotek = FAMILY("Vivotek", Vivo);

LITE_CONNECT_PARAM Record(const char* model, LITE_BRAND brand, long port = 80) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "cam.example");
  p.Port = port;
  p.Brand = brand;
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  return p;
}

TEST(Families, UnknownModelsGetFailureValues) {
  Family hunt = FAMILY("Hunt", Hunt);
  hunt.sub = nullptr;  // Hunt's sub-stream ranges are the same for every model
  Family orvel2 = FAMILY("Orvel2", Orvel2);
  orvel2.protocolOn = nullptr;  // Orvel2 takes any other well-formed name for a newer model
  orvel2.sub = nullptr;         // and gives the same sub-stream ranges for every model
  Family orvel = FAMILY("Orvel", Orvel);
  orvel.sub = nullptr;  // Orvel gives its sub-stream ranges for every record
  const Family families[] = {FAMILY("Vivotek", Vivo), orvel, orvel2, hunt};
  const char* model = "no-such-model-9Z";
  for (const Family& f : families) {
    LITE_CONNECT_PARAM p;
    memset(&p, 0, sizeof(p));
    strcpy(p.HostIP, "127.0.0.1");
    strcpy(p.ModelName, model);
    p.Brand = LITE_BRAND_TOLMO;
    EXPECT_EQ(f.check(LITE_BRAND_TOLMO, model), LITE_MANUFACTORER_NONE) << f.name;
    int di = 5, dout = 6;
    EXPECT_FALSE(f.io(model, di, dout)) << f.name;
    EXPECT_EQ(di, 5) << f.name;
    EXPECT_EQ(dout, 6) << f.name;
    EXPECT_EQ(f.protocols(model), IPCAM_SUPPORTED_PROTOCOL_ERROR) << f.name;
    EXPECT_EQ(f.defProtocol(model), LITE_PROTOCOL_NONE) << f.name;
    if (f.protocolOn) {
      EXPECT_FALSE(f.protocolOn(LITE_PROTOCOL_HTTP, model)) << f.name;
    }
    EXPECT_EQ(f.camNum(model), -1) << f.name;
    EXPECT_EQ(f.dual(&p), kDUAL_STREAM_SUPPORT_NONE) << f.name;
    SUB_STREAM_PARAM s;
    if (f.sub) {
      EXPECT_FALSE(f.sub(&p, &s)) << f.name;
    }
  }
  int n = 0;
  EXPECT_EQ(VivoGetModelParam(LITE_BRAND_NONE, &n), nullptr);
  EXPECT_EQ(n, -1);
}

TEST(Families, ModelTableSizes) {
  EXPECT_EQ(kOrvelModelCount, 10);
  EXPECT_EQ(kOrvel2ModelCount, 42);
  EXPECT_EQ(kHuntModelCount, 26);
  EXPECT_EQ(sizeof(sm_OrvelModelParam) / sizeof(LITE_MODEL_PARAM), 10u);
  EXPECT_EQ(sizeof(sm_Orvel2ModelParam) / sizeof(LITE_MODEL_PARAM), 42u);
  EXPECT_EQ(sizeof(sm_HuntModelParam) / sizeof(LITE_MODEL_PARAM), 26u);
}

}  // namespace

namespace {

constexpr int T = IPCAM_SUPPORTED_PROTOCOL_TCP;
constexpr int U = IPCAM_SUPPORTED_PROTOCOL_UDP;
constexpr int H = IPCAM_SUPPORTED_PROTOCOL_HTTP;
constexpr int ERR = IPCAM_SUPPORTED_PROTOCOL_ERROR;
constexpr LITE_MANUFACTURER NO = LITE_MANUFACTORER_NONE;
constexpr DUAL_STREAM_SUPPORT CAM = kDUAL_STREAM_SUPPORT_CAMERA;
constexpr DUAL_STREAM_SUPPORT NODUAL = kDUAL_STREAM_SUPPORT_NONE;

TEST(Families, RegistryAnswersByExactOrPrefixMatch) {
  struct Case {
    const Family* f;
    const char* name;
    LITE_MANUFACTURER check;  // with brand Tolmo; another brand gives none
    int cams;
    int di, dout;  // -1: GetIOInfo fails
    int protocols;
    int enabled;  // the protocols IsProtocolEnabled takes
    LITE_PROTOCOL defProtocol;
    bool md;
    DUAL_STREAM_SUPPORT dual;
  };
  const std::string name31(31, 'T');
  const char* n31 = name31.c_str();
  const LITE_MANUFACTURER HUNT = LITE_MANUFACTORER_HUNT, ORVEL = LITE_MANUFACTORER_ORVEL,
                          ORVEL2 = LITE_MANUFACTORER_ORVEL2;
  const LITE_PROTOCOL HTTP = LITE_PROTOCOL_HTTP, NOPROTO = LITE_PROTOCOL_NONE;
  const Case cases[] = {
      // Hunt takes any protocol for a known model but names HTTP only.
      {&kHunt, "TC-161", HUNT, 1, 1, 1, H, T | U | H, HTTP, true, CAM},
      // Exact for the family check and the second stream, prefix for the
      // rest: TC-166 is the first row beginning so.
      {&kHunt, "TC-16", NO, 1, 0, 0, H, T | U | H, HTTP, true, NODUAL},
      {&kHunt, "TC-17", NO, 1, 2, 2, H, T | U | H, HTTP, true, NODUAL},
      {&kHunt, "TV-207", HUNT, 4, 4, 4, H, T | U | H, HTTP, true, CAM},
      {&kHunt, "TV-208", HUNT, 4, 4, 4, H, T | U | H, HTTP, true, CAM},
      {&kHunt, "TC-166", HUNT, 1, 0, 0, H, T | U | H, HTTP, true, CAM},
      {&kHunt, "", NO, -1, -1, -1, ERR, 0, NOPROTO, false, NODUAL},
      {&kHunt, n31, NO, -1, -1, -1, ERR, 0, NOPROTO, false, NODUAL},
      {&kHunt, "XC-166", NO, -1, -1, -1, ERR, 0, NOPROTO, false, NODUAL},

      {&kOrvel, "TC-160", ORVEL, 1, 0, 0, H, H, HTTP, true, CAM},
      // TC-165, the first row beginning so, has no audio and no motion.
      {&kOrvel, "TC-16", NO, 1, 0, 0, H, H, HTTP, false, NODUAL},
      {&kOrvel, "TC-163", ORVEL, 1, 0, 0, H, H, HTTP, true, NODUAL},  // MPEG-4: one stream
      {&kOrvel, "TC-159", ORVEL, 1, 0, 0, H, H, HTTP, true, CAM},
      {&kOrvel, "TC-154", ORVEL, 1, 0, 0, H, H, HTTP, false, CAM},
      {&kOrvel, "", NO, -1, -1, -1, ERR, 0, NOPROTO, false, NODUAL},
      {&kOrvel, n31, NO, -1, -1, -1, ERR, 0, NOPROTO, false, NODUAL},

      {&kOrvel2, "TC-108", ORVEL2, 1, 1, 1, H, H, HTTP, true, CAM},
      // The five characters find TC-121 by prefix; exact lookups fail.
      {&kOrvel2, "TC-12", NO, 1, 2, 1, T | U | H, T | U | H, HTTP, true, NODUAL},
      {&kOrvel2, "TV-201-1", ORVEL2, 1, 2, 1, U | H, U | H, LITE_PROTOCOL_UDP, true, NODUAL},
      {&kOrvel2, "TV-202-1", ORVEL2, 1, 2, 1, U | H, U | H, HTTP, true, NODUAL},
      {&kOrvel2, "TC-110", ORVEL2, 1, 1, 1, T | U | H, T | U | H, HTTP, true, CAM},
      {&kOrvel2, "TC-117", ORVEL2, 1, 2, 1, H, H, HTTP, true, NODUAL},
      {&kOrvel2, "TC-135", ORVEL2, 1, 1, 1, H, H, HTTP, true, NODUAL},
      {&kOrvel2, "TC-151", ORVEL2, 1, 1, 1, T | U | H, T | U | H, HTTP, true, CAM},
      {&kOrvel2, "TC-162", ORVEL2, 1, 0, 0, U | H, U | H, HTTP, true, CAM},
      {&kOrvel2, "TC-149", ORVEL2, 1, 8, 1, T | U | H, T | U | H, HTTP, true, CAM},
      {&kOrvel2, "Super Model", ORVEL2, 1, 0, 0, T | U | H, T | U | H, HTTP, true, CAM},
      {&kOrvel2, "", NO, -1, -1, -1, ERR, 0, NOPROTO, false, NODUAL},
      {&kOrvel2, n31, NO, -1, -1, -1, ERR, 0, NOPROTO, false, NODUAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.f->name) + " " + c.name);
    EXPECT_EQ(c.check, c.f->check(LITE_BRAND_TOLMO, c.name));
    EXPECT_EQ(NO, c.f->check(LITE_BRAND_VIVOTEK, c.name));
    EXPECT_EQ(c.cams, c.f->camNum(c.name));
    int di = 9, dout = 9;
    EXPECT_EQ(c.di >= 0, c.f->io(c.name, di, dout) != FALSE);
    EXPECT_EQ(c.di >= 0 ? c.di : 9, di);
    EXPECT_EQ(c.dout >= 0 ? c.dout : 9, dout);
    EXPECT_EQ(c.protocols, c.f->protocols(c.name));
    EXPECT_EQ(c.defProtocol, c.f->defProtocol(c.name));
    EXPECT_EQ((c.enabled & T) != 0, c.f->protocolOn(LITE_PROTOCOL_TCP, c.name) != FALSE);
    EXPECT_EQ((c.enabled & U) != 0, c.f->protocolOn(LITE_PROTOCOL_UDP, c.name) != FALSE);
    EXPECT_EQ((c.enabled & H) != 0, c.f->protocolOn(LITE_PROTOCOL_HTTP, c.name) != FALSE);
    EXPECT_EQ(c.md, c.f->md(c.name) != FALSE);
    LITE_CONNECT_PARAM p = Record(c.name, LITE_BRAND_TOLMO);
    EXPECT_EQ(c.dual, c.f->dual(&p));
  }
  for (const Family* f : {&kHunt, &kOrvel, &kOrvel2, &kVivotek}) {
    EXPECT_EQ(NO, f->check(LITE_BRAND_TOLMO, nullptr)) << f->name;
    EXPECT_EQ(NODUAL, f->dual(nullptr)) << f->name;
  }
}

TEST(Families, FactoryEnumeratorsOverTheTables) {
  vigiltest::CTestRoot root;
  struct Case {
    const Family* f;
    std::initializer_list<LITE_BRAND> brands;
    int models;
    const char* first;
    const char* last;
    LITE_BRAND lastBrand;
    const char* exact;  // a model name and its index
    int index;
    const char* prefixOnly;  // begins a name but is none
    const char* brandFault;  // the assertion line of the first brand index past the list
  };
  const Case cases[] = {
      {&kHunt, {LITE_BRAND_TOLMO}, 26, "TC-166", "TC-161", LITE_BRAND_TOLMO, "TV-207", 21, "TV-20", "Hunt brand 1"},
      {&kOrvel, {LITE_BRAND_TOLMO}, 10, "TC-154", "TC-160", LITE_BRAND_TOLMO, "TC-163", 2, "TC-16", "Orvel brand 1"},
      {&kOrvel2, {LITE_BRAND_TOLMO}, 42, "TC-108", "TC-128", LITE_BRAND_TOLMO, "TC-121", 11, "TC-12", "Orvel2 brand 1"},
      {&kVivotek,
       {LITE_BRAND_VIVOTEK, LITE_BRAND_TOLMO, LITE_BRAND_LEVELONE},
       139,
       "VS2401",
       "PVC-300",
       LITE_BRAND_CISCO,
       "TC-107(TW)",
       111,
       "TC-107(",
       "brand index 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f->name);
    const int brands = static_cast<int>(c.brands.size());
    ASSERT_EQ(brands, c.f->brandCount());
    for (int i = 0; i < brands; ++i) EXPECT_EQ(c.brands.begin()[i], c.f->brandAt(i));
    EXPECT_EQ(LITE_BRAND_NONE, c.f->brandAt(brands));
    EXPECT_NE(std::string::npos, vigiltest::ReadFile(QvAssertLogPath()).find(c.brandFault));
    EXPECT_EQ(LITE_BRAND_NONE, c.f->brandAt(-1));

    ASSERT_EQ(c.models, c.f->modelCount());
    EXPECT_STREQ(c.first, c.f->modelName(0));
    EXPECT_STREQ(c.last, c.f->modelName(c.models - 1));
    EXPECT_EQ(nullptr, c.f->modelName(c.models));
    EXPECT_EQ(nullptr, c.f->modelName(-1));
    EXPECT_EQ(c.lastBrand, c.f->modelBrand(c.models - 1));
    EXPECT_EQ(LITE_BRAND_NONE, c.f->modelBrand(c.models));
    EXPECT_EQ(LITE_BRAND_NONE, c.f->modelBrand(-1));
    EXPECT_EQ(c.index, c.f->modelIndex(c.exact));
    EXPECT_EQ(0, c.f->modelIndex(c.first));
    EXPECT_EQ(-1, c.f->modelIndex(c.prefixOnly));
    EXPECT_EQ(-1, c.f->modelIndex(""));
    EXPECT_EQ(-1, c.f->modelIndex(nullptr));
  }

  // The one-brand families hand out their own table for Tolmo only.
  struct Table {
    GET_MODEL_PARAM_FUNC get;
    const LITE_MODEL_PARAM* rows;
    int count;
  };
  for (const Table& t :
       {Table{HuntGetModelParam, sm_HuntModelParam, 26}, Table{OrvelGetModelParam, sm_OrvelModelParam, 10},
        Table{Orvel2GetModelParam, sm_Orvel2ModelParam, 42}}) {
    int rows = 0;
    EXPECT_EQ(t.rows, t.get(LITE_BRAND_TOLMO, &rows));
    EXPECT_EQ(t.count, rows);
    EXPECT_EQ(nullptr, t.get(LITE_BRAND_VIVOTEK, &rows));
    EXPECT_EQ(-1, rows);
  }
}

TEST(Families, WebPageAddressForAModelOfTheRecordsBrand) {
  struct Case {
    const Family* f;
    const char* model;  // a model, or the beginning of one, of brand
    LITE_BRAND brand;
    LITE_BRAND foreign;  // a brand without that model
    const char* atDefaultPort;
  };
  const Case cases[] = {
      {&kHunt, "TC-170", LITE_BRAND_TOLMO, LITE_BRAND_VIVOTEK, "http://cam.example/"},
      // Orvel writes the address without a port with no closing slash.
      {&kOrvel, "TC-15", LITE_BRAND_TOLMO, LITE_BRAND_NONE, "http://cam.example"},
      {&kOrvel2, "TC-12", LITE_BRAND_TOLMO, LITE_BRAND_NONE, "http://cam.example/"},
      // IP7137 is a Vivotek model only; TC-126 would be a Tolmo one.
      {&kVivotek, "IP7137", LITE_BRAND_VIVOTEK, LITE_BRAND_TOLMO, "http://cam.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f->name);
    for (long port : {80L, 0L, -1L, 8080L}) {
      LITE_CONNECT_PARAM p = Record(c.model, c.brand, port);
      QvString url("old");
      EXPECT_TRUE(c.f->web(&p, url, nullptr)) << port;
      EXPECT_EQ(port == 8080 ? "http://cam.example:8080/" : c.atDefaultPort, std::string(url.c_str())) << port;
    }
    for (const LITE_CONNECT_PARAM& p : {Record(c.model, c.foreign), Record("no-such", c.brand), Record("", c.brand)}) {
      QvString url("kept");
      EXPECT_FALSE(c.f->web(const_cast<LITE_CONNECT_PARAM*>(&p), url, nullptr)) << p.ModelName;
      EXPECT_EQ("kept", std::string(url.c_str()));
    }
    QvString url("kept");
    EXPECT_FALSE(c.f->web(nullptr, url, nullptr));
  }
}

TEST(Families, DetectionOnARefusedPortSetsTheSocketFlag) {
  vigiltest::CTestRoot root;
  CCamTimingOverride timing{camkittest::ShortTimings()};
  camkittest::CFakeCamera cam;
  const int closed = cam.Port();
  cam.Stop();
  struct Case {
    const char* family;
    AUTO_DETECT_MODULE_FUNC detect;
  };
  // Orvel tries its four pages, each refused.
  for (const Case& c : {Case{"Hunt", HuntAutoDetectModule}, Case{"Orvel", OrvelAutoDetectModule},
                        Case{"Orvel2", Orvel2AutoDetectModule}}) {
    LITE_CONNECT_PARAM p = Record("keep", LITE_BRAND_TOLMO, closed);
    strcpy(p.HostIP, "127.0.0.1");
    strcpy(p.UserName, "admin");
    BOOL socketFailed = FALSE;
    EXPECT_FALSE(c.detect(&p, socketFailed)) << c.family;
    EXPECT_TRUE(socketFailed) << c.family;
    EXPECT_STREQ("keep", p.ModelName) << c.family;
  }
}

}  // namespace

namespace familyoutputs {
namespace {

using namespace camkittest;

// A family's driver aimed at the fake without a connect: the first model
// with an output, connected.
template <class D>
class COutputRig : public D {
 public:
  explicit COutputRig(int port, std::function<void(COutputRig&)> extra = nullptr) {
    strcpy(this->m_HostIP, "127.0.0.1");
    this->m_Port = port;
    this->m_Base64Auth[0] = '\0';
    for (int i = 0; i < D::GetModelCount(); ++i) {
      this->m_ModelIndex = i;
      if (extra) extra(*this);
      if (this->GetDONum() >= 1) break;
    }
    this->SetChStatus(qvCamConnected);
  }
  void SetOutputCount(int n) { this->m_iDONum = n; }
};

struct OutputFamily {
  const char* name;
  const char* path;  // where the order for output 1 goes
  std::function<std::unique_ptr<CIPCamBaseLite>(int port)> make;
};

const OutputFamily kFamilies[] = {
    {"Vivotek", "/cgi-bin/setdo.cgi",
     [](int port) -> std::unique_ptr<CIPCamBaseLite> {
       auto cam = std::make_unique<vivotest::CVivoProbe>();
       cam->Aim("IP6124", port, qvCamConnected);
       cam->Param().m_dwDONum = 1;
       return cam;
     }},
    {"Hunt", "/SetGPIO.cgi", [](int port) { return std::make_unique<COutputRig<CHuntIPCam>>(port); }},
    {"Orvel2", "/config/io.cgi",
     [](int port) {
       return std::make_unique<COutputRig<COrvel2IPCam>>(port,
                                                         [](COutputRig<COrvel2IPCam>& d) { d.SetOutputCount(1); });
     }},
    {"Axis", "/axis-cgi/io/output.cgi", [](int port) { return std::make_unique<COutputRig<CAxisIPCam>>(port); }},
};

// How the camera meets the first order.
enum class Answer { kTaken, kRefused, kSilent };

TEST(FamilyOutputs, AnOutputIsSwitchedOnlyWhenTheCameraTookIt) {
  vigiltest::CTestRoot root;
  CCamTimingOverride timing{ShortTimings()};
  const struct {
    const char* what;
    Answer answer;
  } answers[] = {{"taken", Answer::kTaken}, {"refused", Answer::kRefused}, {"silent", Answer::kSilent}};
  for (const OutputFamily& f : kFamilies) {
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(f.name) + ", " + a.what);
      CFakeCamera cam;
      cam.Answer(f.path, HttpAnswer(200, "OK", "OK\r\n"));
      FakeFault fault;
      fault.times = 1;
      if (a.answer == Answer::kRefused) fault.statusLine = "HTTP/1.0 500 Internal Server Error";
      if (a.answer == Answer::kSilent) fault.refuse = true;
      if (a.answer != Answer::kTaken) cam.SetFault(f.path, fault);
      std::unique_ptr<CIPCamBaseLite> driver = f.make(cam.Port());
      ASSERT_GE(driver->GetDONum(), 1);

      const bool taken = a.answer == Answer::kTaken;
      EXPECT_EQ(driver->SetDOLevel(0, true), taken);
      EXPECT_EQ(cam.CountOf(f.path), 1u);
      EXPECT_EQ((driver->GetDOStatus() & 1u) != 0, taken) << "the record follows the camera";
      // Asked again: a lost order goes out again and now holds; a taken one
      // is not repeated.
      EXPECT_TRUE(driver->SetDOLevel(0, true));
      EXPECT_EQ(cam.CountOf(f.path), taken ? 1u : 2u);
      EXPECT_EQ(driver->GetDOStatus() & 1u, 1u);
    }
  }
}

}  // namespace
}  // namespace familyoutputs
