// Where the playback grid's panes, dividers, frames, badges and text
// areas lie for a layout (0 search view, 1 actual size, 2 single pane,
// 3 2x2, 4 3x3, 5 4x4) in a client area, the zoom indicator's boxes and
// label, the rotation of long POS texts and the 4:3 grid of a full-screen
// monitor. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "clientkit/render/RenderTypes.h"

namespace replon {

using clientkit::POINT;
using clientkit::RECT;

constexpr int kGridLayouts = 6;

// Panes per side: 1, 1, 1, 2, 3, 4; 0 for any other layout (nothing is hit
// or drawn).
int GridDimension(int layout);

// The pane under (x, y) in a client area of width x height for n > 1
// (row-major; may lie past the last pane for a point outside the area).
int PaneAt(int n, int x, int y, int width, int height);

// A pane's rectangle as the quadrant test and the text area see it: one
// pixel inside the pane's cell; the whole client area for n == 1.
RECT PaneInnerRect(int n, int pane, int width, int height);

// Quadrant of a point in a pane rectangle: 1 top-left, 2 top-right,
// 3 bottom-left, 4 bottom-right, -1 outside. A point on a centre line
// counts to the left or upper half.
int QuadrantOf(const RECT& pane, int x, int y);

// Rounds as the drawing does: adds 0.5 and truncates toward zero.
inline int RoundHalf(double v) { return static_cast<int>(v + 0.5); }

// The state badge of a pane with a picture of pictureW x pictureH, drawn
// at the pane's top-right corner.
RECT BadgeRect(int n, int pane, int width, int height, int pictureW, int pictureH);

// Each divider is two adjacent lines across the whole area; none for
// layouts 0..2. Each entry is a segment (x0, y0) - (x1, y1).
struct GridLine {
  int x0, y0, x1, y1;
};
std::vector<GridLine> DividerLines(int layout, int width, int height);

// The two nested rectangles of the selected pane's frame (layouts 3..5).
void SelectedFrameRects(int n, int pane, int width, int height, RECT& outer, RECT& inner);

// The frame two pixels outside the search picture centred in the area.
RECT SearchPictureRect(int width, int height, int pictureW, int pictureH);

// The zoom indicator: the box at 90..99 % of the text area and, inside it,
// the visible part for a view at (x, y) of scale s (fractions).
void ZoomIndicatorRects(const RECT& area, float x, float y, float s, RECT& box, RECT& view);
// The factor 1 / s^2 as "%.1fx".
std::string ZoomFactorText(float s);

// The POS lines skipped when count lines do not fit in fit: the range
// [first, last] of 1-based line numbers, or first > last when none are.
// fixed leading lines stay; the rest rotates every period seconds by the
// seconds part s of the time since the entry's start.
void PosSkippedLines(int count, int fit, int fixed, int period, int seconds, int& first, int& last);

// The 4:3 grid inside a monitor of width x height, relative to the
// monitor's top-left: bars above and below, or left and right.
RECT FullScreenGridRect(int width, int height);

}  // namespace replon
