#include "IPCamNAS/CamKit/CamPacer.h"

void CCamRatePacer::Start(DWORD now) {
  m_last = now;
  m_interval = 1000;
}

void CCamRatePacer::Delivered(DWORD now, int length) {
  float rate = length > 0 ? static_cast<float>(m_reference / length) : 10.0f;
  if (rate <= 0.1f) rate = 0.1f;
  if (rate > 10.0f) rate = 10.0f;
  m_interval = static_cast<DWORD>(1000.0f / rate);
  m_last = now;
}
