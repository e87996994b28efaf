// BmpFileWriter: writes a packed 24-bit buffer (rows of width x 3 bytes,
// first row first) as an uncompressed bottom-up BMP file. The bytes go out
// as they stand, so a reader takes them as blue, green, red.
#pragma once

#include <string>

#include "base/Types.h"

namespace clientkit {

class BmpFileWriter {
 public:
  // "OK", or what went wrong in the last SaveBmp.
  const std::string& Status() const { return m_status; }

  void SaveBmp(const std::string& fileName, const BYTE* buffer, int width, int height);

 private:
  std::string m_status = "OK";
};

}  // namespace clientkit
