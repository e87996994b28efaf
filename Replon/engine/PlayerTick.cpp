// The playback clock of CPlayEngine and its tick: the clock moved, the
// decoders fed, and each shown channel's picture due by the clock drawn.
#include <cmath>

#include "Replon/engine/PlayEngine.h"
#include "clientkit/platform/Clock.h"

namespace replon {

namespace {

// The paused preview draws on every second tick of any engine.
std::atomic<unsigned> g_previewCalls{0};

}  // namespace

// A tick count of 0 means "restart the clock" to UpdateClock, so the one
// millisecond in 49.7 days where the count wraps to 0 reads as 1.
DWORD CPlayEngine::Now() const {
  const DWORD now = clientkit::timeGetTime();
  return now ? now : 1;
}

void CPlayEngine::SetClock(int ms) { m_clock.Set(ms, Now()); }

void CPlayEngine::ResetClock() {
  m_nShowFrom = 0;
  m_clock.Reset();
}

void CPlayEngine::AdvanceClock(int ms) { m_clock.Advance(ms, m_nEndTime.load(), Now()); }

void CPlayEngine::RetreatClock(int ms) { m_clock.Retreat(ms, Now()); }

int CPlayEngine::FrameInterval() const {
  const int sel = m_nSelChannel.load();
  if (sel >= 0 && sel < kPlayerChannels) return IsChannelOpen(sel) ? m_pChannel[sel]->FrameRate() : 0;
  int best = 0;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (IsChannelOpen(ch)) best = std::max(best, m_pChannel[ch]->FrameRate());
  }
  return best;
}

void CPlayEngine::UpdateClock() {
  if (m_bFastSearch) {
    m_clock.MarkMoved();
    return;
  }
  const DWORD now = Now();
  if (m_nEngineState.load() != kStatePlaying) {
    m_clock.Stand(now);
    return;
  }
  if (m_clock.LastTick() != 0 && m_bBurstHold && !m_bReverse.load()) {
    // Pictures due are still being read: the clock waits for them, so
    // that the lag they leave does not thin the play to key frames.
    m_clock.Stand(now);
    m_clock.MarkMoved();
    return;
  }
  m_clock.Run(now, m_fSpeed.load(), m_bReverse.load());
}

int CPlayEngine::NextPictureInMs() {
  if (m_nEngineState.load() != kStatePlaying || m_bReverse.load() || m_bFastSearch.load()) return -1;
  const float speed = m_fSpeed.load();
  if (speed <= 0) return -1;
  const int32_t clock = m_clock.Time();
  int32_t next = -1;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!m_pChannel[ch]->IsShown(m_nPlayMode.load(), m_nSelChannel.load())) continue;
    const int32_t t = m_pChannel[ch]->NextDecodedAfter(clock);
    if (t >= 0 && (next < 0 || t < next)) next = t;
  }
  if (next < 0) return -1;
  // The clock moves by whole ms of elapsed time times the speed.
  return static_cast<int>(std::ceil((next - clock) / speed));
}

CPlayChannel::TickView CPlayEngine::View() const {
  CPlayChannel::TickView view;
  view.clock = m_clock.Time();
  view.end = m_nEndTime.load();
  view.showFrom = m_nShowFrom;
  view.dropMode = m_nDropMode.load();
  view.fastSearch = m_bFastSearch;
  view.notify = m_hNotifyWnd.load();
  return view;
}

void CPlayEngine::ResetSound() {
  m_sound.Reset();
  m_dwLastSoundReset = Now();
  ++m_nSoundResets;
}

void CPlayEngine::OnTick() {
  m_bTicking = true;
  TickSteps();
  m_bTicking = false;
  // The tick's last step: whatever its steps showed, of however many
  // channels, in one turn.
  DisplayTurn();
}

void CPlayEngine::DisplayChanged() {
  m_bDisplayDue = true;
  // Outside a tick none may follow soon (paused or stopped, the thread
  // sleeps until woken): the change is drawn now.
  if (!m_bTicking) DisplayTurn();
}

void CPlayEngine::DisplayTurn() {
  if (!m_bDisplayDue) return;
  m_bDisplayDue = false;
  if (m_output->IsInitialised()) m_output->Render(m_nVSync);
}

