// STAND-IN: no driver yet; the Orvel2 family replaces this file.
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"

CIPCamBaseLite* COrvel2IPCam::Create() { return nullptr; }
int COrvel2IPCam::GetBrandCount() { return 0; }
LITE_BRAND COrvel2IPCam::GetBrand(int) { return LITE_BRAND_NONE; }
int COrvel2IPCam::GetModelCount() { return 0; }
const char* COrvel2IPCam::GetModelName(int) { return nullptr; }
LITE_BRAND COrvel2IPCam::GetModelBrand(int) { return LITE_BRAND_NONE; }
