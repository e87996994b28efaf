/*
 * Runs a channel's connect and disconnect as fixed sequences around steps a family overrides. The
 * channel status and m_streamsLeft carry the state between threads: a session that ends on a
 * receiver's thread only marks the channel, and the next connect or disconnect does the stopping.
 * Receivers are stopped before a failed connect or a disconnect sets the status.
 */
#include "IPCamNAS/CamKit/CamDriver.h"

#include "base/wxutil_linux.h"

bool CCamDriver::IsActive() const {
  const IPCamStatus status = GetChStatus();
  return status == qvCamConnecting || status == qvCamConnected;
}

DWORD CCamDriver::PTZCaps() const { return m_dwPTZCaps.load(); }

DWORD CCamDriver::GetPTZCapabilty() { return IsActive() ? PTZCaps() : 0; }

BOOL CCamDriver::OnDisconnect() {
  // A channel MainSessionEnded marked lost is inactive but still has receivers to stop. The
  // exchange claims that work, so only one caller does it.
  if (!IsActive() && !m_streamsLeft.exchange(false)) return TRUE;
  StopStreams();
  m_streamsLeft = false;  // an end seen while they stopped
  SetChStatus(qvCamDisconnect);
  CQvAutoLock data(&m_csData);
  m_isFirstI = FALSE;
  return TRUE;
}

BOOL CCamDriver::OnConnect(const LITE_CONNECT_PARAM* param) {
  if (IsActive()) return TRUE;
  StopLeftStreams();
  if (param == nullptr || !FindModel(*param) || !TakeConnectSettings(*param)) return FALSE;
  using Step = ConnectStep (CCamDriver::*)(const LITE_CONNECT_PARAM&);
  for (Step step : {&CCamDriver::LogIn, &CCamDriver::ReadCamera, &CCamDriver::StartReceivers}) {
    switch ((this->*step)(*param)) {
      case ConnectStep::kNext: break;
      case ConnectStep::kDone: return TRUE;
      case ConnectStep::kFailed: return FailConnect();
      case ConnectStep::kRefused: return FALSE;
    }
  }
  return TRUE;
}

void CCamDriver::StopLeftStreams() {
  if (!m_streamsLeft.exchange(false)) return;
  StopStreams();
  CQvAutoLock data(&m_csData);
  m_isFirstI = FALSE;
}

void CCamDriver::MainSessionEnded() {
  if (!IsActive()) return;
  // Set before the status, so whoever then sees the channel inactive also finds the flag.
  // StopStreams cannot run here: it would join the calling thread.
  m_streamsLeft = true;
  SetChStatus(qvCamDisconnect);
}

bool CCamDriver::FindModel(const LITE_CONNECT_PARAM&) { return true; }
CCamDriver::ConnectStep CCamDriver::LogIn(const LITE_CONNECT_PARAM&) { return ConnectStep::kNext; }
CCamDriver::ConnectStep CCamDriver::ReadCamera(const LITE_CONNECT_PARAM&) { return ConnectStep::kNext; }
CCamDriver::ConnectStep CCamDriver::StartReceivers(const LITE_CONNECT_PARAM&) { return ConnectStep::kNext; }

BOOL CCamDriver::FailConnect() {
  StopStreams();
  m_streamsLeft = false;
  SetChStatus(qvCamDisconnect);
  return FALSE;
}
