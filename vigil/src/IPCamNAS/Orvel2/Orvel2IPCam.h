// STAND-IN until the Orvel2 driver is built: the factory entry points of the
// Orvel2 driver that the camera monitor's factory table lists. Create gives
// no driver yet, so a Orvel2 channel stays without one.
//
// Thread-safe: no state.
#pragma once

#include "core/IPCamConstLite.h"

class CIPCamBaseLite;

class COrvel2IPCam {
 public:
  // A new driver owned by the caller, or null (always null here).
  static CIPCamBaseLite* Create();
  static int GetBrandCount();
  static LITE_BRAND GetBrand(int index);
  static int GetModelCount();
  static const char* GetModelName(int index);
  static LITE_BRAND GetModelBrand(int index);
  // The row named exactly modelName; -1 when none.
  static int GetModelIndex(const char* modelName);
};
