// The I/O status window's geometry without a toolkit: where the input
// (DI) and output (DO) grids go in a client area, how many pins each
// shows, when a scroll bar is needed and which pins a scroll position
// shows. All in pixels of the client area.
#pragma once

#include <vector>

namespace vistel {

struct IORect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const IORect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct IOArea {
  IORect box;     // the area's half of the content
  int count = 0;  // pins of the area
  int rows = 0;
  int columns = 0;
  int first = 0;       // first visible pin
  int visible = 0;     // visible pins from first
  int labelChars = 0;  // label width in characters
  int x0 = 0, y0 = 0;  // top-left of the first cell
  bool scroll = false;
  int scrollMax = 0;  // scroll range 0..scrollMax, one step a row
  IORect bar;         // the scroll bar, when shown

  // The top-left of visible cell i.
  int CellX(int i) const { return x0 + (columns > 0 ? i % columns : 0) * kPitchX; }
  int CellY(int i) const { return y0 + (columns > 0 ? i / columns : 0) * kPitchY; }
  // The icon's rectangle of visible cell i.
  IORect IconRect(int i) const { return {CellX(i), CellY(i), CellX(i) + kIcon, CellY(i) + kIcon}; }
  // Shows the rows from position on.
  void ScrollTo(int position);

  static constexpr int kPitchX = 82;
  static constexpr int kPitchY = 52;
  static constexpr int kIcon = 22;
};

struct IOLayout {
  IORect content;
  int cx = 0, cy = 0;  // the content's centre
  bool split = false;  // side by side: the content is taller than wide
  IOArea in, out;
};

// Margins of the content in the client area.
constexpr int kIOMarginSide = 7;
constexpr int kIOMarginTop = 32;
// The window's smallest size.
constexpr int kIOMinWidth = 350;
constexpr int kIOMinHeight = 400;

IOLayout LayOutIO(int clientWidth, int clientHeight, int inputs, int outputs);

}  // namespace vistel
