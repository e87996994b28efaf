// What the video screen window draws over one frame, gathered on the UI
// thread from the live engine, the view manager, the server manager and
// the tree items (each under its own lock) and drawn on the render thread
// from a copy. Plain values only.
#pragma once

#include <string>
#include <vector>

#include "clientkit/render/RenderTypes.h"

namespace vistel {

struct OverlayScene {
  struct PaneText {
    clientkit::RECT pane;
    std::string text;
  };
  struct TextLines {
    clientkit::RECT area;             // where lines may go; the first starts 2 px in
    std::vector<std::u16string> osd;  // drawn first, in the OSD look
    std::vector<std::u16string> pos;  // then these, in the POS look
    int osdSize = 0;                  // the OSD's point size here (0: the look's)
  };
  struct Zoom {
    clientkit::RECT indicator;
    bool miniMap = false;
    clientkit::RECT map{0, 0, 0, 0};
    bool mapFrame = false;
    std::string label;
  };
  struct Look {
    std::string face = "Arial";
    int size = 10;
    int autoSize = 0;  // sized by pane: 8, 12 or 18 points
    int bold = 0;
    int edge = 1;
    clientkit::COLORREF colour = 0xFFFFFF;
    clientkit::COLORREF background = 0;
    clientkit::COLORREF edgeColour = 0;
    int opacity = 50;
  };

  int layout = 0;
  int charSet = 1;  // of the status and event text textures
  int width = 0;
  int height = 0;
  std::vector<clientkit::RECT> selectedFrames;
  clientkit::COLORREF selectedColour = 0;
  std::vector<clientkit::RECT> dropFrames;
  std::vector<PaneText> status;
  std::vector<PaneText> icons;  // text: the icon's texture name
  std::vector<PaneText> events;
  std::vector<PaneText> counting;
  std::vector<TextLines> lines;
  Look osdLook, posLook;
  std::vector<Zoom> zooms;
  bool hasAreaZoom = false;
  clientkit::RECT areaZoom{0, 0, 0, 0};
};

// Field by field: two equal scenes draw the same pixels.
bool operator==(const OverlayScene& a, const OverlayScene& b);
inline bool operator!=(const OverlayScene& a, const OverlayScene& b) { return !(a == b); }

}  // namespace vistel
