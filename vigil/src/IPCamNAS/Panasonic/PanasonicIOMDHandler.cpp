#include "IPCamNAS/Panasonic/PanasonicIOMDHandler.h"

#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"
#include "base/Globals.h"
#include "base/QvString_linux.h"
#include "core/IPCamStatus.h"

namespace {

constexpr DWORD kPollMs = 1000;
constexpr DWORD kBackoffMs = 30000;
constexpr DWORD kBeforeInputsMs = 300;
constexpr int kMaxInputs = 32;

}  // namespace

BOOL CPanasonicIOMDHandler::Create(int inputNum, int outputNum) {
  if (ThreadExists()) return TRUE;
  m_InputNum = inputNum < 0 ? 0 : inputNum > kMaxInputs ? kMaxInputs : inputNum;
  m_OutputNum = outputNum < 0 ? 0 : outputNum;
  m_dwInterval = kPollMs;
  m_timeCount = 0;
  m_bHasMotion = false;
  m_noMotionCount = 0;
  SetFirstPoll(0, 0);
  Start();
  return TRUE;
}

bool CPanasonicIOMDHandler::MotionWatched() const {
  if (m_ID < 0 || m_ID >= MAX_NUM_OF_IPCAM) return false;
  return g_statInfo.g_bMotionOnEdgeStartedForEvent[m_ID] || g_statInfo.g_bMotionOnEdgeStartedForSchd[m_ID];
}

bool CPanasonicIOMDHandler::InputsWatched() const {
  if (m_ID < 0 || m_ID >= NUM_OF_IO_SLOTS) return false;
  return g_statInfo.g_bDigitalInputStartedForEvent[m_ID] || g_statInfo.g_bDigitalInputStartedForSchd[m_ID];
}

bool CPanasonicIOMDHandler::ReadData(const char* path, int& value) {
  char reply[2048 + 1] = "";
  value = 0;
  if (!ReadPage(path, reply, sizeof(reply))) return false;
  PanasonicGetOptionsAsInt1(reply, "Data", value);
  return true;
}

DWORD CPanasonicIOMDHandler::Poll() {
  m_timeCount = (m_timeCount + 1) % 2;
  bool ok = true;
  DWORD inputs = 0;
  DWORD outputs = 0;
  fnMotionCallback motionFn = m_MotionFunc;
  if (MotionWatched()) {
    m_dwInterval = kPollMs;
    int motion = 0;
    ok = ReadData("/Get?Func=Sensor&Kind=4", motion);
    if (!ok) m_dwInterval = kBackoffMs;
    m_noMotionCount = motion == 1 ? 0 : m_noMotionCount + 1;
    if (!m_bHasMotion) {
      m_bHasMotion = motion == 1;
      m_noMotionCount = 0;
    } else if (m_noMotionCount > 1) {
      // Two quiet readings in a row end the motion.
      m_bHasMotion = false;
      m_noMotionCount = 0;
    }
    if (motionFn != nullptr) motionFn(m_ID, m_bHasMotion ? TRUE : FALSE);
  } else if (motionFn != nullptr) {
    motionFn(m_ID, FALSE);
  }
  if (WaitStop(1) || m_timeCount == 0) return m_dwInterval;

  const bool watched = InputsWatched();
  if (watched && m_OutputNum > 0 && ok) {
    m_dwInterval = kPollMs;
    int value = 0;
    ok = ReadData("/Get?Func=Doutput&Kind=1", value);
    if (ok) {
      // The camera answers 0 for an active output.
      outputs = value == 0 ? 1 : 0;
    } else {
      m_dwInterval = kBackoffMs;
    }
  }
  if (WaitStop(kBeforeInputsMs)) return m_dwInterval;
  if (watched && m_InputNum > 0 && ok) {
    m_dwInterval = kPollMs;
    for (int n = 1; n <= m_InputNum; ++n) {
      int value = 0;
      ok = ReadData(QvString().Format("/Get?Func=Sensor&Kind=%d", n).c_str(), value);
      if (ok) {
        inputs |= static_cast<DWORD>(value) << (n - 1);
      } else {
        m_dwInterval = kBackoffMs;
      }
    }
  }
  if (watched && (m_InputNum > 0 || m_OutputNum > 0) && ok) Report(inputs, outputs, UPDATE_DI_DO);
  return m_dwInterval;
}
