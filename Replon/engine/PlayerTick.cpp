// The playback clock of CH264Player and its tick: the clock moved, the
// decoders fed, and each shown channel's picture due by the clock drawn.
#include <cmath>

#include "Replon/engine/H264Player.h"
#include "clientkit/platform/Clock.h"

namespace replon {

namespace {

// Pictures held ahead per channel, decoded or still queued for the decoder.
constexpr size_t kMaxDecoded = 10;

// The paused preview draws on every second tick of any engine.
std::atomic<unsigned> g_previewCalls{0};

}  // namespace

// A tick count of 0 means "restart the clock" to UpdateClock, so the one
// millisecond in 49.7 days where the count wraps to 0 reads as 1.
DWORD CH264Player::Now() const {
  const DWORD now = clientkit::timeGetTime();
  return now ? now : 1;
}

void CH264Player::SetClock(int ms) {
  m_dwLastTick = Now();
  m_nPlayTime = ms;
  m_bClockMoved = true;
}

void CH264Player::ResetClock() {
  m_nShowFrom = 0;
  m_dwLastTick = 0;
  m_nPlayTime = 0;
  m_bClockMoved = true;
}

void CH264Player::AdvanceClock(int ms) {
  m_dwLastTick = Now();
  m_nPlayTime = std::min(m_nPlayTime.load() + ms, m_nEndTime.load());
  m_bClockMoved = true;
}

void CH264Player::RetreatClock(int ms) {
  m_dwLastTick = Now();
  m_nPlayTime = std::max(m_nPlayTime.load() - ms, 0);
  m_bClockMoved = true;
}

int CH264Player::FrameInterval() const {
  const int sel = m_nSelChannel.load();
  if (sel >= 0 && sel < kPlayerChannels) return IsChannelOpen(sel) ? m_pChannel[sel]->frameRate : 0;
  int best = 0;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (IsChannelOpen(ch)) best = std::max(best, m_pChannel[ch]->frameRate);
  }
  return best;
}

void CH264Player::UpdateClock() {
  if (m_bFastSearch) {
    m_bClockMoved = true;
    return;
  }
  const DWORD now = Now();
  if (m_nEngineState.load() != kStatePlaying) {
    m_dwLastTick = now;
    return;
  }
  if (m_dwLastTick.load() == 0) {
    m_dwLastTick = now;
    m_nPlayTime = 0;
    m_bClockMoved = true;
    return;
  }
  const DWORD elapsed = now - m_dwLastTick.load();  // wraps like the tick count
  const int delta = static_cast<int>(static_cast<double>(elapsed) * m_fSpeed.load());
  m_nPlayTime = m_nPlayTime.load() + (m_bReverse.load() ? -delta : delta);
  m_dwLastTick = now;
  m_bClockMoved = true;
}

int CH264Player::NextPictureInMs() {
  if (m_nEngineState.load() != kStatePlaying || m_bReverse.load() || m_bFastSearch.load()) return -1;
  const float speed = m_fSpeed.load();
  if (speed <= 0) return -1;
  const int32_t clock = m_nPlayTime.load();
  int32_t next = -1;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsShown(ch)) continue;
    const int32_t t = m_pChannel[ch]->NextDecodedAfter(clock);
    if (t >= 0 && (next < 0 || t < next)) next = t;
  }
  if (next < 0) return -1;
  // The clock moves by whole ms of elapsed time times the speed.
  return static_cast<int>(std::ceil((next - clock) / speed));
}

bool CH264Player::IsShown(int ch) const {
  return IsChannelOpen(ch) && (m_nPlayMode.load() == kModeBrowse || ch == m_nSelChannel.load());
}

void CH264Player::ResetSound() {
  m_sound.Reset();
  m_dwLastSoundReset = Now();
  ++m_nSoundResets;
}

