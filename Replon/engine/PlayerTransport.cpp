// Transport commands of CPlayEngine and the engine-wide drop mode.
#include <cstring>

#include "Replon/engine/PlayEngine.h"

namespace replon {

void CPlayEngine::SetDropMode(int mode) {
  const int prev = m_nDropMode.load();
  if (mode == prev) return;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch)) continue;
    m_pChannel[ch]->SetDropMode(mode);
    if (prev == 2) m_pChannel[ch]->ResumeData();
  }
  m_nDropMode = mode;
  ++m_nDropModeChanges;
  m_dwLagSmallSince = Now();
  if (prev == 2) OnCmdSeek(true, m_clock.Time());
}

void CPlayEngine::AdaptDropMode(int ch) {
  if (m_bFastSearch || m_bSkipped) return;
  const int32_t lag = m_pChannel[ch]->Lag(m_clock.Time(), m_bReverse.load());
  const int mode = m_nDropMode.load();
  // With key frames only the picture shown trails the clock by up to a
  // key-frame interval, however fast the decoder: no measure there.
  if (lag > kLagSmallMs && mode < 2) m_dwLagSmallSince = Now();
  if (lag <= kLagRaiseMs) return;
  if (mode == 0) {
    SetDropMode(1);
  } else if (mode == 1) {
    // Back on key frames soon after leaving them: wait longer next time.
    if (m_bLeftKeyFrames && m_nKeyFrameReturns < kLagCalmDoublings) ++m_nKeyFrameReturns;
    SetDropMode(2);
  }
}

void CPlayEngine::LowerDropModeWhenCalm() {
  // Nothing else lowers the mode while playing forward at 1x or slower, so
  // one stall would leave the play on key frames for good. Every frame
  // again after a while on key frames (twice as long after each return to
  // them), and back to mode 0 once every channel has kept up. Above 1x the
  // speed owns the mode; backward, a re-seek would turn the play forward.
  const int mode = m_nDropMode.load();
  if (mode == 0 || m_nEngineState.load() != kStatePlaying || m_bFastSearch || m_bReverse.load() ||
      m_fSpeed.load() > 1.0f || IsExporting()) {
    return;
  }
  const DWORD calm = mode == 2 ? kLagCalmMs << m_nKeyFrameReturns : kLagCalmMs;
  if (Now() - m_dwLagSmallSince < calm) return;
  SetDropMode(mode - 1);
  m_bLeftKeyFrames = mode == 2;
}

void CPlayEngine::TurnAround(int time, bool switchMode) {
  // What was decoded for the other direction is of no use in this one.
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch)) continue;
    RestartChannel(ch, time, true, switchMode);
  }
}

void CPlayEngine::TurnForward() {
  m_bReverse = false;
  const int clock = m_clock.Time();
  TurnAround(clock, true);
  m_nShowFrom = clock;
}

void CPlayEngine::OnCmdPlay(int channel) {
  // Backward (playing, or paused by a step back): forward again from the
  // clock, with every frame.
  const bool turning = m_bReverse.load();
  if (turning) TurnForward();
  if (!turning || m_nEngineState.load() != kStatePlaying) {
    m_bReverse = false;
    for (int ch = 0; ch < kPlayerChannels; ++ch) {
      if ((channel >= 0 && ch != channel) || !IsChannelOpen(ch)) continue;
      m_pChannel[ch]->Play(&CPlayEngine::OnFrame, this);
    }
    m_sound.Open();
    OnCmdSetOption(kOptSpeed, 0x3F800000);  // 1.0f
    SetDropMode(0);
    m_nKeyFrameReturns = 0;
    m_bLeftKeyFrames = false;
    m_nEngineState = kStatePlaying;
  }
  m_bReverse = false;
}

void CPlayEngine::OnCmdPause(int channel) {
  if (m_nEngineState.load() != kStatePlaying) return;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if ((channel >= 0 && ch != channel) || !IsChannelOpen(ch)) continue;
    m_pChannel[ch]->Source()->Pause();
  }
  if (channel < 0) {
    m_nEngineState = kStatePaused;
    m_sound.Pause();
  }
  OnCmdSetOption(kOptSpeed, 0x3F800000);
}

void CPlayEngine::OnCmdStop(int channel) {
  if (m_nEngineState.load() == kStateStopped) return;
  m_nEngineState = kStateStopped;
  m_nShowFrom = 0;
  m_sound.Close();
  SetClock(0);
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if ((channel >= 0 && ch != channel) || !IsChannelOpen(ch)) continue;
    CPlayChannel& c = *m_pChannel[ch];
    // Before the seek: what its decoding finds of the data's end stands.
    c.ResumeData();
    RestartChannel(ch, 0, true, true);
    c.Source()->Stop();
  }
  // The start's picture, where the clock stands now: not the last one
  // played left on screen.
  m_bRedraw = true;
}

void CPlayEngine::OnCmdPlayBackward() {
  ResetSound();
  // From the picture shown, which may lie up to a frame interval (more
  // while the decoder lags) before the clock: backward the tick shows the
  // first picture at or after the clock, and from the clock itself that
  // could be the one after the picture on the screen.
  const int sel = StepChannel();
  const int32_t shown = sel >= 0 ? m_pChannel[sel]->ShownTime() : 0;
  if (shown > 0 && shown < m_clock.Time()) SetClock(shown);
  TurnAround(m_clock.Time(), true);
  m_bReverse = true;
  m_nEngineState = kStatePlaying;
}

