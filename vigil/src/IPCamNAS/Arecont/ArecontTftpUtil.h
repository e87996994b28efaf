// Register access of Arecont cameras: their TFTP server takes reads whose
// file name is a command ("getreg?...", "setreg?...").
//
// The static operations keep no state: each call runs its own TFTP client
// and socket, so any thread may call them.
#pragma once

#include "base/Types.h"

class ArecontTftpUtil {
 public:
  // The TFTP request port of the cameras.
  static constexpr DWORD kTftpPort = 69;
  static constexpr DWORD kTftpTimeoutMs = 5000;

  // One 16-bit register (big-endian) read within kTftpTimeoutMs per
  // receive. An answer other than exactly two bytes logs an assertion line;
  // the value is then 0.
  static unsigned RegisterGet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg);
  // One register write; the camera's answer is not examined.
  static void RegisterSet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg, DWORD val);
};
