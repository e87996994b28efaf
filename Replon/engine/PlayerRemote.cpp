// The remote playback of a recorder's range: one channel per camera, each
// fed by a remote file source over the playback protocol; and the server,
// session and range values the playback control sets and reads.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "Replon/engine/H264Player.h"
#include "Replon/engine/ShellProgressDialog.h"
#include "Replon/net/RmtFileDataSource.h"

namespace replon {

void CH264Player::SetServerInfo(bool remote, const std::string& address, int port) {
  clientkit::CCritSecLock lock(m_infoLock);
  m_bRemote = remote;
  m_strServer = address;
  m_nPlaybackPort = port;
}

bool CH264Player::IsRemote() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_bRemote;
}

std::string CH264Player::GetServerAddress() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_strServer;
}

int CH264Player::GetServerPort() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_nPlaybackPort;
}

void CH264Player::SetUserAccount(const std::string& user, const std::string& password) {
  clientkit::CCritSecLock lock(m_infoLock);
  m_strUser = user;
  m_strPassword = password;
}

clientkit::CDateTime CH264Player::GetBeginDateTime() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_tBegin;
}

clientkit::CDateTime CH264Player::GetEndDateTime() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_tEnd;
}

clientkit::CDateTime CH264Player::GetPlayDateTime() const {
  clientkit::CDateTime t;
  t = GetBeginDateTime() + CDateTimeSpan(0, 0, 0, 0, GetPlayTime());
  return t;
}

uint64_t CH264Player::GetCameraMask() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_lastRequest.cameraMask;
}

const ChannelSlot* CH264Player::GetChannelSlot(int ch) const {
  return ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch].get() : nullptr;
}

int CH264Player::GetDisplaySlot(int ch) const {
  return ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch]->displaySlot.load() : -1;
}

void CH264Player::GetCuePoints(int& in, int& out) const {
  in = m_nCueIn.load();
  out = m_nCueOut.load();
}

void CH264Player::SetCuePoint(bool isIn) {
  if (isIn) {
    m_nCueIn = m_nPlayTime.load();
  } else {
    m_nCueOut = m_nPlayTime.load();
  }
}

BOOL CH264Player::OpenPlayback(const PlaybackRequest& request, int animationId) {
  m_nAnimationId = animationId;
  m_msgQueue.Post(kCmdOpenPlayback, reinterpret_cast<intptr_t>(new PlaybackRequest(request)), 0, false);
  if (!request.wait) return TRUE;
  if (!m_bThreadRunning.load()) return FALSE;
  m_hDoneEvent.Wait(INFINITE);
  return m_nResult.load() != 0;
}

void CH264Player::OnCmdOpenPlayback(PlaybackRequest* heap) {
  std::unique_ptr<PlaybackRequest> owned(heap);
  if (!heap) return;
  std::string server;
  int port = 0;
  {
    clientkit::CCritSecLock lock(m_infoLock);
    m_lastRequest = *heap;
    m_tBegin = heap->begin;
    m_tEnd = heap->end;
    server = m_strServer;
    port = m_nPlaybackPort;
  }
  const PlaybackRequest& req = *heap;
  CShellProgressDialog progress("Searching Database...", "Cancel Searching...", m_nAnimationId.load());
  progress.SetAutoTime(FALSE);
  progress.SetTotal(0, 1000);
  if (req.showProgress) progress.Start(m_hVideoWnd.load(), FALSE);

  std::vector<int> cameras;
  for (int c = 0; c < 64; ++c) {
    if ((req.cameraMask >> c) & 1) cameras.push_back(c);
  }
  const DWORD share = cameras.empty() ? 0 : 1000 / static_cast<DWORD>(cameras.size());
  const int32_t rangeMs = static_cast<int32_t>((req.end - req.begin).GetTotalSeconds() * 1000);
  int32_t listedEnd = 0;
  m_nListedEnd = 0;
  bool cancelled = false;
  for (size_t i = 0; i < cameras.size() && i < static_cast<size_t>(kPlayerChannels) && !cancelled; ++i) {
    const int ch = static_cast<int>(i);
    const int camera = cameras[i];
    if (progress.HasUserCancelled()) {
      cancelled = true;
      break;
    }
    char line[64];
    snprintf(line, sizeof(line), "Searching Camera %d", camera + 1);
    progress.SetLine(2, line);
    DWORD position = share * static_cast<DWORD>(i);
    progress.SetProgress(position);
    if (IsChannelOpen(ch)) OnCmdCloseChannel(ch);
    std::unique_ptr<CRmtFileDataSource> src(new CRmtFileDataSource);
    src->SetSessionNo(m_dwSessionNo.load());
    src->SetServerMode(m_nServerMode.load());
    src->Client().SetPort(port);
    if (!src->Setup(server, req.begin, req.end, static_cast<DWORD>(camera))) {
      // The server did not answer the file query: nothing of this request stays.
      OnCmdCloseChannel(-1);
      if (req.wait) Done(0);
      PostToNotify(kMsgSearchDone, kMsgSearchDone, 0);
      PostToNotify(kMsgEndOfData, 0, 0);
      return;
    }
    if (req.cameraIdOffset) src->SetCameraID(static_cast<DWORD>(camera + 10000));
    const DWORD files = static_cast<DWORD>(src->m_vH264File.size());
    for (DWORD f = 0; f < files && !cancelled; ++f) {
      position += 1000 / (files * static_cast<DWORD>(cameras.size()));
      progress.SetProgress(position);
      cancelled = progress.HasUserCancelled() != FALSE;
    }
    if (cancelled) break;
    if (files == 0) {
      PostToVideo(kMsgNoRecording, static_cast<clientkit::WPARAM>(camera), 1);
      continue;
    }
    const CDateTime newest = src->m_vH264File.back().endDateTime;
    const int32_t listed = newest >= req.end ? rangeMs
                           : newest <= req.begin ? 0
                                                 : static_cast<int32_t>((newest - req.begin).GetTotalSeconds() * 1000);
    if (AttachChannel(ch, std::move(src), rangeMs)) {
      m_pChannel[ch]->camera = camera;
      listedEnd = std::max(listedEnd, listed);
    }
  }
  if (cancelled) {
    OnCmdCloseChannel(-1);
    if (req.wait) Done(0);
    PostToNotify(kMsgSearchDone, 0, 0);
    return;
  }
  m_nEndTime = rangeMs;
  m_nListedEnd = listedEnd;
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
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch)) continue;
    ++opened;
    m_nSeekTime[ch] = 0;
    m_nShownTime[ch] = 0;
    SeekChannel(ch, 0, true, true);
  }
  if (req.wait) Done(opened);
  progress.SetProgress(1000);
  PostToNotify(kMsgSearchDone, 0, 0);
}

}  // namespace replon
