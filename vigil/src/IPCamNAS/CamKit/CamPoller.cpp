#include "IPCamNAS/CamKit/CamPoller.h"

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

void CCamPoller::RunStream() {
  DWORD last = m_firstLast;
  DWORD interval = m_firstInterval;
  while (!StopPending()) {
    DWORD now = GetMsCount();
    DWORD since = now - last;
    if (since > interval) {
      last = now;
      interval = Poll();
      continue;
    }
    DWORD wait = interval - since + 1;
    DWORD tick = CamTiming().pollTickMs;
    if (wait > tick) wait = tick;
    if (WaitStop(wait)) return;
  }
}
