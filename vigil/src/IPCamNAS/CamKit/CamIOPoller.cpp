#include "IPCamNAS/CamKit/CamIOPoller.h"

#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpText.h"

CCamIOPoller::CCamIOPoller() : m_Port(80) {
  m_sAddr[0] = m_sBase64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CCamIOPoller::~CCamIOPoller() { Stop(); }

BOOL CCamIOPoller::ReadPage(const char* path, char* body, int bodySize) {
  if (path == nullptr || body == nullptr || bodySize <= 0 || !HttpTextIsClean(path, strlen(path)) ||
      strchr(path, ' ') != nullptr) {
    return FALSE;
  }
  QvString request("GET ");
  request += path;
  request += " HTTP/1.0\r\n";
  if (m_sBase64Auth[0] != '\0') request += QvString("Authorization: Basic ") + m_sBase64Auth + "\r\n";
  request += "\r\n";
  // The caller's text must survive a failure.
  std::vector<char> scratch(static_cast<size_t>(bodySize), '\0');
  CamExchangeSpec spec;
  spec.recvMs = CamTiming().recvMs;
  spec.body = scratch.data();
  spec.bodySize = bodySize;
  if (!OpenGuarded(m_sAddr, m_Port, CamTiming().connectMs)) return FALSE;
  const CamExchangeResult result = CamHttpExchangeOpen(m_socket, spec, request);
  CloseGuarded();
  if (result.error != CAM_EX_OK || result.status != 200 || result.bodyLength < 0) return FALSE;
  memcpy(body, scratch.data(), static_cast<size_t>(result.bodyLength) + 1);
  return TRUE;
}

void CCamIOPoller::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void CCamIOPoller::SetAddress(const char* host) { CamCopySetting(m_sAddr, sizeof(m_sAddr), host); }

void CCamIOPoller::SetBase64Auth(const char* auth) { CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth); }

BOOL CCamIOPoller::StartPolling(int inputNum, int outputNum) {
  if (inputNum <= 0 || ThreadExists()) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  SetFirstPoll(0, CamTiming().ioPollMs);
  return Start();
}

void CCamIOPoller::Report(DWORD inputs, DWORD outputs, UPDATE_IO_STATUS which) {
  fnIOStatusCallBackProc fn = m_IOStatusFunc;
  if (fn != nullptr) fn(inputs, outputs, m_IOStatusContext, which);
}