void CH264Player::OnTick() {
  RelistWhileHeld();
  UpdateClock();
  const PlayState state = m_nEngineState.load();
  if (state == kStateStopped && !m_bRedraw.load()) return;
  if (state == kStatePaused && !m_bReverse.load() && (g_previewCalls++ & 1) == 0) ShowPausedPreview();
  if (m_bClockMoved.load() || m_bRedraw.load()) {
    // What the rest of the tick goes by, though a caller's thread may ask
    // a redraw meanwhile.
    const int32_t clock = m_nPlayTime.load();
    const bool reverse = m_bReverse.load();
    const bool redraw = m_bRedraw.load();
    PlayDueAudio(clock);
    if (!reverse) FeedDecoders();
    ShowDuePictures(clock, reverse, redraw);
  }
  // Far behind in key-frames-only mode: start again from the clock.
  if (!m_bFastSearch && !m_bSkipped && m_nEngineState.load() == kStatePlaying && m_nDropMode.load() == 2 &&
      m_nPlayTime.load() - m_pChannel[0]->shownTime.load() > 1000) {
    OnCmdSeek(false, m_nPlayTime.load());
  } else {
    LowerDropModeWhenCalm();
  }
  m_bClockMoved = false;
  m_bRedraw = false;
}

void CH264Player::ShowPausedPreview() {
  bool drawn = false;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch) || !m_pChannel[ch]->TakePreview(m_nShowFrom, m_nPlayTime.load())) continue;
    ShowFrame(ch, m_pChannel[ch]->lastFrame);
    // A step goes on from the picture on screen, not the one before the seek.
    m_pChannel[ch]->MarkShown();
    drawn = true;
  }
  if (drawn && m_renderer.IsInitialised()) m_renderer.Render(m_nVSync);
}

void CH264Player::PlayDueAudio(int32_t clock) {
  clientkit::CCritSecLock lock(m_audio.lock);
  while (!m_audio.frames.empty() && m_audio.frames.front().time <= clock) {
    FrameRecord& a = m_audio.frames.front();
    if (a.time >= m_nShowFrom) {
      if (Now() - m_dwLastSoundReset > 20000) ResetSound();
      m_sound.Play(a.data.data(), static_cast<int>(a.data.size()), a.width, a.rate, a.height);
    }
    m_audio.frames.pop_front();
  }
}

void CH264Player::FeedDecoders() {
  const int pulls = static_cast<int>(m_fSpeed.load()) + 1;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsShown(ch)) continue;
    // Pictures still in the decoder's queue count as held: it may run
    // ahead of the tick (ShowDuePictures), but never beyond the limit.
    if (m_pChannel[ch]->Buffered() >= kMaxDecoded || m_pChannel[ch]->endOfData.load()) continue;
    for (int i = 0; i < pulls; ++i) m_pChannel[ch]->PullPicture();
  }
}

void CH264Player::ShowDuePictures(int32_t clock, bool reverse, bool redraw) {
  bool drawn = false, allEnded = true, anyShown = false;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsShown(ch)) continue;
    anyShown = true;
    CPlayChannel& slot = *m_pChannel[ch];
    // Playing forward, the decoder keeps working while this thread draws
    // instead of each waiting on the other every tick: what is decoded by
    // now is shown, the rest on a later tick. At the end of the data its
    // last pictures, and at the range end those due by it, are waited
    // for, so the channel ends after them.
    const bool playing = m_nEngineState.load() == kStatePlaying && !reverse && !m_bFastSearch;
    const bool ending =
        slot.endOfData.load() || static_cast<uint32_t>(clock) > static_cast<uint32_t>(m_nEndTime.load());
    if (!playing || ending) m_pChannel[ch]->WaitDecoder();
    // Only a gap reported on an earlier tick is over when a picture
    // comes: the picture in front of a gap found now does not end it.
    const bool wasWaiting = m_pChannel[ch]->waiting.load();
    const bool fresh = reverse ? TakeDueBackward(ch, clock) : TakeDueForward(ch, clock);
    if (!slot.endOfData.load() || m_pChannel[ch]->decoded.Size() > 0) allEnded = false;
    if ((fresh || redraw) && !m_pChannel[ch]->lastFrame.Empty()) {
      ShowTaken(ch, wasWaiting, redraw);
      drawn = true;
    }
  }
  m_nStepShows = -1;
  if (drawn && m_renderer.IsInitialised()) m_renderer.Render(m_nVSync);
  if (anyShown && allEnded && m_nEngineState.load() == kStatePlaying) {
    if (m_bFastSearch) {
      m_msgQueue.Post(kCmdFastSearch, 0, 0, false);
    } else {
      OnPlayedOut();
    }
  }
}

