#include "IPCamNAS/Mobotix/MobotixMDReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

constexpr int kLineLimit = 2048;
constexpr DWORD kQuietWaitMs = 1000;
constexpr DWORD kMotionHoldMs = 500;

}  // namespace

CMobotixMDReceiver::CMobotixMDReceiver() : CCamStreamReceiver(0) {}

CMobotixMDReceiver::~CMobotixMDReceiver() { Disconnect(); }

BOOL CMobotixMDReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long channel,
                                 fnMotionCallback fn, long ID) {
  if (!TakeSettings(-1, hostIP, base64Auth, port, channel, 0)) return FALSE;
  m_fn = fn;
  m_ID = ID;
  return Launch();
}

void CMobotixMDReceiver::Judge(const QvString& line) {
  BOOL state = m_bLastMotionStatus;
  const DWORD t = GetMsCount();
  if (line.find("events=VM") != std::string::npos) {
    state = TRUE;
    m_dMotionStartTime = GetMsCount();
  } else if (line.find("No_Motion") != std::string::npos) {
    if (m_bLastMotionStatus && t - m_dMotionStartTime > kMotionHoldMs) {
      state = FALSE;
      m_dMotionStartTime = GetMsCount();
    }
  } else {
    return;
  }
  if (m_fn != nullptr && state != m_bLastMotionStatus) {
    m_fn(m_ID, state);
    m_bLastMotionStatus = state;
  }
}

void CMobotixMDReceiver::ReadSession() {
  while (!StopPending()) {
    QvString line;
    if (m_reader.Buffered() == 0 && !m_socket.ReadSelect(kQuietWaitMs)) {
      line = "No_Motion";
    } else {
      m_reader.ReadUntil("\n", kLineLimit, &line);
    }
    Judge(line);
  }
}

void CMobotixMDReceiver::RunStream() {
  RunReconnecting(Request("/control/event.jpg?output=alarmupdate"), CamTiming().retryPauseMs);
}
