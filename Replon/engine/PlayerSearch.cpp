// The fast search's side of CPlayEngine: the clock stands still while the
// selected channel's pictures go to the search (FastSearch.h) as fast as
// they decode, and the search's operations that need the selected
// channel's picture.
#include "Replon/engine/PlayEngine.h"

namespace replon {

void CPlayEngine::SetSearchPictureSize(int width, int height) {
  m_search.SetSearchPictureSize(width, height);
  m_renderer.SetSearchViewSize(width, height);
}

BOOL CPlayEngine::SetDetectionRect(const DetectRect& rect) {
  const int sel = m_nSelChannel.load();
  return m_search.SetDetectionRect(rect, GetVideoWidth(sel), GetVideoHeight(sel));
}

void CPlayEngine::GetDetectionRect(DetectRect& rect) {
  const int sel = m_nSelChannel.load();
  m_search.GetDetectionRect(rect, GetVideoWidth(sel), GetVideoHeight(sel));
}

void CPlayEngine::SetDetectionRegions(int kind, DetectRect* rects, int count) {
  const int sel = m_nSelChannel.load();
  m_search.SetDetectionRegions(kind, rects, count, GetVideoWidth(sel), GetVideoHeight(sel));
}

int CPlayEngine::GetDetectionRegions(int kind, std::vector<DetectRect>& rects) {
  const int sel = m_nSelChannel.load();
  return m_search.GetDetectionRegions(kind, rects, GetVideoWidth(sel), GetVideoHeight(sel));
}

void CPlayEngine::StartFastSearch() {
  if (m_nPlayMode.load() != kModeSearch) return;
  m_nPlayState = kStatePlaying;
  m_msgQueue.Post(kCmdFastSearch, 1, 0, false);
}

void CPlayEngine::StopFastSearch() { m_msgQueue.Post(kCmdFastSearch, 0, 0, false); }

void CPlayEngine::OnCmdFastSearch(bool on) {
  if (!IsChannelOpen(m_nSelChannel.load())) return;
  if (on) {
    m_bReverse = false;
    m_search.Restart();
    m_fSpeed = 8.0f;
    m_nSavedTime = m_clock.Time();
    m_clock.Place(2147483647);
    m_bFastSearch = true;
    m_nEngineState = kStatePlaying;
    return;
  }
  // A second stop (the end of the channel and a hit on one tick) would
  // put the clock at 0.
  if (!m_bFastSearch.load()) return;
  m_fSpeed = 1.0f;
  m_clock.Place(m_nSavedTime.load());
  m_bFastSearch = false;
  m_nSavedTime = 0;
  if (m_nEngineState.load() == kStatePlaying) {
    m_nPlayState = kStatePaused;
    OnCmdPause(-1);
  }
}

}  // namespace replon
