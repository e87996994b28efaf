/*
 * Follows one or two monitor pages on a worker thread and merges them into a single on/off motion
 * state. RunStream first fetches a Digest challenge per supported page, builds the authorised
 * requests once, then reuses them on each new connection. Blocks read from the sockets go through
 * AnalysisOf and MotionOf, and the callback hears only of changes. Connect must store the settings
 * before the worker starts, because the worker reads them without a lock.
 */
#include "IPCamNAS/Samsung5/Samsung5MDReceiver.h"

#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Samsung5/Samsung5Digest.h"

namespace {

const char* const kAnalysisTexts[4] = {"IV[Passing]", "IV[Entering/Exiting]", "IV[Appearing/Disappearing]",
                                       "IV[SceneChange]"};
constexpr DWORD kLongConnectMs = 10000;
constexpr DWORD kTurnPauseMs = 50;

}  // namespace

BOOL CSamsung5MDReceiver::Connect(BOOL bSupportIV, BOOL bSupportMD, const char* hostIP, long port,
                                  const char* sUsername, const char* sPassword, long channel, fnMotionCallback fn,
                                  long ID) {
  // A running worker is ruled out first, so the fields it reads are not overwritten under it.
  if (ThreadExists() || !TakeCamera(hostIP, port, sUsername, sPassword)) return FALSE;
  m_bSupportIV = bSupportIV;
  m_bSupportMD = bSupportMD;
  m_Channel = channel;
  m_fn = fn;
  m_ID = ID;
  return StartMonitor() ? TRUE : FALSE;
}

// One ":H" text decides for on at once, whatever the others say. Off needs all four ":L" texts in
// the same block: three of them give -1, and the caller keeps its state.
int CSamsung5MDReceiver::AnalysisOf(const char* block) {
  const std::string text(block);
  int low = 0;
  for (const char* name : kAnalysisTexts) {
    if (text.find(std::string(name) + ":H") != std::string::npos) return 1;
    if (text.find(std::string(name) + ":L") != std::string::npos) ++low;
  }
  return low == 4 ? 0 : -1;
}

int CSamsung5MDReceiver::MotionOf(const char* block) {
  const std::string text(block);
  if (text.find("motion:H") != std::string::npos) return 1;
  if (text.find("motion:L") != std::string::npos) return 0;
  return -1;
}

void CSamsung5MDReceiver::ReadBlock(CSocketHelper& sock, std::string* out) {
  char block[1024];
  int got = 0;
  sock.Recv(block, sizeof(block), &got, true);
  // The cut to 1023 characters and then at the first NUL leaves plain text for the searches.
  out->assign(block, static_cast<size_t>(got < 1023 ? got : 1023));
  out->resize(strnlen(out->c_str(), out->size()));
}

void CSamsung5MDReceiver::RunStream() {
  // m_socketA: the analysis page; m_socketB: the motion page.
  QvString analysisHead, motionHead;
  // This round only collects the challenges. Both sockets must connect even if one page is
  // unsupported; that page's head then stays empty and its request is never sent.
  for (;;) {
    if (StopPending()) return;
    if (!Reconnect(m_socketA, CamTiming().connectMs) || !Reconnect(m_socketB, CamTiming().connectMs)) {
      if (WaitStop(kRetryMs)) return;
      continue;
    }
    try {
      if (m_bSupportIV) Samsung5Challenge(m_socketA, kAnalysisPage, &analysisHead);
      CloseSocket(m_socketA);
      if (m_bSupportMD) Samsung5Challenge(m_socketB, kMotionPage, &motionHead);
      CloseSocket(m_socketB);
      break;
    } catch (int) {
      if (WaitStop(kRetryMs)) return;
    }
  }
  const QvString analysisRequest = Samsung5AuthorizedRequest(m_HostIP, m_sUsername, m_sPassword, kAnalysisPage,
                                                             analysisHead, SAMSUNG5_DIGEST_MOTION);
  const QvString motionRequest =
      Samsung5AuthorizedRequest(m_HostIP, m_sUsername, m_sPassword, kMotionPage, motionHead, SAMSUNG5_DIGEST_MOTION);
  bool analysis = false, motion = false;
  // Lets the first monitoring connection go ahead at once; the spacing applies to those after it.
  ResetSpacing();
  for (;;) {
    if (StopPending()) return;
    // The spacing is asked first because it also notes the attempt, so a failed connect waits out
    // the full 20 s too, polled every 500 ms.
    if (!ReconnectAllowed() || (m_bSupportIV && !Reconnect(m_socketA, kLongConnectMs)) ||
        (m_bSupportMD && !Reconnect(m_socketB, kLongConnectMs))) {
      if (WaitStop(kRetryMs)) return;
      continue;
    }
    try {
      QvString head;
      if (m_bSupportIV) {
        m_socketA.Send(analysisRequest, static_cast<int>(analysisRequest.size()));
        m_socketA.ReadUntil(head, "\r\n\r\n", 2048);
      }
      if (m_bSupportMD) {
        head.clear();
        m_socketB.Send(motionRequest, static_cast<int>(motionRequest.size()));
        m_socketB.ReadUntil(head, "\r\n\r\n", 2048);
      }
      for (;;) {
        if (StopPending()) return;
        std::string block;
        if (m_bSupportIV) {
          if (!m_socketA.ReadSelect(kDataWaitMs)) continue;
          ReadBlock(m_socketA, &block);
          const int state = AnalysisOf(block.c_str());
          if (state >= 0) analysis = state == 1;
        }
        if (m_bSupportMD) {
          if (!m_socketB.ReadSelect(kDataWaitMs)) continue;
          ReadBlock(m_socketB, &block);
          const int state = MotionOf(block.c_str());
          if (state >= 0) motion = state == 1;
        }
        const BOOL now = analysis || motion ? TRUE : FALSE;
        // The last reported state outlives a reconnect, so a new connection does not repeat it.
        if (m_fn != nullptr && now != m_bLastMotionStatus) {
          m_fn(m_ID, now);
          m_bLastMotionStatus = now;
        }
        if (WaitStop(kTurnPauseMs)) return;
      }
    } catch (int) {
      if (WaitStop(kRetryMs)) return;
    }
  }
}
