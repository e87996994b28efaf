#include "IPCamNAS/ACTi/TCPReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

constexpr int kAudioHeader = 28;

}  // namespace

CTcpReceiver::CTcpReceiver() : m_ImageBuffer(kACTiImageBufferSize) {}

CTcpReceiver::~CTcpReceiver() {
  StopStreaming();
  Disconnect();
}

void CTcpReceiver::RegisterVideoDataCallBack(fnVideoDataCallBackProc fn, LPVOID context) {
  m_VideoFunc = fn;
  m_VideoContext = context;
}

BOOL CTcpReceiver::StartStreaming() {
  if (!m_pATCP.StartStreaming()) return FALSE;
  return Start();
}

BOOL CTcpReceiver::StopStreaming() {
  // The stop shuts the socket down: a read in progress returns.
  m_pATCP.Shutdown();
  const BOOL stopped = Stop();
  m_pATCP.StopStreaming();
  return stopped;
}

BOOL CTcpReceiver::Disconnect() {
  m_pATCP.Disconnect();
  return TRUE;
}

void CTcpReceiver::Dispatch(int type, int length) {
  if (m_VideoFunc == nullptr) return;
  BYTE* record = m_ImageBuffer.data();
  if (type == 1 || type == 4 || type == 5) {
    m_VideoFunc(record, length, FALSE, m_VideoContext);
  } else if (type == 2) {
    const int offset = kAudioHeader + record[6];
    if (offset < length) m_VideoFunc(record + offset, length - offset, TRUE, m_VideoContext);
  }
}

void CTcpReceiver::RunStream() {
  while (!StopPending()) {
    int type = 0;
    const int length = m_pATCP.GetNextFrame(type, m_ImageBuffer.data(), static_cast<int>(m_ImageBuffer.size()));
    if (length < 0) {
      if (WaitStop(CamTiming().failurePauseMs)) return;
      continue;
    }
    Dispatch(type, length);
    if (WaitStop(1)) return;
  }
}
