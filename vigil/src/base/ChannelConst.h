// The channel and input/output slot counts and the recording state, which
// the process-wide tables (Globals.h) are sized and typed by; the rest of the
// camera vocabulary is in core/IPCamConstLite.h.
//
// Plain constants: no state.
#pragma once

#include <cstdint>

// Channels and input/output slots: slots 0-8 are the cameras of the same
// number, slots 9-24 the sixteen network I/O boxes. A camera's identifier in
// the servers and logs is CAMERA_ID_BASE + channel.
constexpr int MAX_NUM_OF_IPCAM = 9;
constexpr int NUM_OF_IOBOX = 16;
constexpr int NUM_OF_IO_SLOTS = MAX_NUM_OF_IPCAM + NUM_OF_IOBOX;
constexpr int CAMERA_ID_BASE = 10000;

// TRUE for a camera channel 0-8, whatever number of cameras is configured.
constexpr bool IsCameraChannel(long ch) { return ch >= 0 && ch < MAX_NUM_OF_IPCAM; }

// The recording state stamped into live packets.
typedef enum _RecordingStatus : int32_t {
  kRECORDING_STATUS_NONE = 0,
  kRECORDING_STATUS_RECORDING = 1,
  kRECORDING_STATUS_MOTION = 2,
  kRECORDING_STATUS_EVENT = 3
} RECORDING_STATUS;
