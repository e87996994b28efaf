// The camera OSD lines and the POS transaction text burnt into exported
// and printed pictures: StampOverlay draws them into a 24-bit bottom-up
// BGR picture in place; FindPosRecord picks the transaction a frame shows.
//
// Threads: any (the export runs it on the engine thread); it reads only
// what it is given. Text needs the Qt application's fonts.
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/res/DateTime.h"

namespace replon {

// The look of one overlay: the viewer's settings of its section.
struct StampStyle {
  std::string faceName;
  int pointSize = 10;
  BOOL bold = 0;
  BOOL italic = 0;
  BOOL edge = 0;
  DWORD fontColor = 0xFFFFFF;  // COLORREF
  DWORD backgroundColor = 0;
  BOOL translucent = 0;
  int opacity = 255;
};

// What the two OSD lines say about the frame's camera.
struct StampCamera {
  int index = 0;  // 0-based; the lines show index + 1
  BOOL enabled = 1, showDate = 1, showTime = 1, showCameraNumber = 1, showCameraName = 1;
  int dateFormat = 0, timeFormat = 1;
  BOOL showBitRate = 0, showResolution = 0;
  std::string name;
  double bitRate = 0;
  int width = -1, height = -1, frameRate = 0;
};

struct StampPosRecord {
  int id = 0;  // camera id, or 10000 + camera index
  clientkit::CDateTime time;
  std::string description;  // lines split at "\r\n", ANSI code page
};

struct StampInput {
  StampStyle osd, pos;
  StampCamera camera;
  clientkit::CDateTime time;  // the frame's
  BOOL stampOsd = 0;
  BOOL stampPos = 0;
  const StampPosRecord* posRecord = nullptr;  // null or empty text: no POS lines
};

// The record a camera shows at time: of those with id == cameraId (or,
// for cameraId -2, id == 10000 + camera) and time in [record, record +
// window), the latest, the first of equal times; null when none.
// displaySeconds 0: a window of 365 days.
const StampPosRecord* FindPosRecord(const std::vector<StampPosRecord>& records, int cameraId,
                                    const clientkit::CDateTime& time, int camera, int displaySeconds);

// Draws the overlay into pixels (width x height x 3 bytes, rows bottom up,
// blue first). Background blend: byte = (old * (255 - a) + c * a) / 255,
// a the opacity when translucent, else 255.
void StampOverlay(BYTE* pixels, int width, int height, const StampInput& in);

// A POS text's lines: split at "\r\n" (a text without one is one line).
std::vector<std::string> SplitCrLf(const std::string& text);

// The pixel height of one overlay line of the style (what StampOverlay
// moves down by).
int StampLineHeight(const StampStyle& style);

}  // namespace replon
