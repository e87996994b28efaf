// Where the video screen window draws what it adds to the picture: pane
// separators, full-screen placement, status and event text boxes, the
// recording icon, the zoom indicator's mini-map and label, and which POS
// lines show. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientkit/render/RenderTypes.h"

namespace vistel {

using clientkit::RECT;

// Grid cells per side of a layout index 0..12; 0 for another index.
int GridCellsOfLayout(int layout);

// One separator line, end points included; horizontal or vertical.
struct SeparatorLine {
  int x0, y0, x1, y1;
};
// The separator lines of a layout in a W x H client area (each separator
// is two adjacent lines); none for layout 0 or an index outside 0..12.
std::vector<SeparatorLine> SeparatorLines(int layout, int width, int height);

// The 4:3 picture inside a monitor of width x height, relative to the
// monitor's top-left corner.
RECT FullScreenPicture(int width, int height);

// Quadrant of a point in a pane: 1 top-left, 2 top-right, 3 bottom-left,
// 4 bottom-right, -1 outside.
int QuadrantOf(const RECT& pane, int x, int y);

// A status text ("Stopped", "Connecting") shows for a camera in this state
// (0 idle, 1 connected, 2 connecting) with its tree item of this kind.
bool StatusTextShown(int state, bool waitingForFirstFrame, int kind);
// lost: the camera (or its recorder) was lost after it played and no
// picture came since: "Lost" through its tries, never an empty channel's
// "Stopped". stopped: the user stopped it, which no re-connection changes.
const char* StatusTextOf(int state, bool reconnecting, bool lost = false, bool stopped = false);

// A texture of texW x texH centred in the pane, at most pane height /
// heightDivisor high and, when fitWidth, at most the pane's width.
RECT CentredTextureRect(const RECT& pane, int texW, int texH, int heightDivisor, bool fitWidth);
// The recording icon in the pane's top-right corner, a twentieth of its width.
RECT RecordingIconRect(const RECT& pane, int iconW, int iconH);
// Texture name of a recording state (501..503); null for another state.
const char* RecordingIconName(int state);

// r = 1 / zoom ratio. The label ("%.1fx" of the squared ratio), empty when
// r is not a ratio a pane can have (0, negative, above 1, not a number).
std::string ZoomLabel(float r);
bool ZoomRatioValid(float r);
// The mini-map inside the indicator for the zoom window at (x, y) (fractions
// of the picture) and r.
RECT MiniMapRect(const RECT& indicator, float x, float y, float r);
// The mini-map frame is drawn at this millisecond count.
bool MiniMapFrameShown(uint64_t ms, bool digitalPtz);

// POS lines split at "\r\n"; line k (from 1) shows when k <= fixed or
// k > scrolled.
std::vector<std::string> SplitPosLines(const std::string& text);
inline bool PosLineShown(int k, int fixed, int scrolled) { return k <= fixed || k > scrolled; }

// The PTZ text of a click or drag in move mode, in the pane's 320 x 240
// grid; areaZoom false or a drag of 2 pixels or less gives "Move x y".
std::string PtzMouseCommand(const RECT& pane, int x0, int y0, int x, int y, bool areaZoom);

}  // namespace vistel
