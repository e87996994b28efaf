// The MxPEG codec library (libMxPEGCodec.so), loaded by name at run time:
// motion JPEG with delta pictures; key pictures are plain JPEG. Its codec
// object is used through its virtual functions in this order.
#pragma once

#include "base/Types.h"

namespace clientkit {

class IMxPEGCodec {
 public:
  virtual ~IMxPEGCodec() = default;
  virtual int Initialize() = 0;
  virtual int Reset() = 0;
  virtual int Open(int width, int height) = 0;
  // 0 on success.
  virtual int Close() = 0;
  // 0 on success. capacity: the bytes at target; a picture that does not
  // fit is refused. Throws on data it cannot make sense of.
  virtual int Decode(const BYTE* source, int length, int capacity, BYTE* target, int* width, int* height,
                     int flags) = 0;
};

typedef IMxPEGCodec* (*GetMxPEGCodecProc)();
typedef void (*ReleaseMxPEGCodecProc)(IMxPEGCodec*);

}  // namespace clientkit
