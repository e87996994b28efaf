// The daemon's reading of "camera.ini" and "lenssetting.ini" into the
// per-channel tables and the camera monitor, at start-up and on the
// reconnect commands.
//
// Main thread only (the tables themselves are thread-safe).
#pragma once

#include "base/Types.h"
#include "core/IPCamConstLite.h"

// Reads channel ch's record from "camera.ini". FALSE when the file cannot be
// located or opened (rec untouched).
BOOL ReadCameraRecord(int ch, LITE_CONNECT_PARAM& rec);

// Name, identifier (10000 + ch) and "<brand> <model>" of channel ch.
void SetChannelTables(int ch, const LITE_CONNECT_PARAM& rec);

// Re-reads every lens position into g_IMVCameraPosition; an assertion line
// (positions unchanged) when "lenssetting.ini" cannot be read.
BOOL ReloadLensPositions();

// Start-up: every channel's record from "camera.ini" (defaults when the file
// is missing), the tables filled, and a driver asked for each channel with a
// host. Returns the number of cameras the monitor accepted.
int CreateCamerasFromIni();
