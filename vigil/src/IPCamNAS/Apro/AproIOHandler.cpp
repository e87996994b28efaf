#include "IPCamNAS/Apro/AproIOHandler.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"

namespace {
constexpr int kReplySize = 1024;
}  // namespace

CAproIOHandler::~CAproIOHandler() { Stop(); }

void CAproIOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* lpParam, BOOL isVideoServer) {
  CCamIOPoller::RegisterIOStatusCallBack(fn, lpParam);
  m_isVideoServer = isVideoServer;
}

void CAproIOHandler::RegisterMDStatusCallBack(fnMotionCallback fn, long ID) {
  m_MotionFunc = fn;
  m_ID = ID;
}

BOOL CAproIOHandler::Create(int inputNum, int outputNum) {
  if (ThreadExists()) return FALSE;
  m_inputs = m_outputs = 0;
  m_motion = FALSE;
  m_reportedInputs = m_reportedOutputs = 0;
  m_reportedMotion = FALSE;
  return StartPolling(inputNum, outputNum);
}

DWORD CAproIOHandler::Poll() {
  if (PollOnce()) return CamTiming().ioPollShortMs;
  return CamTiming().retryPauseMs;
}

bool CAproIOHandler::PollOnce() {
  char reply[kReplySize] = "";
  if (!ReadPage("/vb.htm?getalarmstatus", reply, sizeof(reply)) || strstr(reply, "OK getalarmstatus=") == nullptr) {
    QV_ASSERT_FAILF("Apro alarm query failed");
    return false;
  }
  QvString alarm;
  if (!GetOptionAsStringLine(reply, "getalarmstatus=", alarm)) {
    QV_ASSERT_FAILF("Apro alarm value missing");
    return false;
  }
  const bool input1 = alarm == "0001" || alarm == "00001";
  if (input1 && !m_isVideoServer) {
    m_inputs = 1;
  } else if (alarm == "0002" || alarm == "00002") {
    m_motion = TRUE;
  } else {
    m_inputs = 0;
    m_motion = FALSE;
  }
  reply[0] = '\0';
  if (!ReadPage("/vb.htm?paratest=giooutstate", reply, sizeof(reply))) {
    QV_ASSERT_FAILF("Apro output query failed");
    return false;
  }
  if (strstr(reply, "OK giooutstate=") != nullptr) {
    int out = 0;
    if (!GetOptionAsInt(reply, "giooutstate=", out)) {
      QV_ASSERT_FAILF("Apro output value missing");
      return false;
    }
    m_outputs = static_cast<DWORD>(out);
  }
  if (m_isVideoServer) {
    reply[0] = '\0';
    QvString word;
    if (!ReadPage("/vb.htm?getalarminstatus", reply, sizeof(reply)) ||
        strstr(reply, "OK getalarminstatus=") == nullptr || !GetOptionAsString(reply, "getalarminstatus=", word)) {
      QV_ASSERT_FAILF("Apro input query failed");
      return false;
    }
    for (int i = 0; i < m_InputNum && i < 32; ++i) {
      const char c = static_cast<size_t>(i) < word.length() ? word[i] : '0';
      const DWORD digit = c >= '0' && c <= '9' ? static_cast<DWORD>(c - '0') : 0;
      m_inputs |= digit << i;
    }
    reply[0] = '\0';
    if (!ReadPage("/vb.htm?paratest=giooutstate2", reply, sizeof(reply))) {
      QV_ASSERT_FAILF("Apro second output query failed");
      return false;
    }
    if (strstr(reply, "OK giooutstate2=") != nullptr) {
      int out = 0;
      if (!GetOptionAsInt(reply, "giooutstate2=", out)) {
        QV_ASSERT_FAILF("Apro second output value missing");
        return false;
      }
      m_outputs |= static_cast<DWORD>(out) << 1;
    }
  }
  if (StopPending()) return true;
  if (m_inputs != m_reportedInputs || m_outputs != m_reportedOutputs) {
    Report(m_inputs, m_outputs, UPDATE_DI_DO);
    m_reportedInputs = m_inputs;
    m_reportedOutputs = m_outputs;
  }
  if (m_motion != m_reportedMotion) {
    if (m_MotionFunc != nullptr) m_MotionFunc(m_ID, m_motion);
    m_reportedMotion = m_motion;
  }
  return true;
}
