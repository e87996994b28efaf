// The remote playback of a recorder's range: one channel per camera, each
// fed by a remote file source over the playback protocol; and the server,
// session and range values the playback control sets and reads.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "Replon/engine/PlayEngine.h"
#include "Replon/engine/ShellProgressDialog.h"
#include "Replon/net/RmtFileDataSource.h"

namespace replon {

namespace {

// ms from begin to the end of the newest file the source was listed.
int32_t ListedMs(const CRmtFileDataSource& src, const CDateTime& begin, const CDateTime& end, int32_t rangeMs) {
  if (src.m_vH264File.empty()) return 0;
  const CDateTime newest = src.m_vH264File.back().endDateTime;
  if (newest >= end) return rangeMs;
  if (newest <= begin) return 0;
  return static_cast<int32_t>((newest - begin).GetTotalSeconds() * 1000);
}

}  // namespace

void CPlayEngine::SetServerInfo(bool remote, const std::string& address, int port) {
  clientkit::CCritSecLock lock(m_infoLock);
  m_bRemote = remote;
  m_strServer = address;
  m_nPlaybackPort = port;
}

bool CPlayEngine::IsRemote() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_bRemote;
}

std::string CPlayEngine::GetServerAddress() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_strServer;
}

int CPlayEngine::GetServerPort() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_nPlaybackPort;
}

void CPlayEngine::SetUserAccount(const std::string& user, const std::string& password) {
  clientkit::CCritSecLock lock(m_infoLock);
  m_strUser = user;
  m_strPassword = password;
}

void CPlayEngine::GetUserAccount(std::string& user, std::string& password) const {
  clientkit::CCritSecLock lock(m_infoLock);
  user = m_strUser;
  password = m_strPassword;
}

clientkit::CDateTime CPlayEngine::GetBeginDateTime() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_tBegin;
}

clientkit::CDateTime CPlayEngine::GetEndDateTime() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_tEnd;
}

clientkit::CDateTime CPlayEngine::GetPlayDateTime() const {
  clientkit::CDateTime t;
  t = GetBeginDateTime() + CDateTimeSpan(0, 0, 0, 0, GetPlayTime());
  return t;
}

uint64_t CPlayEngine::GetCameraMask() const {
  clientkit::CCritSecLock lock(m_infoLock);
  return m_lastRequest.cameraMask;
}

const ChannelSlot* CPlayEngine::GetChannelSlot(int ch) const {
  return ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch].get() : nullptr;
}

int CPlayEngine::GetDisplaySlot(int ch) const {
  return ch >= 0 && ch < kPlayerChannels ? m_pChannel[ch]->DisplaySlot() : -1;
}

void CPlayEngine::GetCuePoints(int& in, int& out) const {
  in = m_nCueIn.load();
  out = m_nCueOut.load();
}

void CPlayEngine::SetCuePoint(bool isIn) {
  if (isIn) {
    m_nCueIn = m_clock.Time();
  } else {
    m_nCueOut = m_clock.Time();
  }
}

BOOL CPlayEngine::OpenPlayback(const PlaybackRequest& request, int animationId) {
  m_nAnimationId = animationId;
  m_msgQueue.Post(kCmdOpenPlayback, reinterpret_cast<intptr_t>(new PlaybackRequest(request)), 0, false);
  if (!request.wait) return TRUE;
  if (!m_bThreadRunning.load()) return FALSE;
  m_hDoneEvent.Wait(INFINITE);
  return m_nResult.load() != 0;
}

void CPlayEngine::OnCmdOpenPlayback(PlaybackRequest* heap) {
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
    const int32_t listed = ListedMs(*src, req.begin, req.end, rangeMs);
    if (AttachChannel(ch, std::move(src), rangeMs)) {
      m_pChannel[ch]->SetCamera(camera);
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
  m_nEngineState = kStatePaused;
  m_nPlayState = kStatePaused;
  int opened = 0;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch)) continue;
    ++opened;
    m_pChannel[ch]->ForgetTimes();
    SeekChannel(ch, 0, true, true);
  }
  if (req.wait) Done(opened);
  progress.SetProgress(1000);
  PostToNotify(kMsgSearchDone, 0, 0);
}

