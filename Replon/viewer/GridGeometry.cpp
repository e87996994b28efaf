/*
 * Computes pixel positions for the grid from plain numbers, keeping no state between calls. Most
 * functions take the panes per side as n and number the panes row by row. Cell sizes come either
 * from integer division or from rounded fractions, and the two can differ by a pixel when the area
 * does not divide evenly.
 */
#include "Replon/viewer/GridGeometry.h"

#include <algorithm>
#include <cstdio>

namespace replon {

int GridDimension(int layout) {
  static const int kDims[kGridLayouts] = {1, 1, 1, 2, 3, 4};
  return layout >= 0 && layout < kGridLayouts ? kDims[layout] : 0;
}

int PaneAt(int n, int x, int y, int width, int height) {
  if (n <= 0 || width <= 0 || height <= 0) return -1;
  // The inner division must truncate to a row before it is multiplied by n. With n = 2 in 640 x
  // 480, point (100, 300) gives row 600 / 480 = 1 and column 200 / 640 = 0, so pane 2.
  return n * (n * y / height) + n * x / width;
}

RECT PaneInnerRect(int n, int pane, int width, int height) {
  if (n <= 1) return RECT{1, 1, width - 1, height - 1};
  const int w = width / n, h = height / n;
  const int col = pane % n, row = pane / n;
  return RECT{col * w + 1, row * h + 1, col * w + w - 1, row * h + h - 1};
}

int QuadrantOf(const RECT& pane, int x, int y) {
  if (x < pane.left || x > pane.right || y < pane.top || y > pane.bottom) return -1;
  const int cx = (pane.left + pane.right) / 2, cy = (pane.top + pane.bottom) / 2;
  const bool right = x > cx, lower = y > cy;
  return 1 + (right ? 1 : 0) + (lower ? 2 : 0);
}

RECT BadgeRect(int n, int pane, int width, int height, int pictureW, int pictureH) {
  if (n <= 0) return RECT{0, 0, 0, 0};
  const int w = width / n, h = height / n;
  const int col = n > 1 ? pane % n : 0, row = n > 1 ? pane / n : 0;
  // Neither side of the badge exceeds a seventh of the pane's width: in 640 x 480 with n = 2, a
  // 100 x 100 picture becomes 46 x 46 at (272, 2).
  const int side = RoundHalf(w / 7.0);
  const int bw = std::min(pictureW, side), bh = std::min(pictureH, side);
  const int left = RoundHalf(static_cast<double>(col + 1) * w - bw - 2);
  const int top = RoundHalf(static_cast<double>(row) * h + 2);
  return RECT{left, top, left + bw, top + bh};
}

std::vector<GridLine> DividerLines(int layout, int width, int height) {
  std::vector<GridLine> out;
  if (layout < 3 || layout >= kGridLayouts) return out;
  const int n = GridDimension(layout);
  for (int i = 1; i < n; ++i) {
    const int y = i * (height - 1) / n, x = i * (width - 1) / n;
    out.push_back({0, y, width, y});
    out.push_back({0, y + 1, width, y + 1});
    out.push_back({x, 0, x, height});
    out.push_back({x + 1, 0, x + 1, height});
  }
  return out;
}

void SelectedFrameRects(int n, int pane, int width, int height, RECT& outer, RECT& inner) {
  const int col = pane % n, row = pane / n;
  const double cw = static_cast<double>(width) / n, ch = static_cast<double>(height) / n;
  // Edges are rounded from the exact fraction, so neighbours share them: at width 640 with n = 3,
  // pane 0 ends and pane 1 starts at 213.
  outer = RECT{RoundHalf(col * cw), RoundHalf(row * ch), RoundHalf((col + 1) * cw), RoundHalf((row + 1) * ch)};
  inner = RECT{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
}

RECT SearchPictureRect(int width, int height, int pictureW, int pictureH) {
  const int left = (width - pictureW) / 2, top = (height - pictureH) / 2;
  return RECT{left, top, left + pictureW, top + pictureH};
}

void ZoomIndicatorRects(const RECT& area, float x, float y, float s, RECT& box, RECT& view) {
  const double aw = area.right - area.left, ah = area.bottom - area.top;
  box = RECT{static_cast<LONG>(area.left + aw * 0.90), static_cast<LONG>(area.top + ah * 0.90),
             static_cast<LONG>(area.left + aw * 0.99), static_cast<LONG>(area.top + ah * 0.99)};
  const double bw = box.right - box.left, bh = box.bottom - box.top;
  const double left = box.left + bw * x, top = box.top + bh * y;
  view = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + bw * s),
              static_cast<LONG>(top + bh * s)};
}

std::string ZoomFactorText(float s) {
  char text[32];
  snprintf(text, sizeof(text), "%.1fx", s > 0 ? 1.0 / (static_cast<double>(s) * s) : 0.0);
  return text;
}

void PosSkippedLines(int count, int fit, int fixed, int period, int seconds, int& first, int& last) {
  first = 1;
  last = 0;
  if (fit >= count || period <= 0 || fixed < 0 || fixed >= count) return;
  const int skipped = (seconds / period) % (count - fixed + 1);
  first = fixed + 1;
  last = fixed + skipped;
}

RECT FullScreenGridRect(int width, int height) {
  const int b = width * 3 / 4, c = height * 4 / 3;
  // 1920 x 1080 is lower than the 1440 its width would need, so the height decides: 1440 wide,
  // from 240 to 1680.
  if (height >= b) return RECT{0, (height - b) / 2, width, (height - b) / 2 + b};
  return RECT{(width - c) / 2, 0, (width - c) / 2 + c, height};
}

}  // namespace replon
