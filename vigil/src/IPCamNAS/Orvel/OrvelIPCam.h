// STAND-IN until the Orvel driver is built: the factory entry points of the
// Orvel driver that the camera monitor's factory table lists. Create gives
// no driver yet, so an Orvel channel stays without one; the enumerators
// give the model table.
//
// Thread-safe: no state.
#pragma once

#include "core/IPCamConstLite.h"

class CIPCamBaseLite;

class COrvelIPCam {
 public:
  // A new driver owned by the caller, or null (always null here).
  static CIPCamBaseLite* Create();
  static int GetBrandCount();
  static LITE_BRAND GetBrand(int index);
  static int GetModelCount();
  static const char* GetModelName(int index);
  static LITE_BRAND GetModelBrand(int index);
};
