// CD3DOverlay: everything drawn over the video (OSD text, borders,
// selection frames, boxes, icons) on a render target's device, inside the
// scene the render system opens for its draw callback. Colours are
// COLORREF values (0x00BBGGRR); rectangles are back-buffer pixels.
//
// Text is UTF-16 and drawn from one glyph texture into which characters
// are rendered when first needed. Used from the rendering thread; the
// glyph texture locks itself.
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "clientkit/render/D3DDevice.h"
#include "clientkit/render/GlyphTexture.h"
#include "clientkit/render/TextureEntry.h"

namespace clientkit {

class CD3DOverlay {
 public:
  CD3DOverlay();
  virtual ~CD3DOverlay();
  CD3DOverlay(const CD3DOverlay&) = delete;
  CD3DOverlay& operator=(const CD3DOverlay&) = delete;

  HRESULT AddTexture(const std::string& name, const std::string& source, DWORD stage, DWORD flags);
  // A copy of width x height 32-bit pixels (0x00RRGGBB); fails when the
  // name exists.
  HRESULT CreateEmptyTexture(const std::string& name, const DWORD* pixels, DWORD width, DWORD height, DWORD stage,
                             DWORD flags);
  HRESULT RestoreTexture(const std::string& name, CSoftDevice* device);
  void InvalidateAllTextures();
  HRESULT DestroyTexture(const std::string& name);
  void DestroyAllTextures();
  const QImage* GetTextureSurface(const std::string& name);
  HRESULT GetTextureSize(const std::string& name, SIZE* size);

  HRESULT DrawLine(CSoftDevice* device, POINT a, POINT b, COLORREF colour);
  // count segments from 2 x count points.
  HRESULT DrawLineList(CSoftDevice* device, const POINT* points, int count, COLORREF colour);
  // Outline touching left..right-1 and top..bottom-1.
  HRESULT DrawRect(CSoftDevice* device, const RECT& rect, COLORREF colour);
  // Blended: opacity 0 leaves the picture, 255 covers it.
  HRESULT FillRect(CSoftDevice* device, const RECT& rect, COLORREF colour, int opacity);
  HRESULT DrawTexture(CSoftDevice* device, const RECT& rect, const std::string& name);
  HRESULT CreateTextTexture(CSoftDevice* device, const std::string& name, const std::string& text, int pointSize,
                            int charSet, BOOL bold);
  HRESULT DrawTextTexture(CSoftDevice* device, const RECT& rect, const std::string& name, COLORREF colour);

  void SetTextFont(const std::string& face, int pointSize, BOOL bold, BOOL italic);
  HRESULT MeasureText(CSoftDevice* device, const std::u16string& text, SIZE* size);
  // Stops before the first character that would pass maxWidth (when > 0).
  HRESULT DrawText(CSoftDevice* device, POINT pt, const std::u16string& text, COLORREF colour, int maxWidth);
  HRESULT DrawTextOutlined(CSoftDevice* device, POINT pt, const std::u16string& text, COLORREF colour, COLORREF outline,
                           int maxWidth, int offset);
  // One line over a background box at *pt inside rect, then *pt moves down
  // one line; nothing once the line would reach the rectangle's bottom.
  HRESULT DrawTextLines(CSoftDevice* device, const char16_t* text, int count, const RECT& rect, POINT* pt,
                        COLORREF colour, COLORREF background, COLORREF outline, int backgroundOpacity, BOOL outlined);

  // How often the glyph texture's entry was (re)built.
  int GlyphTextureBuilds() const { return m_glyphBuilds; }
  // How many tinted copies of textures were made.
  int TintsMade() const { return m_tintsMade; }
  std::string GlyphTextureKey() { return m_pGlyphs->Key(); }

 protected:
  CTextureEntry* Find(const std::string& name) const;
  static QPainter* ScenePainter(CSoftDevice* device);

 private:
  struct Quad {
    QRect target;
    QRect source;
    DWORD colour;
  };
  HRESULT UpkeepGlyphs(CSoftDevice* device, const std::u16string& text);
  HRESULT RebuildGlyphEntry(CSoftDevice* device, const std::string& key);
  void LayoutText(int x, int y, const std::u16string& text, DWORD colour, int maxWidth, std::vector<Quad>& quads);
  HRESULT DrawQuads(CSoftDevice* device, const std::vector<Quad>& quads);
  const QImage& Tinted(const QImage& surface, DWORD colour);

  CTextureEntry* m_pHead = nullptr;
  // One glyph texture per font drawn: panes of other sizes take turns
  // every frame. Past kMaxGlyphSets all but the current one go.
  static constexpr size_t kMaxGlyphSets = 8;
  std::map<std::string, std::unique_ptr<CGlyphTexture>> m_glyphSets;
  CGlyphTexture* m_pGlyphs = nullptr;
  int m_glyphBuilds = 0;
  // Textures in each colour drawn with them: panes of other font sizes
  // and the text textures take turns every frame. Dropped with their
  // texture, and all at once past kMaxTints (a 512x512 texture is 1 MiB).
  static constexpr size_t kMaxTints = 16;
  std::map<std::pair<const QImage*, DWORD>, QImage> m_tints;
  int m_tintsMade = 0;
  void ForgetTints(const QImage* surface);
};

}  // namespace clientkit
