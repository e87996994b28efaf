// The callback shapes through which an RTSP stream source hands a camera
// driver its frames and the RTP details the driver asked for: the recorder
// core's own types (fnDataCallback, fnRTPExtCallback, fnRTPPaddingCallback).
// They run on the stream's own thread, synchronously; the bytes they get are
// valid only during the call.
#pragma once

#include "core/DataCallback.h"

// Told once per Start, on the stream thread, that the camera ended the
// played session (its connection closed or reset, its TEARDOWN, a
// keep-alive refused for an unknown session); Stop ends it unannounced.
typedef void (*fnSessionEndCallback)(LPVOID user);
