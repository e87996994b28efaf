// The camera monitor the daemon uses: the real one when it is built, the
// stand-in until then.
#pragma once

#if __has_include("core/IPCamMonitor.h")
#include "core/IPCamMonitor.h"
#else
#include "core/IPCamMonitorStandin.h"
#endif