void CPlayEngine::TickSteps() {
  RelistWhileHeld();
  UpdateClock();
  const PlayState state = m_nEngineState.load();
  if (state == kStateStopped && !m_bRedraw.load()) return;
  // Taken now: a redraw asked meanwhile (by a caller's thread, or by a stop
  // at the end that this tick runs into) is the next tick's.
  const bool redraw = m_bRedraw.exchange(false);
  if (state == kStatePaused && !m_bReverse.load() && (g_previewCalls++ & 1) == 0) ShowPausedPreview();
  if (m_clock.Moved() || redraw) {
    // What the rest of the tick goes by.
    const int32_t clock = m_clock.Time();
    const bool reverse = m_bReverse.load();
    PlayDueAudio(clock);
    if (!reverse) FeedDecoders();
    ShowDuePictures(clock, reverse, redraw);
  }
  // Far behind in key-frames-only mode: start again from the clock.
  if (!m_bFastSearch && !m_bSkipped && m_nEngineState.load() == kStatePlaying && m_nDropMode.load() == 2 &&
      m_clock.Time() - m_pChannel[0]->ShownTime() > 1000) {
    OnCmdSeek(false, m_clock.Time());
  } else {
    LowerDropModeWhenCalm();
  }
  // For the preview of a later tick, once what this one read shows nothing.
  if (m_nEngineState.load() == kStatePaused && !m_bReverse.load()) FeedToFirstPictures();
  m_clock.ClearMoved();
}

void CPlayEngine::FeedToFirstPictures() {
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    CPlayChannel& channel = *m_pChannel[ch];
    if (channel.IsShown(m_nPlayMode.load(), m_nSelChannel.load())) channel.FeedToFirstPicture();
  }
}

void CPlayEngine::ShowPausedPreview() {
  bool drawn = false;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch) || !m_pChannel[ch]->TakePreview(m_nShowFrom, m_clock.Time())) continue;
    ShowFrame(ch, m_pChannel[ch]->LastPicture());
    // A step goes on from the picture on screen, not the one before the seek.
    m_pChannel[ch]->MarkShown();
    drawn = true;
  }
  if (drawn) DisplayChanged();
}

void CPlayEngine::PlayDueAudio(int32_t clock) {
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

void CPlayEngine::FeedDecoders() {
  const int pulls = static_cast<int>(m_fSpeed.load()) + 1;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    CPlayChannel& channel = *m_pChannel[ch];
    if (!channel.IsShown(m_nPlayMode.load(), m_nSelChannel.load())) continue;
    // Pictures still in the decoder's queue count as held: it may run
    // ahead of the tick (ShowDuePictures), but never beyond the limit.
    if (channel.Buffered() >= CPlayChannel::kMaxDecoded || channel.EndOfData()) continue;
    for (int i = 0; i < pulls; ++i) channel.PullPicture();
  }
}

void CPlayEngine::ShowDuePictures(int32_t clock, bool reverse, bool redraw) {
  bool drawn = false, allEnded = true, anyShown = false, burst = false;
  CPlayChannel::DueSteps steps;
  steps.reverse = reverse;
  steps.redraw = redraw;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    CPlayChannel& slot = *m_pChannel[ch];
    if (!slot.IsShown(m_nPlayMode.load(), m_nSelChannel.load())) continue;
    anyShown = true;
    steps.playing = m_nEngineState.load() == kStatePlaying && !reverse && !m_bFastSearch;
    CPlayChannel::TickView view = View();
    view.clock = clock;
    view.stepOnly = ch == m_nStepShows;
    steps.stopsSearch = nullptr;
    if (!reverse && m_bFastSearch && ch == m_nSelChannel.load()) {
      // Taken before the channel's lock, which the analysis runs under.
      const clientkit::CDateTime begin = GetBeginDateTime();
      steps.stopsSearch = [this, begin](const FrameRecord& f) {
        const bool stop = m_search.AnalysePicture(f, begin);
        if (stop) m_msgQueue.Post(kCmdFastSearch, 0, 0, false);
        // The play time reported follows the search.
        m_nSavedTime = f.time;
        return stop;
      };
    }
    steps.gap = [this, ch](int32_t next) { CheckGap(ch, next); };
    steps.draw = [this, ch](const FrameRecord& frame) { ShowFrame(ch, frame); };
    const CPlayChannel::Shown shown = slot.ShowDue(view, steps, m_nShowFrom);
    burst = burst || shown.burst;
    if (!shown.ended) allEnded = false;
    if (!shown.drawn) continue;
    if (shown.gapOver) PostToVideo(kMsgRecordingGap, ch, 0);
    AdaptDropMode(ch);
    m_bSkipped = false;
    drawn = true;
  }
  m_nStepShows = -1;
  m_bBurstHold = burst;
  if (drawn) DisplayChanged();
  if (anyShown && allEnded && m_nEngineState.load() == kStatePlaying) {
    if (m_bFastSearch) {
      m_msgQueue.Post(kCmdFastSearch, 0, 0, false);
    } else {
      OnPlayedOut();
    }
  }
}

