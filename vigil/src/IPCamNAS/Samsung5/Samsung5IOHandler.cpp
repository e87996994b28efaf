#include "IPCamNAS/Samsung5/Samsung5IOHandler.h"

#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Samsung5/Samsung5Digest.h"

BOOL CSamsung5IOHandler::Create(int inputNum, int outputNum, int diType) {
  if (inputNum <= 0 || ThreadExists()) return FALSE;
  if (!TakeCamera(m_address.c_str(), static_cast<long>(m_port), m_user.c_str(), m_password.c_str())) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  m_DIType = diType;
  return StartMonitor() ? TRUE : FALSE;
}

bool CSamsung5IOHandler::ParseInputs(const char* part, int inputNum, int diType, DWORD* bits) {
  const std::string text(part, strnlen(part, 1023));
  DWORD found = 0;
  for (int i = 0; i < inputNum && i < 32; ++i) {
    const int number = diType == 0 ? i + 1 : i;
    char high[32], low[32];
    snprintf(high, sizeof(high), "IO%02d:H", number);
    snprintf(low, sizeof(low), "IO%02d:L", number);
    if (text.find(high) != std::string::npos) {
      found |= 1u << i;
    } else if (text.find(low) == std::string::npos) {
      return false;
    }
  }
  *bits = found;
  return true;
}

void CSamsung5IOHandler::RunStream() {
  QvString request;
  for (;;) {  // connect and challenge
    if (StopPending()) return;
    if (!Reconnect(m_socketA, CamTiming().connectMs)) {
      if (WaitStop(kRetryMs)) return;
      continue;
    }
    try {
      QvString head;
      Samsung5Challenge(m_socketA, kPage, &head);
      CloseSocket(m_socketA);
      request = Samsung5AuthorizedRequest(m_HostIP, m_sUsername, m_sPassword, kPage, head, SAMSUNG5_DIGEST_IO);
      break;
    } catch (int) {
      if (WaitStop(kRetryMs)) return;
    }
  }
  ResetSpacing();
  for (;;) {
    if (StopPending()) return;
    if (!ReconnectAllowed() || !Reconnect(m_socketA, CamTiming().connectMs)) {
      if (WaitStop(kRetryMs)) return;
      continue;
    }
    try {
      m_socketA.Send(request, static_cast<int>(request.size()));
      QvString head;
      m_socketA.ReadUntil(head, "\r\n\r\n", 2048);
      for (;;) {
        if (StopPending()) return;
        if (!m_socketA.ReadSelect(kDataWaitMs)) continue;
        QvString part;
        m_socketA.ReadUntil(part, "--SamsungTechwin", 2048);
        if (m_DIType != 0 && m_DIType != 1) {
          while (!WaitStop(200)) {
          }
          return;
        }
        DWORD bits = 0;
        if (ParseInputs(part.c_str(), m_InputNum, m_DIType, &bits) && m_IOStatusFunc != nullptr)
          m_IOStatusFunc(bits, m_dwDOStatus.load(), m_IOStatusContext, UPDATE_DI_DO);
      }
    } catch (int) {
      if (WaitStop(kRetryMs)) return;
    }
  }
}
