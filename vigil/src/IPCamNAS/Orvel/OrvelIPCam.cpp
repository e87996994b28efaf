// STAND-IN: no driver yet; the Orvel family replaces this file.
#include "IPCamNAS/Orvel/OrvelIPCam.h"

CIPCamBaseLite* COrvelIPCam::Create() { return nullptr; }
int COrvelIPCam::GetBrandCount() { return 0; }
LITE_BRAND COrvelIPCam::GetBrand(int) { return LITE_BRAND_NONE; }
int COrvelIPCam::GetModelCount() { return 0; }
const char* COrvelIPCam::GetModelName(int) { return nullptr; }
LITE_BRAND COrvelIPCam::GetModelBrand(int) { return LITE_BRAND_NONE; }
