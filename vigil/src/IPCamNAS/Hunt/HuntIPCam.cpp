// STAND-IN: no driver yet; the Hunt family replaces this file.
#include "IPCamNAS/Hunt/HuntIPCam.h"

CIPCamBaseLite* CHuntIPCam::Create() { return nullptr; }
int CHuntIPCam::GetBrandCount() { return 0; }
LITE_BRAND CHuntIPCam::GetBrand(int) { return LITE_BRAND_NONE; }
int CHuntIPCam::GetModelCount() { return 0; }
const char* CHuntIPCam::GetModelName(int) { return nullptr; }
LITE_BRAND CHuntIPCam::GetModelBrand(int) { return LITE_BRAND_NONE; }
