/*
 * Connect stores the address and clears the held motion before it starts the worker, and each Poll
 * then returns the wait until the next one. The held motion links one poll to the next, while the
 * callback and its ID are atomics because the owner's thread sets them.
 */
#include "IPCamNAS/Truen/TruenMDReceiver.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/Truen/TruenIPCamInfo.h"
#include "base/utils_text.h"

namespace {
constexpr int kMotionReplySize = 512;
constexpr int kMotionValueSize = 16;
}  // namespace

CTruenMDReceiver::CTruenMDReceiver() {
  m_HostIP[0] = m_Base64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CTruenMDReceiver::~CTruenMDReceiver() { Stop(); }

void CTruenMDReceiver::RegisterMotionDetectCallBack(fnMotionCallback fn, long ID) {
  m_fnMotion = fn;
  m_ID = ID;
}

BOOL CTruenMDReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long channel, long stream,
                               int iInputNum, int iOutputNum) {
  // A running worker reads these strings and fields in Poll, so they change only while no thread
  // exists.
  if (ThreadExists()) return FALSE;
  if (!IsSafeString(hostIP, 128, nullptr) || !IsSafeString(base64Auth, 128, nullptr)) return FALSE;
  strcpy(m_HostIP, hostIP);
  strcpy(m_Base64Auth, base64Auth);
  m_Port = port;
  m_Channel = channel;
  m_Stream = stream;
  m_iInputNum = iInputNum;
  m_iOutputNum = iOutputNum;
  m_bLastMotion = FALSE;
  SetFirstPoll(0, 0);
  return Start();
}

DWORD CTruenMDReceiver::Poll() {
  BOOL reported = FALSE;
  DWORD interval = kBackoffMs;
  char reply[kMotionReplySize] = "";
  if (ReadGuardedPage(m_HostIP, m_Port, m_Base64Auth, "/httpapi/GetState?action=getinput&GIS_MOTION1=", reply,
                      sizeof(reply))) {
    interval = kPollMs;
    char value[kMotionValueSize] = "";
    if (TruenGetOptionsAsString2(reply, "GIS_MOTION1=", value, sizeof(value))) {
      const BOOL motion = atoi(value) == 1 ? TRUE : FALSE;
      // Answers of 1, 0, 0 report TRUE, TRUE, FALSE: the middle one is the held motion.
      reported = motion || m_bLastMotion ? TRUE : FALSE;
      m_bLastMotion = motion;
    }
  }
  // One load serves both the null test and the call.
  fnMotionCallback fn = m_fnMotion;
  if (fn != nullptr && !StopPending()) fn(m_ID, reported);
  return interval;
}
