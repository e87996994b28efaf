#include "IPCamNAS/Dahua/DahuaEventHandler.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Dahua/DahuaIPCamInfo.h"
#include "base/QvString_linux.h"

namespace {
constexpr int kStatesReplySize = 64;
constexpr int kEventsReplySize = 512;
constexpr int kMotionIndexes = 5;
}  // namespace

BOOL DahuaEventHandlerGetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  return DahuaGetOptionsAsString(text, key, out, outSize);
}

CDahuaEventHandler::~CDahuaEventHandler() { Stop(); }

void CDahuaEventHandler::RegisterDahuaIOStatusCallBack(fnIOStatusCallBackProc fn, void* context, int inputNum,
                                                       int outputNum) {
  RegisterIOStatusCallBack(fn, context);
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
}

void CDahuaEventHandler::RegisterDahuaMDStatusCallBack(fnMotionCallback fn, long id, long channel) {
  m_fn = fn;
  m_ID = id;
  m_channel = channel;
}

BOOL CDahuaEventHandler::Create() {
  if (ThreadExists()) return TRUE;
  m_lastMotion = FALSE;
  m_lastIn[0] = m_lastOut[0] = '\0';
  SetFirstPoll(0, kPollMs);
  Start();
  return TRUE;
}

BOOL CDahuaEventHandler::Release() {
  const BOOL running = ThreadExists();
  Stop();
  return running;
}

bool CDahuaEventHandler::ReadResult(const char* path, char (&last)[8], DWORD* bits) {
  char reply[kStatesReplySize] = "";
  if (!ReadPage(path, reply, sizeof(reply))) return false;
  // A longer value is cut to the field.
  char whole[kStatesReplySize] = "";
  if (DahuaEventHandlerGetOptionsAsString(reply, "result", whole, sizeof(whole))) {
    const size_t n = strnlen(whole, sizeof(last) - 1);
    memcpy(last, whole, n);
    last[n] = '\0';
  }
  *bits = static_cast<DWORD>(strtoul(last, nullptr, 10));
  return true;
}

DWORD CDahuaEventHandler::Poll() {
  DWORD interval = kPollMs;
  DWORD inputs = 0, outputs = 0;
  if (m_InputNum > 0) {
    const bool ok = ReadResult("/cgi-bin/alarm.cgi?action=getInStates", m_lastIn, &inputs);
    interval = ok ? kPollMs : CamTiming().ioBackoffMs;
    if (ok && !StopPending()) Report(inputs, outputs, UPDATE_DI);
  }
  if (m_OutputNum > 0) {
    const bool ok = ReadResult("/cgi-bin/alarm.cgi?action=getOutStates", m_lastOut, &outputs);
    interval = ok ? kPollMs : CamTiming().ioBackoffMs;
    if (ok && !StopPending()) Report(inputs, outputs, UPDATE_DO);
  }
  if (m_fn != nullptr) {
    interval = kPollMs;
    char reply[kEventsReplySize] = "";
    BOOL motion = FALSE;
    if (ReadPage("/cgi-bin/eventManager.cgi?action=getEventIndexes&code=VideoMotion", reply, sizeof(reply))) {
      for (int i = 0; i < kMotionIndexes && !motion; ++i) {
        if (strstr(reply, QvString().Format("channels[%d]=%ld", i, m_channel - 1).c_str()) != nullptr) motion = TRUE;
      }
    } else {
      interval = CamTiming().ioBackoffMs;
    }
    if (motion != m_lastMotion && !StopPending()) {
      m_lastMotion = motion;
      m_fn(m_ID, motion);
    }
  }
  // The pause between two looks at the clock.
  WaitStop(CamTiming().retryPauseMs);
  return interval;
}
