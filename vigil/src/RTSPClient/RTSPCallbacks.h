// The callback shapes through which an RTSP stream source hands a camera
// driver its frames and the RTP details the driver asked for. They run on
// the stream's own thread, synchronously; the bytes they get are valid only
// during the call.
//
// fnDataCallback is the recorder core's frame callback; the core declares the
// identical type, and the two declarations may meet in one unit.
#pragma once

#include "base/Types.h"

// A frame: bytes, count, TRUE for an audio subsession, GetMsCount() at the
// hand-over, the user pointer registered with the callback.
typedef void (*fnDataCallback)(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID userData);

// An RTP header extension, copied into the driver's own buffer: the 4-byte
// extension header in network byte order, then the extension words.
typedef void (*fnRTPExtCallback)(BYTE* extension, int length, LPVOID userData);

// The first padding byte inside the received packet and the padding count
// minus one (the padding without its final count byte).
typedef void (*fnRTPPaddingCallback)(BYTE* padding, int length, LPVOID userData);
