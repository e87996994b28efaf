// The intelligent search's five event detectors (kinds 0-4: general
// motion, foreign object, missing object, focus lost, camera occlusion).
// Each looks at the luma of planar 4:2:0 pictures inside its zones (the
// whole picture when it has none) and says whether its event is present.
//
// Settings: sensitivity and interval (0-4, 2 by default; the parameters),
// zones, and an object rectangle whose area is the smallest object that
// counts (the detection rectangle). Times are the pictures' own.
//
// Not thread-safe: the engine thread analyses, the caller's thread sets
// up only while no search runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Types.h"

namespace replon {

struct DetectRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const DetectRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

enum EventKind : int {
  kEventMotion = 0,
  kEventForeign = 1,
  kEventMissing = 2,
  kEventFocusLost = 3,
  kEventOcclusion = 4
};

// Capabilities asked by the search dialog.
enum DetectorOption : int {
  kSupportsSensitivity = 0,
  kSupportsInterval = 1,
  kSupportsZones = 2,
  kSupportsWholePicture = 3,
  kSupportsObjectSize = 4,
};

class IEventDetector {
 public:
  virtual ~IEventDetector() = default;
  virtual void Reset() = 0;
  // 1 when the event is present in the picture.
  virtual int Analyse(const BYTE* data, int length, int32_t time) = 0;
  virtual void SetPictureSize(int width, int height) = 0;
  virtual void SetFrameRate(int fps) = 0;
  virtual void SetRegions(int kind, const std::vector<DetectRect>& regions, int count) = 0;
  // values[0] sensitivity, values[1] interval (each 0-4).
  virtual void SetParameters(const int* values, int count) = 0;
  virtual BOOL SetDetectionRect(int left, int top, int right, int bottom) = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetFrameRate() const = 0;
  virtual int GetRegions(int kind, std::vector<DetectRect>& regions) const = 0;
  // Fills two values; returns 2.
  virtual int GetParameters(int* values) const = 0;
  virtual void GetDetectionRect(DetectRect& rect) const = 0;
  virtual BOOL Supports(int option) const = 0;
};

// Null for a kind outside 0-4.
std::unique_ptr<IEventDetector> CreateEventDetector(int kind);

}  // namespace replon
