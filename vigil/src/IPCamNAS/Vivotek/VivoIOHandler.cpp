#include "IPCamNAS/Vivotek/VivoIOHandler.h"

#include <strings.h>

#include <cstdio>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "IPCamNAS/Vivotek/VivoModelTable.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

const int kAnswerLimit = 2048;

}  // namespace

CVivoIOHandler::CVivoIOHandler()
    : m_Port(80),
      m_series(0),
      m_camIdx(1),
      m_InputNum(0),
      m_OutputNum(0),
      m_IOStatusFunc(nullptr),
      m_IOStatusContext(nullptr),
      m_socket(false),
      m_interval(0) {
  m_sAddr[0] = m_sBase64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CVivoIOHandler::~CVivoIOHandler() { Stop(); }

void CVivoIOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
  m_IOStatusContext.store(context);
  m_IOStatusFunc.store(fn);
}

BOOL CVivoIOHandler::SetAddress(const char* address) { return CamCopySetting(m_sAddr, sizeof(m_sAddr), address); }

BOOL CVivoIOHandler::SetBase64Auth(const char* auth) {
  return CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth);
}

BOOL CVivoIOHandler::Create(int series, int camIdx, int inputNum, int outputNum) {
  if (inputNum <= 0 && outputNum <= 0) return FALSE;
  if (series < Series_7000 || series > Series_8000_VS) {
    QV_ASSERT_FAILF("I/O poller for series %d", series);
    return FALSE;
  }
  if (ThreadExists()) return FALSE;
  m_series = series;
  m_camIdx = camIdx;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  const char* folder = series >= Series_7000_V2 ? "/cgi-bin/dido" : "/cgi-bin";
  const char* form = "GET %s/%s.cgi HTTP/1.1\r\nHost: %s\r\nConnection: Keep-Alive\r\nAuthorization: Basic %s\r\n\r\n";
  m_inputRequest.Format(form, folder, "getdi", m_sAddr, m_sBase64Auth);
  m_outputRequest.Format(form, folder, "getdo", m_sAddr, m_sBase64Auth);
  m_inputAnswer.clear();
  m_outputAnswer.clear();
  m_interval = CamTiming().ioPollMs;
  SetFirstPoll(0, m_interval);
  return Start();
}

BOOL CVivoIOHandler::Release() { return Stop(); }

DWORD CVivoIOHandler::Ask(const QvString& request, QvString* answer, DWORD interval) {
  if (!OpenGuarded(m_sAddr, m_Port, CamTiming().connectMs)) return interval;
  m_socket.SetRecvTimeout(CamTiming().recvMs);
  answer->clear();
  CCamExchangeDeadline deadline(m_socket, CamTiming().recvMs);
  try {
    m_socket.SendStr(request);
    m_socket.ReadUntilClose(*answer, kAnswerLimit);
    // Half an answer when the exchange ran out: judged as no answer.
    if (m_socket.ReadDeadlinePassed()) answer->clear();
    interval = CamTiming().ioPollMs;
  } catch (int) {
    // A send that failed or an answer that would not end.
    interval = CamTiming().ioBackoffMs;
  }
  CloseGuarded();
  return interval;
}

BOOL CVivoIOHandler::ReadBits(const QvString& answer, const char* prefix, int count, DWORD* bits) const {
  const bool numbered0 = m_series >= Series_7000_V2;
  char name[32];
  for (int i = 0; i < count; ++i) {
    if (numbered0) {
      snprintf(name, sizeof(name), "%s%d=", prefix, i);
      int value = 0;
      if (!vivoGetOptionAsInt(answer.c_str(), name, value)) return FALSE;
      if (value != 0 && value != 1) QV_ASSERT_FAILF("%s%d=%d", prefix, i, value);
      if (value == 1) *bits |= 1u << i;
    } else {
      snprintf(name, sizeof(name), "%s%d=", prefix, i + 1);
      char value[32];
      if (!vivoGetOptionAsString(answer.c_str(), name, value, sizeof(value), TRUE)) return FALSE;
      if (strcasecmp(value, "L") != 0 && strcasecmp(value, "H") != 0) QV_ASSERT_FAILF("%s=%s", name, value);
      if (strcasecmp(value, "H") == 0) *bits |= 1u << i;
    }
  }
  return TRUE;
}

DWORD CVivoIOHandler::Poll() {
  DWORD inputs = 0, outputs = 0;
  BOOL inputsValid = FALSE, outputsValid = FALSE;
  if (m_InputNum > 0) {
    m_interval = Ask(m_inputRequest, &m_inputAnswer, m_interval);
    inputsValid = ReadBits(m_inputAnswer, "di", m_InputNum, &inputs);
  }
  if (m_OutputNum > 0) {
    m_interval = Ask(m_outputRequest, &m_outputAnswer, m_interval);
    outputsValid = ReadBits(m_outputAnswer, "do", m_OutputNum, &outputs);
  }
  fnIOStatusCallBackProc fn = m_IOStatusFunc.load();
  if ((inputsValid || outputsValid) && fn != nullptr) fn(inputs, outputs, m_IOStatusContext.load(), UPDATE_DI_DO);
  return m_interval;
}