void CPlayEngine::CheckGap(int ch, int32_t next) {
  if (!CPlayChannel::IsGap(next, m_clock.Time(), m_fSpeed.load())) return;
  if (m_bAutoSkip.load() && GetOpenChannelCount() == 1) {
    SetClock(next);
    m_bSkipped = true;
  } else {
    m_pChannel[ch]->MarkWaiting();
    PostToVideo(kMsgRecordingGap, ch, 1);
  }
}

void CPlayEngine::ShowFrame(int ch, const FrameRecord& frame) {
  CPlayChannel& slot = *m_pChannel[ch];
  CPlayChannel::Drawable d;
  if (!slot.PrepareDraw(frame, m_filters.DisplayCopy(), m_renderer, d)) return;
  const int w = d.width, h = d.height;
  OsdValues osd;
  const bool withOsd = slot.Source() && m_filters.HasOsd();
  if (withOsd) osd = ReadOsdValues(*slot.Source(), slot.Camera(), GetPlayDateTime());
  const bool selected = ch == m_nSelChannel.load();
  // The decoder's frame is never written: null when no step changes it,
  // else the filters' copy.
  const BYTE* pic = d.bytes ? m_filters.ForDisplay(ch, selected, d.bytes, w, h, withOsd ? &osd : nullptr)
                            : m_filters.ForDisplay(ch, selected, d.picture, w, h, withOsd ? &osd : nullptr);
  ++m_nShownPictures;
  {
    clientkit::CCritSecLock hook(m_showHookLock);
    if (m_showHook) {
      const BYTE* seen = pic;
      if (!seen) {
        m_hookBytes.resize(static_cast<size_t>(w) * h * 3 / 2);
        seen = CopyPicturePlanes(d.picture, w, h, m_hookBytes.data()) ? m_hookBytes.data() : nullptr;
      }
      if (seen) m_showHook(ch, seen, w, h, frame.time);
    }
  }
  if (pic) {
    m_output->QueueFrame(slot.DisplaySlot(), pic, static_cast<int>(static_cast<size_t>(w) * h * 3 / 2), FALSE);
  } else {
    m_output->QueueFrame(slot.DisplaySlot(), d.picture);
  }
}

void CPlayEngine::OnPicture(void* owner, const clientkit::CDecodedPicture& picture, clientkit::AVFrameInfo* info,
                            void* context) {
  auto* self = static_cast<CPlayEngine*>(context);
  if (!self || !info) return;
  int ch = static_cast<int>(reinterpret_cast<intptr_t>(owner));
  if (ch == 16) ch = 0;
  if (ch < 0 || ch >= kPlayerChannels) return;
  if (!self->m_pChannel[ch]->OnPicture(picture, *info, self->m_nMaxSurfaceWidth.load(), self->m_bReverse.load()))
    return;
  self->PictureIn();
}

void CPlayEngine::OnFrame(void* owner, BYTE* data, int size, clientkit::AVFrameInfo* info, int channels, int sampleRate,
                          void* context) {
  auto* self = static_cast<CPlayEngine*>(context);
  if (!self || !info) return;
  int ch = static_cast<int>(reinterpret_cast<intptr_t>(owner));
  if (ch == 16) ch = 0;
  if (ch < 0 || ch >= kPlayerChannels) return;
  const bool reverse = self->m_bReverse.load();
  // Audio is played only of the selected channel, forward at 1x.
  const bool audio = ch == self->m_nSelChannel.load() && !reverse && self->m_fSpeed.load() == 1.0f;
  if (!self->m_pChannel[ch]->OnFrame(data, size, *info, channels, sampleRate, self->m_nMaxSurfaceWidth.load(), reverse,
                                     audio ? &self->m_audio : nullptr)) {
    return;
  }
  self->PictureIn();
}

void CPlayEngine::PictureIn() {
  ++m_nDecodedPictures;
  // A picture wakes a sleeping engine: paused, it may be the one a seek
  // or a step reached.
  m_dwLastActivity = Now();
  if (m_bAsleep.load()) m_hTimerEvent.Set();
}

}  // namespace replon
