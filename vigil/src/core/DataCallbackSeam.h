// The frame callbacks' set-up and release at daemon start and shut-down: the
// real ones when the frame callbacks are built, a STAND-IN until then that
// only clears the frame statistics.
#pragma once

#if __has_include("core/DataCallback.h")
#include "core/DataCallback.h"
#else
#include "base/Globals.h"
#include "core/IPCamStatus.h"

inline void DataCallbackInitial() {
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) g_statInfo.ClearCallbackStatistics(ch);
}
inline void DataCallbackClose() {}
#endif
