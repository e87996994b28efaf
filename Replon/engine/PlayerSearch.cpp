// The intelligent fast search of CH264Player: the detectors' set-up in the
// search picture's coordinates, and the analysis of every decoded picture
// of the selected channel while the clock stands still.
#include <cmath>
#include <cstdio>

#include "Replon/engine/H264Player.h"

namespace replon {

namespace {

int Scale(int v, int to, int from) {
  return static_cast<int>(static_cast<float>(v) * static_cast<float>(to) / static_cast<float>(from) + 0.5f);
}

}  // namespace

DetectRect CH264Player::ToPicture(const DetectRect& r, int width, int height) const {
  int s = 0, t = 0;
  GetSearchPictureSize(s, t);
  if (s <= 0 || t <= 0 || width <= 0 || height <= 0) return r;
  return DetectRect{Scale(r.left, width, s), Scale(r.top, height, t), Scale(r.right, width, s),
                    Scale(r.bottom, height, t)};
}

DetectRect CH264Player::FromPicture(const DetectRect& r, int width, int height) const {
  int s = 0, t = 0;
  GetSearchPictureSize(s, t);
  if (s <= 0 || t <= 0 || width <= 0 || height <= 0) return r;
  return DetectRect{Scale(r.left, s, width), Scale(r.top, t, height), Scale(r.right, s, width),
                    Scale(r.bottom, t, height)};
}

IEventDetector* CH264Player::GetEventDetector(int kind) {
  return kind >= 0 && kind < 5 ? m_pDetector[kind].get() : nullptr;
}

void CH264Player::SelectEventDetector(int kind) {
  if (kind >= 0 && kind < 5 && m_pDetector[kind]) m_nDetector = kind;
}

void CH264Player::ConfigureEventDetector(const int* values, int count) {
  if (IEventDetector* d = GetEventDetector(m_nDetector.load())) d->SetParameters(values, count);
}

int CH264Player::GetDetectorParameters(int* values) {
  IEventDetector* d = GetEventDetector(m_nDetector.load());
  return d ? d->GetParameters(values) : 0;
}

void CH264Player::SetResultList(ResultList list) {
  clientkit::CCritSecLock lock(m_searchLock);
  m_resultList = std::move(list);
}

void CH264Player::SetSearchPictureSize(int width, int height) {
  {
    clientkit::CCritSecLock lock(m_searchLock);
    m_nSearchWidth = width;
    m_nSearchHeight = height;
  }
  m_renderer.SetSearchViewSize(width, height);
}

void CH264Player::GetSearchPictureSize(int& width, int& height) const {
  clientkit::CCritSecLock lock(m_searchLock);
  width = m_nSearchWidth;
  height = m_nSearchHeight;
}

BOOL CH264Player::SetDetectionRect(const DetectRect& rect) {
  {
    clientkit::CCritSecLock lock(m_searchLock);
    m_detectRect = rect;
  }
  IEventDetector* d = GetEventDetector(m_nDetector.load());
  if (!d) return FALSE;
  const int sel = m_nSelChannel.load();
  const DetectRect p = ToPicture(rect, GetVideoWidth(sel), GetVideoHeight(sel));
  return d->SetDetectionRect(p.left, p.top, p.right, p.bottom);
}

void CH264Player::GetDetectionRect(DetectRect& rect) {
  IEventDetector* d = GetEventDetector(m_nDetector.load());
  if (!d) return;
  DetectRect p;
  d->GetDetectionRect(p);
  const int sel = m_nSelChannel.load();
  rect = FromPicture(p, GetVideoWidth(sel), GetVideoHeight(sel));
}

void CH264Player::SetDetectionRegions(int kind, DetectRect* rects, int count) {
  if (count < 0 || (count > 0 && !rects)) count = 0;
  {
    clientkit::CCritSecLock lock(m_searchLock);
    m_nRegionCount = count;
    m_regions.assign(rects, rects + count);
  }
  const int sel = m_nSelChannel.load();
  const int w = GetVideoWidth(sel), h = GetVideoHeight(sel);
  std::vector<DetectRect> converted;
  for (int i = 0; i < count; ++i) {
    rects[i] = ToPicture(rects[i], w, h);
    converted.push_back(rects[i]);
  }
  if (IEventDetector* d = GetEventDetector(m_nDetector.load())) d->SetRegions(kind, converted, count);
}

int CH264Player::GetDetectionRegions(int kind, std::vector<DetectRect>& rects) {
  IEventDetector* d = GetEventDetector(m_nDetector.load());
  if (!d) return 0;
  const int count = d->GetRegions(kind, rects);
  const int sel = m_nSelChannel.load();
  for (DetectRect& r : rects) r = FromPicture(r, GetVideoWidth(sel), GetVideoHeight(sel));
  return count;
}

void CH264Player::StartFastSearch() {
  if (m_nPlayMode.load() != kModeSearch) return;
  m_nPlayState = kStatePlaying;
  m_msgQueue.Post(kCmdFastSearch, 1, 0, false);
}

void CH264Player::StopFastSearch() { m_msgQueue.Post(kCmdFastSearch, 0, 0, false); }

void CH264Player::OnCmdFastSearch(bool on) {
  if (!IsChannelOpen(m_nSelChannel.load())) return;
  if (on) {
    m_bReverse = false;
    if (IEventDetector* d = GetEventDetector(m_nDetector.load())) d->Reset();
    m_fSpeed = 8.0f;
    m_nSavedTime = m_nPlayTime.load();
    m_nPlayTime = 2147483647;
    m_bFastSearch = true;
    m_nEngineState = kStatePlaying;
    return;
  }
  // A second stop (the end of the channel and a hit on one tick) would
  // put the clock at 0.
  if (!m_bFastSearch.load()) return;
  m_fSpeed = 1.0f;
  m_nPlayTime = m_nSavedTime.load();
  m_bFastSearch = false;
  m_nSavedTime = 0;
  if (m_nEngineState.load() == kStatePlaying) {
    m_nPlayState = kStatePaused;
    OnCmdPause(-1);
  }
}

bool CH264Player::AnalysePicture(int, const FrameRecord& frame) {
  IEventDetector* d = GetEventDetector(m_nDetector.load());
  if (!d || !m_bFastSearch.load()) return false;
  const int w = frame.width, h = frame.height;
  if (d->GetWidth() != w || d->GetHeight() != h) {
    DetectRect rect;
    std::vector<DetectRect> regions;
    int count = 0;
    {
      clientkit::CCritSecLock lock(m_searchLock);
      rect = m_detectRect;
      regions = m_regions;
      count = m_nRegionCount;
    }
    for (DetectRect& r : regions) r = ToPicture(r, w, h);
    rect = ToPicture(rect, w, h);
    d->SetRegions(0, regions, count);
    d->SetDetectionRect(rect.left, rect.top, rect.right, rect.bottom);
    d->SetPictureSize(w, h);
    d->Reset();
  }
  const int fps = frame.rate / 1000;
  if (fps > 0 && std::abs(fps - d->GetFrameRate()) > 5) d->SetFrameRate(fps);
  bool stop = false;
  if (d->Analyse(frame.data.data(), static_cast<int>(frame.data.size()), frame.time) == 1) {
    if (m_bStopOnEvent.load()) {
      m_msgQueue.Post(kCmdFastSearch, 0, 0, false);
      stop = true;
    } else {
      ResultList list;
      {
        clientkit::CCritSecLock lock(m_searchLock);
        list = m_resultList;
      }
      if (list) {
        const int32_t at = HitListTime(frame.time);
        clientkit::CDateTime t;
        t = GetBeginDateTime() + clientkit::CDateTimeSpan(0, 0, 0, 0, at);
        char text[64];
        snprintf(text, sizeof text, "%04d/%02d/%02d  %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(),
                 t.GetHour(), t.GetMinute(), t.GetSecond());
        list(text, at);
      }
    }
  }
  m_nSavedTime = frame.time;
  return stop;
}

}  // namespace replon
