// The playback control's overlay painter: the live view's painter with the
// two drawings of a region made of grid cells (an intelligent-search
// region): its cells as translucent boxes and the outline of their union.
#pragma once

#include <vector>

#include "clientkit/render/D3DOverlay.h"

namespace replon {

struct Segment {
  LONG x0, y0, x1, y1;
};

class CD3DOverlay : public clientkit::CD3DOverlay {
 public:
  // One translucent batch; E_FAIL for a count of 0 or less.
  HRESULT DrawFilledRects(clientkit::CSoftDevice* device, const clientkit::RECT* rects, int count,
                          clientkit::COLORREF colour, int opacity);
  // Points taken two by two, each pair one segment.
  HRESULT DrawPolyline(clientkit::CSoftDevice* device, const clientkit::POINT* points, int count,
                       clientkit::COLORREF colour);
};

// The outline of the union of the cells: every cell edge that no other
// cell shares, as horizontal segments first, then vertical ones.
void OutlineCells(const clientkit::RECT* cells, int count, std::vector<Segment>& out);

}  // namespace replon
