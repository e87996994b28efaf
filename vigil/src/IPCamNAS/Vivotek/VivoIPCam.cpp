// STAND-IN: no driver yet; the Vivotek family replaces this file.
#include "IPCamNAS/Vivotek/VivoIPCam.h"

CIPCamBaseLite* CVivoIPCam::Create() { return nullptr; }
int CVivoIPCam::GetBrandCount() { return 0; }
LITE_BRAND CVivoIPCam::GetBrand(int) { return LITE_BRAND_NONE; }
int CVivoIPCam::GetModelCount() { return 0; }
const char* CVivoIPCam::GetModelName(int) { return nullptr; }
LITE_BRAND CVivoIPCam::GetModelBrand(int) { return LITE_BRAND_NONE; }
