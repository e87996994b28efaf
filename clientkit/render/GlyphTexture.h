// CGlyphTexture: the 512 x 512 picture into which the overlay painter
// renders characters on demand (white on black), and where each one lies.
//
// Thread-safe (m_cs): the overlay uses it on the rendering thread.
#pragma once

#include <QFont>
#include <QImage>
#include <string>
#include <utility>
#include <vector>

#include "clientkit/platform/CriticalSection.h"
#include "clientkit/render/RenderTypes.h"

namespace clientkit {

struct TexRect {
  float left = 0, top = 0, right = 0, bottom = 0;  // texture coordinates 0..1
};

// Characters 32..127 have fixed slots; every other one goes into a list
// searched in order, 64 places at first, doubling when full.
class CTextBitmapMap {
 public:
  CTextBitmapMap() { m_list.reserve(64); }
  bool Find(char16_t ch, TexRect& rect) const;
  void Add(char16_t ch, const TexRect& rect);
  void Clear();
  size_t ListCount() const { return m_list.size(); }

 private:
  struct Slot {
    bool present = false;
    TexRect rect;
  };
  Slot m_fixed[96];
  std::vector<std::pair<char16_t, TexRect>> m_list;
};

class CGlyphTexture {
 public:
  static constexpr int kSize = 512;

  CGlyphTexture();

  // The name of the glyph texture's entry: face, point size, weight, slant
  // ("Tahoma_12_Regular_Regular").
  std::string Key();
  static std::string KeyOf(const std::string& face, int pointSize, bool bold, bool italic);
  // True when something changed: a new font and key, the map emptied.
  bool SetFont(const std::string& face, int pointSize, bool bold, bool italic);
  // FALSE when the texture is full; TRUE when the character is there.
  BOOL AddGlyph(char16_t ch);
  bool Find(char16_t ch, TexRect& rect);
  bool Full();
  // The texture's pixels as a 32-bit DIB holds them, top row first.
  std::vector<DWORD> Pixels();

 private:
  void MakeFont();

  CCriticalSection m_cs;
  std::string m_key;
  bool m_full = false;
  int m_x = 0, m_y = 0;
  QImage m_dib;
  QFont m_font;
  std::string m_face = "Tahoma";
  int m_pointSize = 12;
  bool m_bold = false;
  bool m_italic = false;
  CTextBitmapMap m_map;
};

}  // namespace clientkit
