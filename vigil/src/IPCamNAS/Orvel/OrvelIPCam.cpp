// STAND-IN: no driver yet (Create gives none); the Orvel driver replaces this file.
#include "IPCamNAS/Orvel/OrvelIPCam.h"

#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "base/QvAssert.h"

CIPCamBaseLite* COrvelIPCam::Create() { return nullptr; }
int COrvelIPCam::GetBrandCount() { return 1; }

LITE_BRAND COrvelIPCam::GetBrand(int index) {
  if (index == 0) return LITE_BRAND_TOLMO;
  QV_ASSERT_FAILF("Orvel brand %d", index);
  return LITE_BRAND_NONE;
}

int COrvelIPCam::GetModelCount() { return kOrvelModelCount; }

const char* COrvelIPCam::GetModelName(int index) {
  return index >= 0 && index < kOrvelModelCount ? sm_OrvelModelParam[index].Name : nullptr;
}

LITE_BRAND COrvelIPCam::GetModelBrand(int index) {
  return index >= 0 && index < kOrvelModelCount ? sm_OrvelModelParam[index].Brand : LITE_BRAND_NONE;
}
