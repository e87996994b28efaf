// What every family answers for a model it does not know: the failure values
// the registry passes on. Holds for the stand-ins and for the real families.
#include <gtest/gtest.h>

#include <cstring>

#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"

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
};

#define FAMILY(N, P)                                                                                              \
  Family {                                                                                                        \
    N, P##CheckManufacturer, P##GetIOInfo, P##SupportedProtocols, P##GetDefaultProtocol, P##IsProtocolEnabled,    \
        P##GetCamNumInfo, P##IsSupportDualStreaming, P##GetSubStreamParam                                         \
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
