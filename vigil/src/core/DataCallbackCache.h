// The per-camera codec configuration cache of the frame callbacks, shared by
// DataCallback.cpp and DataCallbackParse.cpp. Internal to those two files.
//
// Entries are written and read under the camera's data lock (one driver per
// channel). They live for the whole process and are not cleared when a
// camera disconnects, so a new camera on the channel uses the old
// configuration until its own arrives.
#pragma once

#include "base/Types.h"
#include "core/IPCamConstLite.h"
#include "formats/ZyloHeader.h"

// Appends the camera's cached SPS then PPS (h264) or MPEG-4 configuration to
// dst, which has room for 2 * ZYLO_CODEC_CONFIG_MAX bytes. Returns the bytes
// appended (0 for an empty cache or a camera outside 0-8).
int AppendCachedCodecConfig(long cameraID, bool h264, BYTE* dst);