bool CPlayEngine::IsAtDataEnd() const {
  bool any = false;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch)) continue;
    if (!m_pChannel[ch]->EndOfData()) return false;
    any = true;
  }
  return any && !m_bReverse.load();
}

bool CPlayEngine::ReachesUnlisted() const {
  clientkit::CDateTime end;
  {
    clientkit::CCritSecLock lock(m_infoLock);
    if (!m_bRemote) return false;
    end = m_tEnd;
  }
  // The recorder lists a file once it is closed, every five minutes: one
  // minute more for the closing and for the two clocks.
  const bool newest = end > clientkit::CDateTime::GetPresentTime() - CDateTimeSpan(0, 0, 6, 0);
  // Less than a second or two short is the last picture's own length.
  return newest && m_nEndTime.load() - m_nListedEnd.load() > 2000;
}

void CPlayEngine::OnPlayedOut() {
  if (!ReachesUnlisted() || m_bReverse.load()) {
    m_nPlayState = kStateStopped;
    OnCmdStop(-1);
    return;
  }
  if (RelistRange()) return;
  // Nothing closed since: the last picture stays, the clock at it, while
  // the tick asks the recorder again now and then, or play is asked.
  m_nPlayState = kStatePaused;
  OnCmdPause(-1);
  m_bHolding = true;
  m_dwHoldAsked = Now();
  const int ch = StepChannel();
  const int32_t last = ch >= 0 ? m_pChannel[ch]->HoldLast() : -1;
  // Held, every channel stays at the end of its data, as when played up to
  // it. A drop or a step past the data has sought the channels again, to
  // their last key picture: fed on the next tick, that picture would be
  // drawn over the last one.
  for (int c = 0; c < kPlayerChannels; ++c) {
    if (!IsChannelOpen(c)) continue;
    m_pChannel[c]->HoldAtEnd();
  }
  if (last >= 0) {
    SetClock(last);
    m_nShowFrom = last;
  }
  m_bRedraw = true;
}

void CPlayEngine::RelistWhileHeld() {
  if (!m_bHolding || m_nEngineState.load() != kStatePaused) return;
  if (Now() - m_dwHoldAsked < kHoldRelistMs) return;
  m_dwHoldAsked = Now();
  if (!ReachesUnlisted() || !RelistRange()) return;
  m_bHolding = false;
  m_nPlayState = kStatePlaying;
  OnCmdPlay(-1);
}

bool CPlayEngine::RelistRange() {
  PlaybackRequest req;
  std::string server;
  int port = 0;
  {
    clientkit::CCritSecLock lock(m_infoLock);
    req = m_lastRequest;
    server = m_strServer;
    port = m_nPlaybackPort;
  }
  const int32_t rangeMs = m_nEndTime.load();
  const int32_t from = m_clock.Time();
  int32_t listedEnd = m_nListedEnd.load();
  bool more = false;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch)) continue;
    auto* old = dynamic_cast<CRmtFileDataSource*>(m_pChannel[ch]->Source());
    if (old == nullptr) continue;
    const int camera = m_pChannel[ch]->Camera();
    std::unique_ptr<CRmtFileDataSource> src(new CRmtFileDataSource);
    src->SetSessionNo(m_dwSessionNo.load());
    src->SetServerMode(m_nServerMode.load());
    src->Client().SetPort(port);
    if (!src->Setup(server, req.begin, req.end, static_cast<DWORD>(camera))) continue;
    const int32_t listed = ListedMs(*src, req.begin, req.end, rangeMs);
    if (listed <= ListedMs(*old, req.begin, req.end, rangeMs) || listed <= from) continue;
    if (req.cameraIdOffset) src->SetCameraID(static_cast<DWORD>(camera + 10000));
    if (old->DropMode() != DS_Normal) src->SetDropFrameMode(old->DropMode());
    if (!old->DropsAudio()) src->SetDropAudio(false);
    src->Play();
    // The old frame stream closes with its source.
    m_pChannel[ch]->ReplaceSource(std::move(src), m_audio);
    SeekChannel(ch, from, true, true);
    listedEnd = std::max(listedEnd, listed);
    more = true;
  }
  m_nListedEnd = listedEnd;
  return more;
}

}  // namespace replon
