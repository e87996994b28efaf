#include "formats/PosReceiverLoop.h"

#include <cstring>

CPosReceiverLoop::CPosReceiverLoop(IPosReceiverLink& link, const PosReceiverOptions& options)
    : m_link(link), m_options(options) {
  memset(m_buffer, 0, sizeof(m_buffer));
}

bool CPosReceiverLoop::ConnectToPOS() {
  if (!m_link.HasAddress()) {
    m_link.SetLinkStatus(PosLinkState::Disconnected);
  } else if (m_link.LinkStatus() != PosLinkState::Connected) {
    m_link.SetLinkStatus(PosLinkState::Connecting);
    m_heartbeatMs = 0;
    m_waitDataMs = m_link.NowMs();
    m_link.CloseBoth();
    // The heartbeat is tried only once the data port answered.
    const bool both = m_link.Open(IPosReceiverLink::kData) && m_link.Open(IPosReceiverLink::kHeartbeat);
    m_link.SetLinkStatus(both ? PosLinkState::Connected : PosLinkState::Disconnected);
  }
  if (m_link.LinkStatus() == PosLinkState::Disconnected) {
    m_link.CloseBoth();
    return false;
  }
  m_heartbeatMs = m_link.NowMs();
  return true;
}

void CPosReceiverLoop::Deliver(const char* marker) {
  // The callee may rewrite the buffer, so a marker travels in it too.
  memset(m_buffer, 0, sizeof(m_buffer));
  const size_t n = strlen(marker);
  memcpy(m_buffer, marker, n);
  m_link.Hand(m_buffer, static_cast<int>(n));
}

int CPosReceiverLoop::ReadOnce(IPosReceiverLink::Connection c) {
  memset(m_buffer, 0, sizeof(m_buffer));
  if (!m_link.WaitReadable(c, m_options.readWaitMs)) return 0;
  int got = 0;
  if (m_link.Receive(c, m_buffer, kReadMax, &got)) return got;
  return m_options.keepPartialRead && got > 0 ? got : -1;
}

DWORD CPosReceiverLoop::Run() {
  if (ConnectToPOS()) {
    m_link.SetLinkStatus(PosLinkState::Connected);
    Deliver(POS_MARKER_ESTABLISHED);
  } else {
    Deliver(POS_MARKER_LOST);
    m_link.SetLinkStatus(PosLinkState::Disconnected);
    m_link.CloseBoth();
  }
  // No marker before the first data of the worker's life.
  bool noDataSent = true;
  DWORD lastAttempt = 0;
  bool attempted = false;
  const bool gapRule = m_options.retry == PosReceiverOptions::Retry::kGapBetweenAttempts;
  for (;;) {
    if (m_link.StopAsked()) return 1;
    if (m_link.LinkStatus() != PosLinkState::Connected) {
      if (gapRule) {
        const DWORD now = m_link.NowMs();
        if (attempted && now - lastAttempt <= m_options.retryMs) {
          m_link.Pause(1);
          continue;
        }
        attempted = true;
        lastAttempt = now;
      }
      if (ConnectToPOS()) {
        Deliver(POS_MARKER_ESTABLISHED);
      } else if (!gapRule) {
        m_link.Pause(m_options.retryMs);
      }
      continue;
    }
    const int data = ReadOnce(IPosReceiverLink::kData);
    if (data > 0) {
      m_link.Hand(m_buffer, data);
      m_waitDataMs = m_link.NowMs();
      noDataSent = false;
    } else if (data == 0 && !noDataSent && m_link.NowMs() - m_waitDataMs > m_options.maxWaitMs) {
      Deliver(m_options.noDataMarker);
      noDataSent = true;
    }
    if (data < 0) m_link.SetLinkStatus(PosLinkState::Disconnected);
    if (data >= 0 || m_options.heartbeatAfterFailedRead) {
      const int beat = ReadOnce(IPosReceiverLink::kHeartbeat);
      if (beat > 0) m_heartbeatMs = m_link.NowMs();
      if (beat < 0) m_link.SetLinkStatus(PosLinkState::Disconnected);
    }
    if (m_link.NowMs() - m_heartbeatMs > m_options.heartbeatLimitMs) m_link.SetLinkStatus(PosLinkState::Disconnected);
    if (m_link.LinkStatus() == PosLinkState::Disconnected) {
      Deliver(POS_MARKER_LOST);
      m_link.CloseBoth();
    }
  }
}
