/*
 * Compares two scenes by value: operator== ties the plain fields and hands rectangles, looks and
 * lists to the Same overloads, which break each struct down to its own fields. The vector template
 * picks the overload for its element type, so the scene's lists need no loops of their own. A
 * field added to the scene or a nested struct counts only once it is listed here too.
 */
#include "Vistel/viewer/OverlayScene.h"

#include <tuple>

namespace vistel {

namespace {

using clientkit::RECT;

auto Tie(const RECT& r) { return std::tie(r.left, r.top, r.right, r.bottom); }
bool Same(const RECT& a, const RECT& b) { return Tie(a) == Tie(b); }

bool Same(const OverlayScene::PaneText& a, const OverlayScene::PaneText& b) {
  return Same(a.pane, b.pane) && a.text == b.text;
}
bool Same(const OverlayScene::TextLines& a, const OverlayScene::TextLines& b) {
  return Same(a.area, b.area) && a.osd == b.osd && a.pos == b.pos && a.osdSize == b.osdSize;
}
bool Same(const OverlayScene::Zoom& a, const OverlayScene::Zoom& b) {
  return Same(a.indicator, b.indicator) && a.miniMap == b.miniMap && Same(a.map, b.map) && a.mapFrame == b.mapFrame &&
         a.label == b.label;
}
bool Same(const OverlayScene::Look& a, const OverlayScene::Look& b) {
  return std::tie(a.face, a.size, a.autoSize, a.bold, a.edge, a.colour, a.background, a.edgeColour, a.opacity) ==
         std::tie(b.face, b.size, b.autoSize, b.bold, b.edge, b.colour, b.background, b.edgeColour, b.opacity);
}

// Order counts: the same rectangles in another order are unequal.
template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
  // Checked first because the loop indexes b by a's size.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

}  // namespace

bool operator==(const OverlayScene& a, const OverlayScene& b) {
  return std::tie(a.layout, a.charSet, a.width, a.height, a.selectedColour, a.hasAreaZoom) ==
             std::tie(b.layout, b.charSet, b.width, b.height, b.selectedColour, b.hasAreaZoom) &&
         Same(a.selectedFrames, b.selectedFrames) && Same(a.dropFrames, b.dropFrames) && Same(a.status, b.status) &&
         Same(a.icons, b.icons) && Same(a.events, b.events) && Same(a.counting, b.counting) && Same(a.lines, b.lines) &&
         Same(a.osdLook, b.osdLook) && Same(a.posLook, b.posLook) && Same(a.zooms, b.zooms) &&
         Same(a.areaZoom, b.areaZoom);
}

}  // namespace vistel