bool CH264Player::TakeDueForward(int ch, int32_t clock) {
  CPlayChannel::TickView view;
  view.clock = clock;
  view.end = m_nEndTime.load();
  view.showFrom = m_nShowFrom;
  view.fastSearch = m_bFastSearch;
  view.stepOnly = ch == m_nStepShows;
  std::function<bool(const FrameRecord&)> stopsSearch;
  if (m_bFastSearch && ch == m_nSelChannel.load()) {
    // Taken before the channel's lock, which the analysis runs under.
    const clientkit::CDateTime begin = GetBeginDateTime();
    stopsSearch = [this, begin](const FrameRecord& f) {
      const bool stop = m_search.AnalysePicture(f, begin);
      if (stop) m_msgQueue.Post(kCmdFastSearch, 0, 0, false);
      // The play time reported follows the search.
      m_nSavedTime = f.time;
      return stop;
    };
  }
  const CPlayChannel::TakenDue taken = m_pChannel[ch]->TakeDueForward(view, stopsSearch);
  m_nUnseenPictures += taken.unseen;
  if (taken.gap) CheckGap(ch, taken.gapAt);
  return taken.fresh;
}

bool CH264Player::TakeDueBackward(int ch, int32_t clock) {
  // Refill one key-frame group before the last reached.
  if (m_pChannel[ch]->decoded.Size() < kMaxDecoded && m_pChannel[ch]->seekTime > 0) {
    const int32_t key = m_pChannel[ch]->seekTime.load();
    SeekChannel(ch, key - 5, true, false);
    // No key picture before the one reached (the recording begins
    // after the range): nothing earlier to refill from.
    if (m_pChannel[ch]->seekTime.load() >= key) m_pChannel[ch]->seekTime = 0;
  }
  return m_pChannel[ch]->TakeDueBackward(clock, ch == m_nStepShows);
}

void CH264Player::ShowTaken(int ch, bool wasWaiting, bool redraw) {
  ShowFrame(ch, m_pChannel[ch]->lastFrame);
  m_pChannel[ch]->MarkShown();
  if (wasWaiting && m_pChannel[ch]->waiting.load() && !redraw) {
    m_pChannel[ch]->waiting = false;
    PostToVideo(kMsgRecordingGap, ch, 0);
  }
  AdaptDropMode(ch);
  m_bSkipped = false;
}

void CH264Player::CheckGap(int ch, int32_t next) {
  const float speed = m_fSpeed.load();
  const uint32_t threshold = speed > 1.0f ? static_cast<uint32_t>(speed * 1250) : 10000;
  if (static_cast<uint32_t>(next - m_nPlayTime.load()) <= threshold) return;
  if (m_bAutoSkip.load() && GetOpenChannelCount() == 1) {
    SetClock(next);
    m_bSkipped = true;
  } else {
    m_pChannel[ch]->waiting = true;
    PostToVideo(kMsgRecordingGap, ch, 1);
  }
}

void CH264Player::ShowFrame(int ch, FrameRecord& frame) {
  CPlayChannel& slot = *m_pChannel[ch];
  int w = frame.width, h = frame.height;
  if (w <= 0 || h <= 0) return;
  const size_t need = static_cast<size_t>(w) * h * 3 / 2;
  if (frame.data.size() < need) return;
  std::vector<BYTE>& copy = m_filters.DisplayCopy();
  const bool trimmed = slot.TrimPicture(frame, copy, h) != frame.data.data();
  slot.FitSurface(m_renderer, w, h);
  OsdValues osd;
  const bool withOsd = slot.source && m_filters.HasOsd();
  if (withOsd) osd = ReadOsdValues(*slot.source, slot.camera, GetPlayDateTime());
  const BYTE* pic = m_filters.ForDisplay(ch, ch == m_nSelChannel.load(), trimmed ? copy.data() : frame.data.data(), w,
                                         h, withOsd ? &osd : nullptr);
  ++m_nShownPictures;
  if (m_showHook) m_showHook(ch, pic, w, h, frame.time);
  m_renderer.QueueFrame(slot.displaySlot, pic, static_cast<int>(static_cast<size_t>(w) * h * 3 / 2), FALSE);
}

