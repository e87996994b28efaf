#include "IPCamNAS/Orvel2/Orvel2IOHandler.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"

COrvel2IOHandler::COrvel2IOHandler()
    : m_Port(80), m_InputNum(0), m_OutputNum(0), m_IOStatusFunc(nullptr), m_IOStatusContext(nullptr) {
  m_sAddr[0] = m_sBase64Auth[0] = '\0';
}

COrvel2IOHandler::~COrvel2IOHandler() { Stop(); }

void COrvel2IOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void COrvel2IOHandler::SetAddress(const char* address) { CamCopySetting(m_sAddr, sizeof(m_sAddr), address); }

void COrvel2IOHandler::SetBase64Auth(const char* auth) { CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth); }

BOOL COrvel2IOHandler::Create(int inputNum, int outputNum) {
  if (ThreadExists()) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  SetFirstPoll(0, CamTiming().ioPollMs);
  return Start();
}

DWORD COrvel2IOHandler::PinWord(const char* body, const char* key, int count) {
  DWORD word = 0;
  char name[32];
  for (int i = 1; i <= count && i <= 32; ++i) {
    snprintf(name, sizeof(name), "%s%d", key, i);
    // Values longer than "off" by far are neither answer.
    char value[9] = "";
    const bool found = CamKvLine(body, name, value, sizeof(value)) != FALSE;
    if (found && strcmp(value, "on") == 0) {
      word |= 1u << (i - 1);
    } else if (!found || strcmp(value, "off") != 0) {
      QV_ASSERT_FAILF("io page: %s is not on or off", name);
    }
  }
  return word;
}

DWORD COrvel2IOHandler::Poll() {
  char body[2048] = "";
  const CamHttpTarget cam{m_sAddr, static_cast<long>(m_Port), m_sBase64Auth};
  const bool ok = CamHttpRead(cam, "/config/io.cgi", body, sizeof(body), CamTiming().recvMs) != FALSE;
  DWORD interval = CamTiming().ioPollMs;
  DWORD in = 0;
  DWORD out = 0;
  if (m_InputNum > 0) {
    if (ok) {
      in = PinWord(body, "in", m_InputNum);
    } else {
      interval = CamTiming().ioBackoffMs;
    }
  }
  if (m_OutputNum > 0) {
    if (ok) {
      out = PinWord(body, "out", m_OutputNum);
    } else {
      interval = CamTiming().ioBackoffMs;
    }
  }
  fnIOStatusCallBackProc fn = m_IOStatusFunc;
  if (ok && fn != nullptr) fn(in, out, m_IOStatusContext, UPDATE_DI_DO);
  return interval;
}
