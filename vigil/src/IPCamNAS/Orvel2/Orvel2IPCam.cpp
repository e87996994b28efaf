// STAND-IN: no driver yet (Create gives none); the Orvel2 driver replaces this file.
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"

#include "IPCamNAS/Orvel2/Orvel2ModelTable.h"
#include "base/utils_text.h"
#include "base/QvAssert.h"

CIPCamBaseLite* COrvel2IPCam::Create() { return nullptr; }
int COrvel2IPCam::GetBrandCount() { return 1; }

LITE_BRAND COrvel2IPCam::GetBrand(int index) {
  if (index == 0) return LITE_BRAND_TOLMO;
  QV_ASSERT_FAILF("Orvel2 brand %d", index);
  return LITE_BRAND_NONE;
}

int COrvel2IPCam::GetModelCount() { return kOrvel2ModelCount; }

const char* COrvel2IPCam::GetModelName(int index) {
  return index >= 0 && index < kOrvel2ModelCount ? sm_Orvel2ModelParam[index].Name : nullptr;
}

LITE_BRAND COrvel2IPCam::GetModelBrand(int index) {
  return index >= 0 && index < kOrvel2ModelCount ? sm_Orvel2ModelParam[index].Brand : LITE_BRAND_NONE;
}

int COrvel2IPCam::GetModelIndex(const char* modelName) {
  int length = -1;
  if (modelName == nullptr || !IsSafeString(modelName, 32, &length)) return -1;
  return __Orvel2GetModelInex(modelName);
}
