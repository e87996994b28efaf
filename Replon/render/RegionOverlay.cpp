/*
 * Paints filled boxes and lines given as point pairs, and computes the outline of a set of grid
 * cells. OutlineCells turns each cell into four edges, CancelShared takes the length out of
 * stretches that two cells have in common, and the edges that keep a length go to the caller's
 * list.
 */
#include "Replon/render/RegionOverlay.h"

#include <QPainter>
#include <algorithm>

namespace replon {

using namespace clientkit;

HRESULT CD3DOverlay::DrawFilledRects(CSoftDevice* device, const RECT* rects, int count, COLORREF colour, int opacity) {
  if (count <= 0 || !rects) return E_FAIL;
  QPainter* p = ScenePainter(device);
  if (!p) return E_FAIL;
  // COLORREF keeps red in its lowest byte, so 0x0000FF gives red 255 with no green or blue.
  const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, opacity & 0xFF);
  for (int i = 0; i < count; ++i) {
    const RECT& r = rects[i];
    if (r.right > r.left && r.bottom > r.top) p->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), c);
  }
  return S_OK;
}

HRESULT CD3DOverlay::DrawPolyline(CSoftDevice* device, const POINT* points, int count, COLORREF colour) {
  // DrawLineList is handed the number of pairs: 5 points give 2, and the last point stays out.
  return DrawLineList(device, points, count / 2, colour);
}

namespace {

// Collinear segments exchange their end values so that a stretch two cells
// share becomes zero length in both. Horizontal segments compare y and
// sort their x values; vertical ones the other way round.
void CancelShared(std::vector<Segment>& list, bool vertical) {
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      Segment& a = list[i];
      Segment& b = list[j];
      LONG* pa[2] = {vertical ? &a.y0 : &a.x0, vertical ? &a.y1 : &a.x1};
      LONG* pb[2] = {vertical ? &b.y0 : &b.x0, vertical ? &b.y1 : &b.x1};
      if ((vertical ? a.x0 : a.y0) != (vertical ? b.x0 : b.y0)) continue;
      LONG v[4] = {*pa[0], *pa[1], *pb[0], *pb[1]};
      // Ranges 0 to 10 and 5 to 15 sort to 0, 5, 10, 15 and become 0 to 5 and 10 to 15. Two equal
      // ranges 0 to 10 become 0 to 0 and 10 to 10.
      std::sort(v, v + 4);
      *pa[0] = v[0];
      *pa[1] = v[1];
      *pb[0] = v[2];
      *pb[1] = v[3];
    }
  }
}

}  // namespace

void OutlineCells(const RECT* cells, int count, std::vector<Segment>& out) {
  out.clear();
  if (!cells || count <= 0) return;
  std::vector<Segment> horizontal, vertical;
  horizontal.reserve(2 * count);
  vertical.reserve(2 * count);
  for (int i = 0; i < count; ++i) {
    const RECT& c = cells[i];
    horizontal.push_back({c.left, c.top, c.right, c.top});
    horizontal.push_back({c.left, c.bottom, c.right, c.bottom});
    vertical.push_back({c.left, c.top, c.left, c.bottom});
    vertical.push_back({c.right, c.top, c.right, c.bottom});
  }
  CancelShared(horizontal, false);
  CancelShared(vertical, true);
  for (const Segment& s : horizontal)
    if (s.x0 != s.x1) out.push_back(s);
  for (const Segment& s : vertical)
    if (s.y0 != s.y1) out.push_back(s);
}

}  // namespace replon
