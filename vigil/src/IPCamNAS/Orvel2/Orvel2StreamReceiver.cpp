#include "IPCamNAS/Orvel2/Orvel2StreamReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

COrvel2StreamReceiver::COrvel2StreamReceiver(uint32_t maxPayload) : CCamStreamReceiver(maxPayload) {}

QvString COrvel2StreamReceiver::Request(const QvString& target) const {
  return "GET " + target + " HTTP/1.0\r\n" + AuthLine() + "\r\n";
}

bool COrvel2StreamReceiver::Deliver(fnDataCallback fn, const BYTE* data, int length, BOOL audio) {
  if (fn != nullptr) fn(const_cast<BYTE*>(data), length, audio, GetMsCount(), m_context);
  return !WaitStop(CamTiming().deliveryPauseMs);
}

void COrvel2StreamReceiver::RunReconnecting(const QvString& request, DWORD failPauseMs) {
  bool tried = false;
  DWORD last = 0;
  while (!StopPending()) {
    if (tried && GetMsCount() - last <= CamTiming().reconnectSpacingMs) {
      if (WaitStop(CamTiming().retryPauseMs)) return;
      continue;
    }
    tried = true;
    last = GetMsCount();
    bool opened = false;
    try {
      opened = OpenStream(request);
      if (opened) ReadSession();
    } catch (int) {
      // The stream failed; the next connect comes after the spacing.
    }
    CloseGuarded();
    if (WaitStop(opened ? CamTiming().retryPauseMs : failPauseMs)) return;
  }
}
