#include "IPCamNAS/CamKit/CamSupportThread.h"

BOOL CPanasonicSupportThread::Create() {
  SetFirstPoll(0, kPeriodMs);
  Start();
  return TRUE;
}

DWORD CPanasonicSupportThread::Poll() {
  if (m_Func != nullptr) m_Func(m_Context);
  return kPeriodMs;
}
