// STAND-IN until the camera's framed TCP stream protocol is built: the
// MPEG-4 receiver of the two MPEG-4 models. Connect gives FALSE, so an
// MPEG-4 model does not connect yet.
//
// Threads: the owner's.
#pragma once

#include "core/DataCallback.h"

class COrvelMpeg4Receiver {
 public:
  // Always FALSE here.
  BOOL Connect(int modelIndex, const char* host, const char* login, long streamPort, long channel, long bufferSize,
               fnDataCallback fn, fnMotionCallback motionFn, long id, LPVOID context, long controlPort);
  BOOL Disconnect() { return TRUE; }
};
