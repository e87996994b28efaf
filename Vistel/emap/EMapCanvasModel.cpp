/*
 * Converts between the fixed reference frame, in which records store their positions, and canvas
 * pixels. SetReferenceRect has to come before LayoutPicture, because the scale is the canvas size
 * over the reference rectangle's size; the two mapping methods then use both rectangles. The
 * lookups skip null entries and return pointers that the list still owns.
 */
#include "Vistel/emap/EMapCanvasModel.h"

#include <algorithm>

namespace vistel {

// A 1000 x 500 picture gives ratios 0.387 and 0.562, so the width decides: the fitted height is
// 193, top is 43 and bottom 236. A zero side would divide by zero.
EMapRect FitReferenceRect(int w, int h) {
  const float e = static_cast<float>(kEMapRefWidth) / static_cast<float>(w);
  const float f = static_cast<float>(kEMapRefHeight) / static_cast<float>(h);
  EMapRect r;
  if (f > e) {
    const float fitted = e * static_cast<float>(h);
    r.top = static_cast<int>((static_cast<float>(kEMapRefHeight) - fitted) / 2);
    r.right = kEMapRefWidth;
    r.bottom = r.top + static_cast<int>(fitted);
  } else {
    const float fitted = f * static_cast<float>(w);
    r.left = static_cast<int>((static_cast<float>(kEMapRefWidth) - fitted) / 2);
    r.right = r.left + static_cast<int>(fitted);
    r.bottom = kEMapRefHeight;
  }
  return r;
}

void CEMapCanvasGeometry::SetReferenceRect(int left, int top, int width, int height) {
  m_rcRef = EMapRect{left, top, left + width, top + height};
}

// Empty input keeps the former scale and rectangle. For the 1000 x 500 picture above in a 500 x
// 400 client, the width decides again: the scale is 500 / 387, the height 250, and the picture
// spans 75 to 325.
void CEMapCanvasGeometry::LayoutPicture(int cw, int ch, int pw, int ph) {
  if (pw <= 0 || ph <= 0 || m_rcRef.IsEmpty()) return;
  const float rw = static_cast<float>(cw) / static_cast<float>(pw);
  const float rh = static_cast<float>(ch) / static_cast<float>(ph);
  if (rh > rw) {
    m_fScale = static_cast<float>(cw) / static_cast<float>(m_rcRef.Width());
    const int height = static_cast<int>(static_cast<float>(ph) * rw);
    const int top = (ch - height) / 2;
    m_rcPicture = EMapRect{0, top, cw, top + height};
  } else {
    m_fScale = static_cast<float>(ch) / static_cast<float>(m_rcRef.Height());
    const int width = static_cast<int>(static_cast<float>(pw) * rh);
    const int left = (cw - width) / 2;
    m_rcPicture = EMapRect{left, 0, left + width, ch};
  }
}

// Adding 0.5 before the cut rounds to the nearest pixel. In the same example, map point (100, 100)
// lands on canvas point (129, 149).
void CEMapCanvasGeometry::MapToCanvas(int& x, int& y) const {
  x = static_cast<int>(static_cast<float>(x - m_rcRef.left) * m_fScale + 0.5f) + m_rcPicture.left;
  y = static_cast<int>(static_cast<float>(y - m_rcRef.top) * m_fScale + 0.5f) + m_rcPicture.top;
}

// Below scale 1 several map positions share a pixel, so a round trip may not return the starting
// value.
void CEMapCanvasGeometry::CanvasToMap(int& x, int& y) const {
  x = static_cast<int>(static_cast<float>(x - m_rcPicture.left) / m_fScale + 0.5f) + m_rcRef.left;
  y = static_cast<int>(static_cast<float>(y - m_rcPicture.top) / m_fScale + 0.5f) + m_rcRef.top;
}

// The box is centred on the pointer, then pushed inside: with a picture 500 wide and a 32 pixel
// icon, x = 490 gives 468. When the icon is larger than the picture, the left and top edges win.
void CEMapCanvasGeometry::ClampIconPos(int& x, int& y, int w, int h) const {
  x = std::max(m_rcPicture.left, std::min(x - w / 2, m_rcPicture.right - w));
  y = std::max(m_rcPicture.top, std::min(y - h / 2, m_rcPicture.bottom - h));
}

// The flags are tested in order, map before I/O before POS; what remains is a camera. State picks
// the second icon of each pair, except for maps.
int IndicatorIconNumber(const EMapIndicator& r) {
  if (r.bMap) return 3;
  if (r.bIO) return r.state ? 5 : 4;
  if (r.bPOS) return r.state ? 7 : 6;
  return r.state ? 2 : 1;
}

// Overlapping icons resolve to the earlier one in the list. A zero-sized box holds no point, so
// nothing is hit while the icon is not loaded.
EMapIndicator* HitTestIndicator(const EMapIndicatorList& list, const EMapIndicator* map, const CEMapCanvasGeometry& g,
                                int w, int h, int x, int y) {
  if (map == nullptr) return nullptr;
  for (const auto& r : list) {
    if (!r || r->sParentMapName != map->sMapName || r.get() == map) continue;
    int left = static_cast<int>(r->x), top = static_cast<int>(r->y);
    g.MapToCanvas(left, top);
    if (left < x && x < left + w && top < y && y < top + h) return r.get();
  }
  return nullptr;
}

// A null map gives the first record of the device.
EMapIndicator* FindIndicatorOfDevice(const EMapIndicatorList& list, int device, const EMapIndicator* map) {
  EMapIndicator* first = nullptr;
  for (const auto& r : list) {
    if (!r || r->DeviceID != device) continue;
    if (map && r->sParentMapName == map->sMapName) return r.get();
    if (!first) first = r.get();
  }
  return first;
}

EMapIndicator* FindMapByName(const EMapIndicatorList& list, const std::string& name) {
  for (const auto& r : list)
    if (r && r->bMap && r->sMapName == name) return r.get();
  return nullptr;
}

int CountMaps(const EMapIndicatorList& list) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const auto& r) { return r && r->bMap; }));
}

// Records without a matching pin keep their state.
void ApplyPinStates(EMapIndicatorList& list, const std::vector<RemoteIOPin>& pins) {
  for (const RemoteIOPin& p : pins)
    for (auto& r : list)
      if (r && !r->bMap && r->DeviceID == p.nKey) r->state = p.nState != 0 ? 1 : 0;
}

}  // namespace vistel
