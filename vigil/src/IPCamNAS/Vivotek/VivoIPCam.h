// STAND-IN until the Vivotek family is built: the factory entry points of the
// Vivotek driver that the camera monitor's factory table lists. Create gives
// no driver, so a Vivotek channel stays without one.
//
// Thread-safe: no state.
#pragma once

#include "core/IPCamConstLite.h"

class CIPCamBaseLite;

class CVivoIPCam {
 public:
  // A new driver owned by the caller, or null (always null here).
  static CIPCamBaseLite* Create();
  static int GetBrandCount();
  static LITE_BRAND GetBrand(int index);
  static int GetModelCount();
  static const char* GetModelName(int index);
  static LITE_BRAND GetModelBrand(int index);
};
