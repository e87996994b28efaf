/*
 * Turns rectangles drawn on the search picture into the coordinates of the decoded picture and
 * runs the current detector over each picture handed in. The setters keep a copy of the rectangle
 * and zones as drawn and pass a scaled copy to the current detector. AnalysePicture scales the
 * kept copy again when the picture size changes or was unknown at setup, then either reports the
 * hit to its caller or lists it. Kept values are copied out under m_searchLock, and detectors and
 * the result list are called after it is released.
 */
#include "Replon/engine/FastSearch.h"

#include <cmath>
#include <cstdio>

namespace replon {

namespace {

// Adding 0.5 before the cast rounds non-negative values to the nearest pixel: 100 from width 704
// to 1920 is 272.7 and gives 273.
int Scale(int v, int to, int from) {
  return static_cast<int>(static_cast<float>(v) * static_cast<float>(to) / static_cast<float>(from) + 0.5f);
}

// r from a picture of fromW x fromH to one of toW x toH; as it is while
// either size is unknown.
DetectRect ScaleRect(const DetectRect& r, int toW, int toH, int fromW, int fromH) {
  if (toW <= 0 || toH <= 0 || fromW <= 0 || fromH <= 0) return r;
  return DetectRect{Scale(r.left, toW, fromW), Scale(r.top, toH, fromH), Scale(r.right, toW, fromW),
                    Scale(r.bottom, toH, fromH)};
}

}  // namespace

CFastSearch::CFastSearch() {
  for (int k = 0; k < kDetectors; ++k) m_pDetector[k] = CreateEventDetector(k);
}

DetectRect CFastSearch::ToPicture(const DetectRect& r, int width, int height) const {
  int s = 0, t = 0;
  GetSearchPictureSize(s, t);
  return ScaleRect(r, width, height, s, t);
}

DetectRect CFastSearch::FromPicture(const DetectRect& r, int width, int height) const {
  int s = 0, t = 0;
  GetSearchPictureSize(s, t);
  return ScaleRect(r, s, t, width, height);
}

IEventDetector* CFastSearch::GetEventDetector(int kind) {
  return kind >= 0 && kind < kDetectors ? m_pDetector[kind].get() : nullptr;
}

// An unknown kind leaves the selection alone, so m_nDetector stays within 0-4 and NoteUnconverted
// can index with it unchecked.
void CFastSearch::SelectEventDetector(int kind) {
  if (kind >= 0 && kind < kDetectors && m_pDetector[kind]) m_nDetector = kind;
}

void CFastSearch::ConfigureEventDetector(const int* values, int count) {
  if (IEventDetector* d = Current()) d->SetParameters(values, count);
}

int CFastSearch::GetDetectorParameters(int* values) {
  IEventDetector* d = Current();
  return d ? d->GetParameters(values) : 0;
}

void CFastSearch::SetResultList(ResultList list) {
  clientkit::CCritSecLock lock(m_searchLock);
  m_resultList = std::move(list);
}

void CFastSearch::SetSearchPictureSize(int width, int height) {
  clientkit::CCritSecLock lock(m_searchLock);
  m_nSearchWidth = width;
  m_nSearchHeight = height;
}

void CFastSearch::GetSearchPictureSize(int& width, int& height) const {
  clientkit::CCritSecLock lock(m_searchLock);
  width = m_nSearchWidth;
  height = m_nSearchHeight;
}

BOOL CFastSearch::SetDetectionRect(const DetectRect& rect, int width, int height) {
  {
    clientkit::CCritSecLock lock(m_searchLock);
    m_detectRect = rect;
  }
  IEventDetector* d = Current();
  if (!d) return FALSE;
  NoteUnconverted(width, height);
  const DetectRect p = ToPicture(rect, width, height);
  return d->SetDetectionRect(p.left, p.top, p.right, p.bottom);
}

// Read back from the detector, not from m_detectRect, so rounding can show: 101 drawn at width 704
// becomes 51 at width 352 and returns as 102. Without a detector rect is left untouched.
void CFastSearch::GetDetectionRect(DetectRect& rect, int width, int height) {
  IEventDetector* d = Current();
  if (!d) return;
  DetectRect p;
  d->GetDetectionRect(p);
  rect = FromPicture(p, width, height);
}

void CFastSearch::SetDetectionRegions(int kind, DetectRect* rects, int count, int width, int height) {
  if (count < 0 || (count > 0 && !rects)) count = 0;
  {
    clientkit::CCritSecLock lock(m_searchLock);
    m_nRegionCount = count;
    // Stored before the loop below overwrites rects, so m_regions stays in search picture
    // coordinates and can be scaled again for another size.
    m_regions.assign(rects, rects + count);
  }
  NoteUnconverted(width, height);
  std::vector<DetectRect> converted;
  for (int i = 0; i < count; ++i) {
    rects[i] = ToPicture(rects[i], width, height);
    converted.push_back(rects[i]);
  }
  if (IEventDetector* d = Current()) d->SetRegions(kind, converted, count);
}

int CFastSearch::GetDetectionRegions(int kind, std::vector<DetectRect>& rects, int width, int height) {
  IEventDetector* d = Current();
  if (!d) return 0;
  const int count = d->GetRegions(kind, rects);
  for (DetectRect& r : rects) r = FromPicture(r, width, height);
  return count;
}

void CFastSearch::NoteUnconverted(int width, int height) {
  if (width <= 0 || height <= 0) m_bUnconverted[m_nDetector.load()] = true;
}

void CFastSearch::Restart() {
  if (IEventDetector* d = Current()) d->Reset();
}

void CFastSearch::FitToPicture(IEventDetector& d, int width, int height) {
  DetectRect rect;
  std::vector<DetectRect> regions;
  int count = 0;
  {
    clientkit::CCritSecLock lock(m_searchLock);
    rect = m_detectRect;
    regions = m_regions;
    count = m_nRegionCount;
  }
  // ToPicture takes m_searchLock itself, so the conversion works on the copies after the block
  // above has released it.
  for (DetectRect& r : regions) r = ToPicture(r, width, height);
  rect = ToPicture(rect, width, height);
  d.SetRegions(0, regions, count);
  d.SetDetectionRect(rect.left, rect.top, rect.right, rect.bottom);
  d.SetPictureSize(width, height);
  d.Reset();
}

bool CFastSearch::AnalysePicture(const FrameRecord& frame, const clientkit::CDateTime& begin) {
  // Read once, so the flag and the detector belong to the same kind even if the selection changes
  // meanwhile.
  const int kind = m_nDetector.load();
  IEventDetector* d = GetEventDetector(kind);
  if (!d) return false;
  // Read and cleared in one step, so one setup without a picture size causes one refit.
  const bool unconverted = m_bUnconverted[kind].exchange(false);
  if (unconverted || d->GetWidth() != frame.width || d->GetHeight() != frame.height) {
    FitToPicture(*d, frame.width, frame.height);
  }
  const int fps = frame.rate / 1000;
  // A detector at 25 keeps that rate for pictures at 20 to 30 and changes at 31. A rate below 1000
  // divides to 0 and is ignored.
  if (fps > 0 && std::abs(fps - d->GetFrameRate()) > 5) d->SetFrameRate(fps);
  const BYTE* picture = frame.picture ? frame.PlanarBytes(m_planes) : frame.data.data();
  // Must follow the PlanarBytes call, which fills m_planes.
  const int length = frame.picture ? static_cast<int>(m_planes.size()) : static_cast<int>(frame.data.size());
  if (!picture || d->Analyse(picture, length, frame.time) != 1) return false;
  if (m_bStopOnEvent.load()) return true;
  ListHit(frame.time, begin);
  return false;
}

void CFastSearch::ListHit(int32_t pictureTime, const clientkit::CDateTime& begin) {
  ResultList list;
  {
    clientkit::CCritSecLock lock(m_searchLock);
    list = m_resultList;
  }
  if (!list) return;
  // A hit at 65000 ms is listed at 63000, so with a begin of 10:00:00 the row reads 10:01:03.
  const int32_t at = HitListTime(pictureTime);
  clientkit::CDateTime t;
  t = begin + clientkit::CDateTimeSpan(0, 0, 0, 0, at);
  char text[64];
  snprintf(text, sizeof text, "%04d/%02d/%02d  %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
           t.GetMinute(), t.GetSecond());
  list(text, at);
}

}  // namespace replon