int CPlayEngine::StepChannel() const {
  const int sel = m_nSelChannel.load();
  if (sel >= 0 && sel < kPlayerChannels && IsChannelOpen(sel)) return sel;
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (IsChannelOpen(ch)) return ch;
  }
  return -1;
}

void CPlayEngine::OnCmdStepForward(int jump) {
  if (jump > 0) {
    if (m_clock.Time() + jump > m_nEndTime.load() && ReachesUnlisted()) {
      // Past a range still being recorded: its newest picture there is.
      OnCmdSeek(true, m_nEndTime.load());
    } else if (m_clock.Time() + jump > m_nEndTime.load()) {
      m_nPlayState = kStateStopped;
      OnCmdStop(-1);
    } else {
      OnCmdSeek(true, m_clock.Time() + jump);
    }
    return;
  }
  m_nPlayState = kStatePaused;
  OnCmdPause(-1);
  const int interval = FrameInterval();
  const int ch = StepChannel();
  const bool turning = m_bReverse.load();
  if (turning) TurnForward();
  // The next picture itself: stamped as they came, pictures lie a frame
  // interval apart only on average, and a burst's alike.
  int32_t next = 0;
  bool found = ch >= 0 && m_pChannel[ch]->NextPicture(turning, next);
  // Past the last picture listed: what the recorder closed since.
  if (!found && ch >= 0 && m_pChannel[ch]->EndOfData() && ReachesUnlisted()) {
    found = RelistRange() && m_pChannel[ch]->NextPicture(true, next);
    if (!found) return;  // the last picture stays
  }
  if (found) {
    SetClock(std::min(next, m_nEndTime.load()));
    m_nShowFrom = m_clock.Time();
    m_nStepShows = ch;
  } else if (interval != 0) {
    AdvanceClock(1000000 / interval);
  }
}

void CPlayEngine::OnCmdStepBackward(int jump) {
  if (jump > 0) {
    OnCmdSeek(true, std::max(0, m_clock.Time() - jump));
  } else {
    m_nPlayState = kStatePaused;
    OnCmdPause(-1);
    const int interval = FrameInterval();
    const int ch = StepChannel();
    const int32_t shown = ch >= 0 ? m_pChannel[ch]->ShownTime() : m_clock.Time();
    if (!m_bReverse.load()) {
      m_bReverse = true;
      // Decoded from the key picture before it up to the picture shown.
      TurnAround(std::max(0, std::min(m_clock.Time(), shown)), false);
    }
    int32_t previous = 0;
    if (ch >= 0 && m_pChannel[ch]->PreviousPicture(View(), previous, m_nShowFrom)) {
      SetClock(std::max(previous, 0));
      m_nStepShows = ch;
    } else if (interval != 0) {
      RetreatClock(1000000 / interval);
    }
  }
  m_clock.MarkMoved();
}

void CPlayEngine::OnCmdSeek(bool precise, int time) {
  SetClock(time);
  // The caller only waits for the clock; the channels follow.
  if (m_bSeekWaiting.exchange(false)) m_hDoneEvent.Set();
  ResetSound();
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if (!IsChannelOpen(ch) || !m_pChannel[ch]->Source()->CanSeek()) continue;
    RestartChannel(ch, time, precise, true);
    // After the seek: whatever end its decoding ran into, the tick reads on.
    m_pChannel[ch]->ResumeData();
  }
  m_bReverse = false;
  // Into minutes the range's listing did not reach: what closed since, or
  // the last picture there is.
  if (time > m_nListedEnd.load() && ReachesUnlisted()) OnPlayedOut();
}

void CPlayEngine::OnCmdSetOption(int kind, intptr_t value) {
  switch (kind) {
    case kOptPlayMode:
      m_nPlayMode = static_cast<int>(value);
      if (value == kModeSearch) {
        m_nPlayState = kStatePaused;
        OnCmdPause(-1);
      } else if (value == kModeBrowse) {
        OnCmdSeek(true, m_clock.Time());
      }
      break;
    case kOptSpeed: {
      const uint32_t bits = static_cast<uint32_t>(value);
      float speed;
      memcpy(&speed, &bits, 4);
      if (m_nDropMode.load() != 2 || speed < m_fSpeed.load()) SetDropMode(speed > 1.0f ? 1 : 0);
      m_fSpeed = speed;
      m_nKeyFrameReturns = 0;
      m_bLeftKeyFrames = false;
      break;
    }
    case kOptLayout:
      m_renderer.SetLayout(static_cast<int>(value));
      DisplayChanged();
      break;
    case kOptSelChannel: {
      const int ch = static_cast<int>(value);
      ResetSound();
      if (ch >= 0 && ch < kPlayerChannels) m_renderer.SetSelectedChannel(m_pChannel[ch]->DisplaySlot());
      m_nSelChannel = ch;
      m_audio.Clear();
      if (m_filters.PostProcessApplies(true)) m_bRedraw = true;
      DisplayChanged();
      break;
    }
    case kOptAutoSkip: m_bAutoSkip = value != 0; break;
    default: break;
  }
}

void CPlayEngine::OnCmdDropAudio(bool drop, int channel) {
  for (int ch = 0; ch < kPlayerChannels; ++ch) {
    if ((channel >= 0 && ch != channel) || !IsChannelOpen(ch)) continue;
    m_pChannel[ch]->Source()->SetDropAudio(drop);
  }
}

}  // namespace replon
