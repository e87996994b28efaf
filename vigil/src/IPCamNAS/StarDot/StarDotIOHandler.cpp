#include "IPCamNAS/StarDot/StarDotIOHandler.h"

#include <cstdio>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/StarDot/StarDotIPCamInfo.h"

CStarDotIOHandler::~CStarDotIOHandler() { Stop(); }

DWORD CStarDotIOHandler::Poll() {
  char reply[2048] = "";
  if (!ReadPage("/io.cgi", reply, sizeof(reply))) return CamTiming().ioBackoffMs;
  DWORD inputs = 0, outputs = 0;
  for (int n = 1; n <= m_InputNum; ++n) {
    char key[32];
    snprintf(key, sizeof(key), "trigger%d=", n);
    int value = 0;
    if (!StarDotGetOptionsAsInt1(reply, key, value)) value = 0;
    if (value <= 0 && n <= 32) inputs |= 1u << (n - 1);
  }
  if (m_OutputNum > 0) {
    int value = 0;
    if (!StarDotGetOptionsAsInt1(reply, "io=", value)) value = 0;
    outputs = value <= 0 ? 1 : 0;
  }
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
