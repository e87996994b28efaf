// CFastSearch: a playback engine's intelligent fast search apart from its
// clock. It owns the five event detectors (EventDetector.h) and which one
// is current, what the search dialog drew (the zones and the object
// rectangle, in the search picture's coordinates) and the dialog's result
// list, and it analyses each decoded picture it is handed. The engine
// keeps the search's clock (its flag, the play time it reports, the stop
// command) and hands in what the search needs of it: the selected
// channel's picture size and the range's begin.
//
// Threads: the setters and getters run on the caller's (the dialog's)
// thread, AnalysePicture on the engine thread. The detector index and the
// stop-on-event flag are atomic; m_searchLock guards the members listed
// under it. The detectors themselves lock nothing: the dialog sets them
// up only while no search runs (its controls are off meanwhile).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Replon/engine/EventDetector.h"
#include "Replon/engine/PlayerRecords.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class CFastSearch {
 public:
  static constexpr int kDetectors = 5;
  // The dialog's result list: a row (its text, its item data in ms from the
  // range begin) per hit, added on the engine thread while it holds the
  // searched channel's lock, so the list hands the row on and calls
  // nothing of the engine.
  typedef std::function<void(const std::string& text, int32_t ms)> ResultList;

  // The five detectors made, the first current; a hit stops the search.
  CFastSearch();

  // Null for a kind outside 0-4. The detector stays owned here.
  IEventDetector* GetEventDetector(int kind);
  void SelectEventDetector(int kind);
  void ConfigureEventDetector(const int* values, int count);
  int GetDetectorParameters(int* values);
  void SetStopOnEvent(BOOL on) { m_bStopOnEvent = on != FALSE; }
  void SetResultList(ResultList list);
  void SetSearchPictureSize(int width, int height);
  void GetSearchPictureSize(int& width, int& height) const;

  // width and height below: the picture the detector looks at (the
  // selected channel's last one); 0 while none is known, and then the
  // detector gets the zones and the rectangle converted at the first
  // picture analysed.
  BOOL SetDetectionRect(const DetectRect& rect, int width, int height);
  void GetDetectionRect(DetectRect& rect, int width, int height);
  // rects are converted in place to picture coordinates.
  void SetDetectionRegions(int kind, DetectRect* rects, int count, int width, int height);
  int GetDetectionRegions(int kind, std::vector<DetectRect>& rects, int width, int height);

  // A search begins: the current detector forgets what it learned.
  void Restart();
  // One decoded picture of the searched channel; begin is the range's
  // begin, which the listed rows count from. True when the search stops at
  // this picture (a hit while stop-on-event is set); otherwise a hit goes
  // to the result list.
  bool AnalysePicture(const FrameRecord& frame, const clientkit::CDateTime& begin);

  // Search picture to a picture of width x height, and back.
  DetectRect ToPicture(const DetectRect& r, int width, int height) const;
  DetectRect FromPicture(const DetectRect& r, int width, int height) const;
  // The time a hit is listed at: 2 s before its picture, not before 0.
  static int32_t HitListTime(int32_t pictureTime) { return pictureTime > 2000 ? pictureTime - 2000 : 0; }

 private:
  IEventDetector* Current() { return GetEventDetector(m_nDetector.load()); }
  // The stored zones and rectangle, in the picture's size, to a detector
  // that was set up for another size.
  void FitToPicture(IEventDetector& d, int width, int height);
  // Zones or a rectangle go to the current detector without a picture size.
  void NoteUnconverted(int width, int height);
  void ListHit(int32_t pictureTime, const clientkit::CDateTime& begin);

  // Engine thread: a picture held as the decoder's frame, as bytes.
  std::vector<BYTE> m_planes;
  // Set once at construction.
  std::unique_ptr<IEventDetector> m_pDetector[kDetectors];
  // Per detector: given zones or a rectangle while no picture size was
  // known, so what it holds is still in the search picture's coordinates.
  std::atomic<bool> m_bUnconverted[kDetectors] = {};

  std::atomic<int> m_nDetector{0};
  std::atomic<bool> m_bStopOnEvent{true};

  // Guarded by m_searchLock: the result list, and the search picture size
  // with the rectangle and the zones in its coordinates.
  mutable clientkit::CCriticalSection m_searchLock;
  ResultList m_resultList GUARDED_BY(m_searchLock);
  int m_nSearchWidth GUARDED_BY(m_searchLock) = 0;
  int m_nSearchHeight GUARDED_BY(m_searchLock) = 0;
  DetectRect m_detectRect GUARDED_BY(m_searchLock);
  std::vector<DetectRect> m_regions GUARDED_BY(m_searchLock);
  int m_nRegionCount GUARDED_BY(m_searchLock) = 0;
};

}  // namespace replon
