#include "IPCamNAS/Orvel2/Orvel2StreamReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

COrvel2StreamReceiver::COrvel2StreamReceiver(uint32_t maxPayload) : CCamStreamReceiver(maxPayload) {}

bool COrvel2StreamReceiver::Deliver(fnDataCallback fn, const BYTE* data, int length, BOOL audio) {
  if (fn != nullptr) fn(const_cast<BYTE*>(data), length, audio, GetMsCount(), m_context);
  return !WaitStop(CamTiming().deliveryPauseMs);
}
