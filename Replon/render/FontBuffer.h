// Bitmap glyph caches for on-screen text: each answers where a character's
// glyph lies inside one 24-bit pixel buffer (rows top-down, width x 3
// bytes), so a renderer can copy glyphs out of it.
//
// CFontENG is a fixed atlas of the 128 ASCII characters taken from the
// skin's OSD text picture; CFontCHT renders any UTF-16 character on first
// use and starts again, twice as large, when its atlas is full.
#pragma once

#include <QFont>
#include <QImage>
#include <map>
#include <memory>

#include "clientkit/platform/CriticalSection.h"
#include "clientkit/render/RenderTypes.h"

namespace replon {

class CFontBuffer {
 public:
  virtual ~CFontBuffer() = default;
  virtual int GetStride() const { return m_width * 3; }
  virtual bool GetCharRect(char16_t ch, clientkit::RECT* rect) = 0;

  const BYTE* Bits() const { return m_pBits; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 protected:
  BYTE* m_pBits = nullptr;
  int m_width = 0;
  int m_height = 0;
};

class CFontENG : public CFontBuffer {
 public:
  static constexpr int kSize = 160;
  // picture: the skin's "OsdText.bmp" (image 198), 160 x 160; a missing or
  // smaller picture leaves the rest of the atlas black.
  explicit CFontENG(const QImage& picture);
  bool GetCharRect(char16_t ch, clientkit::RECT* rect) override;

 private:
  std::unique_ptr<BYTE[]> m_buffer;
  std::map<char16_t, clientkit::RECT> m_rects;
};

class CFontCHT : public CFontBuffer {
 public:
  CFontCHT();
  // False when the character did not fit: the atlas is then emptied and
  // doubled, and the next request renders it there.
  bool GetCharRect(char16_t ch, clientkit::RECT* rect) override;

 private:
  bool Render(char16_t ch, clientkit::RECT* rect);

  clientkit::CCriticalSection m_cs;
  std::map<char16_t, clientkit::RECT> m_rects;
  std::unique_ptr<QFont> m_font;
  QImage m_atlas;  // RGB888, rows of width x 3 bytes
  int m_x = 0;
  int m_y = 0;
};

}  // namespace replon
