// CQvScreenOverlay: draws an OverlayScene over the rendered panes on the
// render target's device: separators, frames, status and event texts,
// recording icons, counting results, OSD and POS lines, zoom indicators
// and the area-zoom band. It owns the five text painters of the screen
// window.
//
// Threads: the render thread (the preview's draw callback); Reset too.
#pragma once

#include <set>
#include <string>

#include "Vistel/viewer/OverlayScene.h"
#include "clientkit/render/D3DOverlay.h"

namespace vistel {

class CQvScreenOverlay {
 public:
  CQvScreenOverlay();
  CQvScreenOverlay(const CQvScreenOverlay&) = delete;
  CQvScreenOverlay& operator=(const CQvScreenOverlay&) = delete;

  void Draw(clientkit::CSoftDevice* device, const OverlayScene& scene);
  // The device lost its surfaces: every texture is made again on use.
  void Reset();

  static constexpr clientkit::COLORREF kSeparator = clientkit::RGB(56, 52, 49);
  static constexpr clientkit::COLORREF kDropFrame = clientkit::RGB(156, 152, 149);
  static constexpr clientkit::COLORREF kStatusText = clientkit::RGB(255, 255, 255);
  static constexpr clientkit::COLORREF kEventText = clientkit::RGB(255, 48, 48);
  // The recording icons' colours (the pictures are ours to choose).
  static constexpr clientkit::COLORREF kIconAlways = clientkit::RGB(220, 0, 0);
  static constexpr clientkit::COLORREF kIconEvent = clientkit::RGB(240, 160, 0);
  static constexpr clientkit::COLORREF kIconMoving = clientkit::RGB(0, 120, 240);

 private:
  void LoadIcons();
  // A texture of the text (72-point), made on first use; false when it
  // cannot be made or measured.
  bool TextTexture(clientkit::CSoftDevice* device, const std::string& text, int charSet, clientkit::SIZE& size);
  void DrawLines(clientkit::CSoftDevice* device, const OverlayScene& scene, const OverlayScene::TextLines& lines);

  clientkit::CD3DOverlay m_main;
  clientkit::CD3DOverlay m_pos;
  clientkit::CD3DOverlay m_counting;
  std::set<std::string> m_texts;  // text textures of m_main
  bool m_bIcons = false;
};

}  // namespace vistel
