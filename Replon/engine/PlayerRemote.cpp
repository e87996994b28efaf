// The remote playback of a recorder's range: one channel per camera, each
// fed by a remote file source over the playback protocol.
#include <memory>

#include "Replon/engine/H264Player.h"
#include "Replon/net/RmtFileDataSource.h"

namespace replon {

void CH264Player::SetServer(const std::string& address, int port, DWORD session, int mode) {
  m_strServer = address;
  m_nPlaybackPort = port;
  m_dwSessionNo = session;
  m_nServerMode = mode;
}

int CH264Player::OpenPlayback(const PlaybackRequest& request) {
  m_msgQueue.Post(kCmdOpenPlayback, reinterpret_cast<intptr_t>(new PlaybackRequest(request)), 0, false);
  if (!request.wait || !m_bThreadRunning.load()) return 0;
  m_hDoneEvent.Wait(INFINITE);
  return m_nResult.load();
}

void CH264Player::OnCmdOpenPlayback(PlaybackRequest* heap) {
  std::unique_ptr<PlaybackRequest> owned(heap);
  if (!heap) return;
  m_lastRequest = *heap;
  const PlaybackRequest& req = m_lastRequest;
  m_tBegin = req.begin;
  m_tEnd = req.end;
  std::vector<int> cameras;
  for (int c = 0; c < 64; ++c) {
    if ((req.cameraMask >> c) & 1) cameras.push_back(c);
  }
  const int32_t rangeMs = static_cast<int32_t>((m_tEnd - m_tBegin).GetTotalSeconds() * 1000);
  const size_t count = std::min<size_t>(cameras.size(), kPlayerChannels);
  for (size_t i = 0; i < count; ++i) {
    const int ch = static_cast<int>(i);
    const int camera = cameras[i];
    if (IsChannelOpen(ch)) OnCmdCloseChannel(ch);
    std::unique_ptr<CRmtFileDataSource> src(new CRmtFileDataSource);
    src->SetSessionNo(m_dwSessionNo);
    src->SetServerMode(m_nServerMode);
    src->Client().SetPort(m_nPlaybackPort);
    if (!src->Setup(m_strServer, m_tBegin, m_tEnd, static_cast<DWORD>(camera))) {
      // The server did not answer the file query: nothing of this request stays.
      OnCmdCloseChannel(-1);
      if (req.wait) Done(0);
      PostToNotify(kMsgSearchDone, kMsgSearchDone, 0);
      PostToNotify(kMsgEndOfData, 0, 0);
      return;
    }
    if (req.cameraIdOffset) src->SetCameraID(static_cast<DWORD>(camera + 10000));
    if (src->m_vH264File.empty()) {
      PostToVideo(kMsgNoRecording, static_cast<clientkit::WPARAM>(camera), 1);
      continue;
    }
    if (AttachChannel(ch, std::move(src), rangeMs)) m_pChannel[ch]->camera = camera;
  }
  m_nEndTime = rangeMs;
  int first = 0;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (IsChannelOpen(ch)) {
      first = ch;
      break;
    }
  }
  if (first != m_nSelChannel.load()) m_msgQueue.Post(kCmdSetOption, kOptSelChannel, first, false);
  ResetClock();
  m_fSpeed = 1.0f;
  m_nShowFrom = 0;
  m_bReverse = false;
  m_nEngineState = 1;
  m_nPlayState = 1;
  int opened = 0;
  for (size_t i = 0; i < count; ++i) {
    const int ch = static_cast<int>(i);
    if (!IsChannelOpen(ch)) continue;
    ++opened;
    m_nSeekTime[ch] = 0;
    m_nShownTime[ch] = 0;
    SeekChannel(ch, 0, true, true);
  }
  if (req.wait) Done(opened);
  PostToNotify(kMsgSearchDone, 0, 0);
}

}  // namespace replon
