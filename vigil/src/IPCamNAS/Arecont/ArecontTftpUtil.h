// STAND-IN for the Arecont family's register access over TFTP: only the
// register read of the camera search, one block over a bare TFTP read.
#pragma once

#include "base/Types.h"

class ArecontTftpUtil {
 public:
  // One 16-bit register (big-endian) read with the file name
  // "getreg?page=%u;reg=%u;" from addr:port within 5000 ms; 0 and an
  // assertion line for any answer other than exactly two bytes.
  static unsigned RegisterGet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg);
};
