/*
 * Draws one frame's OverlayScene in a fixed back-to-front order, so what comes later covers what
 * came before. Draw works straight from the scene and keeps only textures between frames: the
 * icons LoadIcons makes and the texts TextTexture makes on demand, both held by name in m_main.
 * Reset drops them all together with the records of what exists, and the next Draw builds them
 * again. OSD and POS lines go through DrawLines, which changes the fonts of m_main and m_pos.
 */
#include "Vistel/viewer/QvScreenOverlay.h"

#include <algorithm>
#include <vector>

#include "Vistel/live/LayoutTypes.h"
#include "Vistel/viewer/ScreenGeometry.h"
#include "clientkit/render/TextureEntry.h"

namespace vistel {

namespace ck = clientkit;

namespace {

constexpr int kIconSize = 16;
// Text textures kept between frames; past this the ones not drawn go.
constexpr size_t kMaxTextTextures = 64;

// Widens byte by byte without decoding UTF-8, so the text has to be ASCII.
std::u16string Latin(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

// The counting font is set once here; Draw relies on it and never sets it again.
CQvScreenOverlay::CQvScreenOverlay() { m_counting.SetTextFont("Tahoma", 12, FALSE, FALSE); }

void CQvScreenOverlay::LoadIcons() {
  struct Icon {
    const char* name;
    ck::COLORREF colour;
  };
  for (const Icon& icon : {Icon{"OperationRecordAlways", kIconAlways}, Icon{"OperationRecordMoving", kIconMoving},
                           Icon{"OperationRecordEvent", kIconEvent}}) {
    // A filled disc on a dark square.
    std::vector<DWORD> px(kIconSize * kIconSize, 0x202020);
    // A COLORREF keeps red in its low byte, while these pixels keep it in bits 16 to 23, so red
    // and blue change places: RGB(240, 160, 0) becomes 0xF0A000.
    const DWORD c = (ck::GetRValue(icon.colour) << 16) | (ck::GetGValue(icon.colour) << 8) | ck::GetBValue(icon.colour);
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x) {
        // Doubled coordinates keep the centre of an even-sized square in whole numbers: x = 7
        // gives -1 and x = 8 gives 1. The limit is 14 squared, 196, so row 0 (dy = -15, 225) stays
        // dark and row 1 (dy = -13, 169) is coloured near its middle.
        const int dx = 2 * x + 1 - kIconSize, dy = 2 * y + 1 - kIconSize;
        if (dx * dx + dy * dy <= (kIconSize - 2) * (kIconSize - 2)) px[static_cast<size_t>(y * kIconSize + x)] = c;
      }
    m_main.DestroyTexture(icon.name);
    m_main.CreateEmptyTexture(icon.name, px.data(), kIconSize, kIconSize, 0, ck::TEXF_WANT_32BIT);
  }
  m_bIcons = true;
}

void CQvScreenOverlay::Reset() {
  m_main.DestroyAllTextures();
  m_pos.DestroyAllTextures();
  m_counting.DestroyAllTextures();
  // Has to go with the textures: a name left here would make TextTexture skip the creation.
  m_texts.clear();
  m_bIcons = false;
}

bool CQvScreenOverlay::TextTexture(ck::CSoftDevice* device, const std::string& text, int charSet, ck::SIZE& size) {
  if (m_texts.count(text) == 0) {
    // The 65th distinct text empties the whole set; those still shown are made again when next
    // drawn. The icons are not in m_texts and stay.
    if (m_texts.size() >= kMaxTextTextures) {
      for (const std::string& name : m_texts) m_main.DestroyTexture(name);
      m_texts.clear();
    }
    if (m_main.CreateTextTexture(device, text, text, 72, charSet, FALSE) != S_OK) return false;
    m_texts.insert(text);
  }
  return m_main.GetTextureSize(text, &size) == S_OK && size.cx > 0 && size.cy > 0;
}

void CQvScreenOverlay::Draw(ck::CSoftDevice* device, const OverlayScene& scene) {
  if (device == nullptr || scene.layout < 0 || scene.width <= 0 || scene.height <= 0) return;
  if (!m_bIcons) LoadIcons();

  for (const SeparatorLine& l : SeparatorLines(scene.layout, scene.width, scene.height))
    m_main.DrawLine(device, ck::POINT{l.x0, l.y0}, ck::POINT{l.x1, l.y1}, kSeparator);
  // Nested one-pixel outlines growing inwards, so the frame stays inside its pane.
  auto frame = [&](const ck::RECT& r, ck::COLORREF c) {
    for (int i = 0; i < kPaneFrameWidth; ++i)
      m_main.DrawRect(device, ck::RECT{r.left + i, r.top + i, r.right - i, r.bottom - i}, c);
  };
  for (const ck::RECT& r : scene.selectedFrames) frame(r, scene.selectedColour);
  for (const ck::RECT& r : scene.dropFrames) frame(r, kDropFrame);

  ck::SIZE size{0, 0};
  for (const OverlayScene::PaneText& t : scene.status)
    if (TextTexture(device, t.text, scene.charSet, size))
      m_main.DrawTextTexture(device, CentredTextureRect(t.pane, size.cx, size.cy, 7, false), t.text, kStatusText);
  // An icon name without a texture is skipped.
  for (const OverlayScene::PaneText& t : scene.icons)
    if (m_main.GetTextureSize(t.text, &size) == S_OK)
      m_main.DrawTexture(device, RecordingIconRect(t.pane, size.cx, size.cy), t.text);
  for (const OverlayScene::PaneText& t : scene.events)
    if (TextTexture(device, t.text, scene.charSet, size))
      m_main.DrawTextTexture(device, CentredTextureRect(t.pane, size.cx, size.cy, 6, true), t.text, kEventText);
  for (const OverlayScene::PaneText& t : scene.counting) {
    const std::u16string text = Latin(t.text);
    if (m_counting.MeasureText(device, text, &size) != S_OK) continue;
    // Anchored bottom right and cut to the pane: in a pane from 0 to 200, a text 50 wide starts at
    // 148 and ends at 198, and one 300 wide is cut to 197 and starts at 1.
    const int w = std::min<int>(size.cx, t.pane.right - t.pane.left - 3);
    const int h = std::min<int>(size.cy, t.pane.bottom - t.pane.top - 3);
    const ck::POINT at{t.pane.right - w - 2, t.pane.bottom - h - 2};
    const OverlayScene::Look& o = scene.osdLook;
    m_counting.FillRect(device, ck::RECT{at.x, at.y, at.x + w, at.y + h}, o.background, o.opacity);
    if (o.edge) m_counting.DrawTextOutlined(device, at, text, o.colour, o.edgeColour, w, 1);
    else m_counting.DrawText(device, at, text, o.colour, w);
  }
  for (const OverlayScene::TextLines& l : scene.lines) DrawLines(device, scene, l);

  for (const OverlayScene::Zoom& z : scene.zooms) {
    m_main.FillRect(device, z.indicator, ck::RGB(150, 150, 150), 150);
    m_main.DrawRect(device, z.indicator, ck::RGB(100, 100, 100));
    if (z.miniMap) {
      m_main.FillRect(device, z.map, ck::RGB(50, 50, 50), 150);
      if (z.mapFrame) m_main.DrawRect(device, z.map, ck::RGB(200, 200, 200));
    }
    if (z.label.empty()) continue;
    // Set for each label, since DrawLines has left m_main with the OSD font.
    m_main.SetTextFont("Tahoma", 8, FALSE, FALSE);
    const std::u16string label = Latin(z.label);
    if (m_main.MeasureText(device, label, &size) != S_OK) continue;
    const int iw = z.indicator.right - z.indicator.left, ih = z.indicator.bottom - z.indicator.top;
    // The label shows only if it fits the indicator whole.
    if (size.cx < iw && size.cy + 1 < ih)
      m_main.DrawTextOutlined(device, ck::POINT{z.indicator.right - size.cx, z.indicator.bottom - size.cy - 1}, label,
                              ck::RGB(200, 200, 200), ck::RGB(50, 50, 50), 0, 1);
  }
  if (scene.hasAreaZoom) {
    m_main.FillRect(device, scene.areaZoom, ck::RGB(200, 180, 220), 100);
    m_main.DrawRect(device, scene.areaZoom, ck::RGB(150, 130, 170));
  }
}

void CQvScreenOverlay::DrawLines(ck::CSoftDevice* device, const OverlayScene& scene,
                                 const OverlayScene::TextLines& lines) {
  // One position is passed by address through the OSD and then the POS lines and is not set again
  // between them, so the order of the two loops matters.
  ck::POINT pt{lines.area.left + 1, lines.area.top + 1};
  const OverlayScene::Look& o = scene.osdLook;
  m_main.SetTextFont(o.face, lines.osdSize > 0 ? lines.osdSize : o.size, o.bold, FALSE);
  // The length counts the terminating null, so even an empty line passes 1.
  for (const std::u16string& line : lines.osd)
    m_main.DrawTextLines(device, line.c_str(), static_cast<int>(line.size()) + 1, lines.area, &pt, o.colour,
                         o.background, o.edgeColour, o.opacity, o.edge);
  const OverlayScene::Look& p = scene.posLook;
  m_pos.SetTextFont(p.face, p.size, p.bold, FALSE);
  for (const std::u16string& line : lines.pos)
    m_pos.DrawTextLines(device, line.c_str(), static_cast<int>(line.size()) + 1, lines.area, &pt, p.colour,
                        p.background, p.edgeColour, p.opacity, p.edge);
}

}  // namespace vistel
