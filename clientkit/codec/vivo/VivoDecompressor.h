// The camera maker's decompressor library (libVivoDecompressor.so), loaded
// by name at run time; its object is used through its virtual functions in
// this order. Non-zero results mean success.
#pragma once

#include "base/Types.h"

namespace clientkit {

class IVivoDecompressor {
 public:
  virtual ~IVivoDecompressor() = default;
  virtual int Initialize() = 0;
  virtual int Reset() = 0;
  virtual int Open(int width, int height) = 0;
  virtual int Close() = 0;
  virtual int Decode(const BYTE* source, int length, int reserved, BYTE* target, int targetSize, int* width,
                     int* height, DWORD* flags) = 0;
};

typedef IVivoDecompressor* (*GetVivoDecompressorProc)();
typedef void (*ReleaseVivoDecompressorProc)(IVivoDecompressor*);

}  // namespace clientkit
