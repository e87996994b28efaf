/*
 * Keeps the camera settings and callback of a family's poller and feeds them to the inherited
 * guarded reads and interval polling. Settings belong before StartPolling, because the worker
 * reads the two text buffers without a lock. The constructor registers m_socket as the guarded
 * socket.
 */
#include "IPCamNAS/CamKit/CamIOPoller.h"

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"

CCamIOPoller::CCamIOPoller() : m_Port(80) {
  m_sAddr[0] = m_sBase64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CCamIOPoller::~CCamIOPoller() { Stop(); }

BOOL CCamIOPoller::ReadPage(const char* path, char* body, int bodySize) {
  return ReadGuardedPage(m_sAddr, static_cast<long>(m_Port), m_sBase64Auth, path, body, bodySize);
}

void CCamIOPoller::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void CCamIOPoller::SetAddress(const char* host) { CamCopySetting(m_sAddr, sizeof(m_sAddr), host); }

void CCamIOPoller::SetBase64Auth(const char* auth) { CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth); }

BOOL CCamIOPoller::StartPolling(int inputNum, int outputNum, DWORD firstIntervalMs) {
  if (inputNum <= 0 || ThreadExists()) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  SetFirstPoll(0, firstIntervalMs);
  return Start();
}

void CCamIOPoller::Report(DWORD inputs, DWORD outputs, UPDATE_IO_STATUS which) {
  // Loaded once, so the null test and the call use the same pointer.
  fnIOStatusCallBackProc fn = m_IOStatusFunc;
  if (fn != nullptr) fn(inputs, outputs, m_IOStatusContext, which);
}
