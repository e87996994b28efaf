#include "IPCamNAS/Arecont/ArecontTftpUtil.h"

#include <cstdio>

#include "TftpHelper/TftpHelper.h"
#include "base/QvAssert.h"

unsigned ArecontTftpUtil::RegisterGet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg) {
  CTFTPHelper tftp(addr, port);
  tftp.SetArecontWorkAround(TRUE);
  char command[80];
  snprintf(command, sizeof(command), "getreg?page=%u;reg=%u;", static_cast<unsigned>(page), static_cast<unsigned>(reg));
  tftp.TFTPOperationRead(command, kTftpTimeoutMs);
  WORD value = 0;
  if (tftp.GetTotalReadSize() != 2 || !tftp.GetWord(0, value)) {
    QV_ASSERT_FAILF("register %u/%u: %d bytes", static_cast<unsigned>(page), static_cast<unsigned>(reg),
                    tftp.GetTotalReadSize());
    return 0;
  }
  return value;
}

void ArecontTftpUtil::RegisterSet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg, DWORD val) {
  CTFTPHelper tftp(addr, port);
  tftp.SetArecontWorkAround(TRUE);
  char command[96];
  snprintf(command, sizeof(command), "setreg?page=%u;reg=%u;val=%u;", static_cast<unsigned>(page),
           static_cast<unsigned>(reg), static_cast<unsigned>(val));
  tftp.TFTPOperationRead(command, kTftpTimeoutMs);
}
