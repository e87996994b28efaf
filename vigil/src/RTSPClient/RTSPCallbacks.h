// The callback shapes through which an RTSP stream source hands a camera
// driver its frames and the RTP details the driver asked for: the recorder
// core's own types (fnDataCallback, fnRTPExtCallback, fnRTPPaddingCallback).
// They run on the stream's own thread, synchronously; the bytes they get are
// valid only during the call.
#pragma once

#include "core/DataCallback.h"