bool CH264Player::FeedFrame(int ch, const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times) {
  CPlayChannel& channel = *m_pChannel[ch];
  channel.lastPullTime = desc.lTimeStamp;
  channel.readSinceTick = true;
  if (desc.wFlag & 1) {
    int pos = -1;
    if (!channel.source->GetImmerVisionCameraPosition(pos)) pos = -1;
    // A record the bus frees when the window is gone before it runs.
    clientkit::PostMessageRecord(m_hNotifyWnd.load(), kMsgStreamHeader, new int(pos),
                                 [](void* p) { delete static_cast<int*>(p); }, ch);
    const auto make = [this, ch](const std::string& tag) {
      return m_decoderFactory ? m_decoderFactory(ch, tag) : CreateDecoder(ch, tag);
    };
    if (!channel.RecreateDecoder(make, &CH264Player::OnFrameCallback, this)) return false;
    channel.newStreamHeader = true;
  }
  return channel.Deliver(data, desc, times, m_bQuickQueue);
}

void CH264Player::OnFrameCallback(void* owner, BYTE* data, int size, clientkit::AVFrameInfo* info, int channels,
                                  int sampleRate, void* context) {
  auto* self = static_cast<CH264Player*>(context);
  if (!self || !info) return;
  int ch = static_cast<int>(reinterpret_cast<intptr_t>(owner));
  if (ch == 16) ch = 0;
  self->OnFrame(ch, data, size, info, channels, sampleRate);
}

void CH264Player::OnFrame(int ch, const BYTE* data, int size, const clientkit::AVFrameInfo* info, int channels,
                          int rate) {
  if (ch < 0 || ch >= kPlayerChannels || !data || size <= 0) return;
  if (info->word[0] == 1) {
    const int w = static_cast<int>(info->word[2]), h = static_cast<int>(info->word[3]);
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
    const size_t need = static_cast<size_t>(w) * h * 3 / 2;
    if (static_cast<size_t>(size) < need) return;
    ++m_nDecodedPictures;
      FrameRecord r;
    r.time = static_cast<int32_t>(info->word[6]);
    r.rate = static_cast<int>(info->word[4]);
    const int maxW = m_nMaxSurfaceWidth.load();
    if (w > maxW && maxW > 0) {
      const int nw = maxW & ~1;
      const int nh = static_cast<int>(static_cast<int64_t>(h) * nw / w) & ~1;
      if (!m_pChannel[ch]->scaler) m_pChannel[ch]->scaler.reset(new clientkit::Cswscale(4096, false));
      r.data.resize(static_cast<size_t>(nw) * nh * 3 / 2);
      if (nh <= 0 || m_pChannel[ch]->scaler->Scale(data, w, h, r.data.data(), nw, nh) < 0) return;
      r.width = nw;
      r.height = nh;
    } else {
      r.data.assign(data, data + need);
      r.width = w;
      r.height = h;
    }
    // A picture wakes a sleeping engine: paused, it may be the one a seek
    // or a step reached.
    m_dwLastActivity = Now();
    if (m_bAsleep.load()) m_hTimerEvent.Set();
    m_pChannel[ch]->PutPicture(std::move(r), m_bReverse.load());
    return;
  }
  if (ch != m_nSelChannel.load() || m_bReverse.load() || m_fSpeed.load() != 1.0f) return;
  FrameRecord a;
  a.data.assign(data, data + size);
  a.time = static_cast<int32_t>(info->word[6]);
  a.width = channels > 0 ? channels : 1;
  a.height = rate > 0 ? rate : 16000;
  a.rate = info->word[3] ? static_cast<int>(info->word[3]) : 16;
  clientkit::CCritSecLock lock(m_pChannel[ch]->decoded.lock);
  clientkit::CCritSecLock audioLock(m_audio.lock);
  m_audio.frames.push_back(std::move(a));
}

}  // namespace replon
