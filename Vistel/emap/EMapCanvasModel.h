// The geometry and lookups of the e-map canvas, free of any toolkit:
// indicator positions live in a 387 x 281 reference frame in which the map
// picture is fitted; the canvas scales that frame onto its own picture
// rectangle. Also the icon each indicator shows and the lookups the window
// and the canvas share.
#pragma once

#include <string>
#include <vector>

#include "Vistel/emap/EMapIndicator.h"
#include "Vistel/model/RemoteIO.h"

namespace vistel {

constexpr int kEMapRefWidth = 387;
constexpr int kEMapRefHeight = 281;

struct EMapRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The picture (w x h, both above 0) fitted into the reference frame: scaled
// by the smaller ratio, centred along the other axis.
EMapRect FitReferenceRect(int w, int h);

class CEMapCanvasGeometry {
 public:
  void SetReferenceRect(int left, int top, int width, int height);
  // The picture (pw x ph) laid into a client of cw x ch: sets the scale and
  // the picture rectangle.
  void LayoutPicture(int cw, int ch, int pw, int ph);
  void MapToCanvas(int& x, int& y) const;
  void CanvasToMap(int& x, int& y) const;
  // The pointer's point made the top-left of an icon box of w x h that
  // stays inside the picture.
  void ClampIconPos(int& x, int& y, int w, int h) const;

  float m_fScale = 1.0f;
  EMapRect m_rcRef{0, 0, kEMapRefWidth, kEMapRefHeight};
  EMapRect m_rcPicture{0, 0, kEMapRefWidth, kEMapRefHeight};
};

// The number n of the icon "indicator<n>.tif" the record shows (1-7).
int IndicatorIconNumber(const EMapIndicator& r);

// The first record on map whose icon box (w x h at its canvas position)
// holds the point strictly inside; null when none.
EMapIndicator* HitTestIndicator(const EMapIndicatorList& list, const EMapIndicator* map, const CEMapCanvasGeometry& g,
                                int w, int h, int x, int y);
// The first record of the device on map, else its first record anywhere.
EMapIndicator* FindIndicatorOfDevice(const EMapIndicatorList& list, int device, const EMapIndicator* map);
// The first map record of that name (case-sensitive).
EMapIndicator* FindMapByName(const EMapIndicatorList& list, const std::string& name);
int CountMaps(const EMapIndicatorList& list);
// Every record of a pin takes the pin's state (1 when on).
void ApplyPinStates(EMapIndicatorList& list, const std::vector<RemoteIOPin>& pins);

}  // namespace vistel
