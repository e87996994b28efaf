/*
 * Packs characters into one square picture, left to right in rows, and remembers the texture
 * coordinates of each. AddGlyph draws a character the first time it is asked for and Find returns
 * its place. SetFont starts the packing over, so coordinates fetched before a change no longer
 * hold. The public methods that touch this state take m_cs, while MakeFont relies on its caller
 * for the lock.
 */
#include "clientkit/render/GlyphTexture.h"

#include <QFontMetrics>
#include <QPainter>
#include <string.h>

namespace clientkit {

bool CTextBitmapMap::Find(char16_t ch, TexRect& rect) const {
  if (ch >= 32 && ch <= 127) {
    if (!m_fixed[ch - 32].present) return false;
    rect = m_fixed[ch - 32].rect;
    return true;
  }
  for (const auto& e : m_list) {
    if (e.first == ch) {
      rect = e.second;
      return true;
    }
  }
  return false;
}

// Does not look for an earlier entry: a listed character added twice would keep its first place in
// Find. AddGlyph therefore searches before it adds.
void CTextBitmapMap::Add(char16_t ch, const TexRect& rect) {
  if (ch >= 32 && ch <= 127) {
    m_fixed[ch - 32].present = true;
    m_fixed[ch - 32].rect = rect;
    return;
  }
  if (m_list.size() == m_list.capacity()) m_list.reserve(m_list.capacity() * 2);
  m_list.emplace_back(ch, rect);
}

void CTextBitmapMap::Clear() {
  for (Slot& s : m_fixed) s = Slot();
  m_list.clear();
}

CGlyphTexture::CGlyphTexture() : m_dib(kSize, kSize, QImage::Format_RGB32) {
  m_dib.fill(0xFF000000);
  MakeFont();
}

// Adding 36, half of 72, rounds to the nearest pixel: 10 points give 996 / 72 = 13. The lower
// bound of 1 is there because QFont takes no pixel size of zero or less.
void CGlyphTexture::MakeFont() {
  m_font = QFont(QString::fromStdString(m_face));
  // Point sizes at 96 dots per inch, as the clients always drew them.
  m_font.setPixelSize(std::max(1, (m_pointSize * 96 + 36) / 72));
  m_font.setBold(m_bold);
  m_font.setItalic(m_italic);
  m_key = KeyOf(m_face, m_pointSize, m_bold, m_italic);
}

std::string CGlyphTexture::KeyOf(const std::string& face, int pointSize, bool bold, bool italic) {
  return face + "_" + std::to_string(pointSize) + "_" + (bold ? "Bold" : "Regular") + "_" +
         (italic ? "Italic" : "Regular");
}

std::string CGlyphTexture::Key() {
  CCritSecLock lock(m_cs);
  return m_key;
}

bool CGlyphTexture::SetFont(const std::string& face, int pointSize, bool bold, bool italic) {
  CCritSecLock lock(m_cs);
  if (face == m_face && pointSize == m_pointSize && bold == m_bold && italic == m_italic) return false;
  m_face = face;
  m_pointSize = pointSize;
  m_bold = bold;
  m_italic = italic;
  MakeFont();
  // The old pixels stay in m_dib; AddGlyph blackens each cell before it draws there.
  m_map.Clear();
  m_full = false;
  m_x = m_y = 0;
  return true;
}

BOOL CGlyphTexture::AddGlyph(char16_t ch) {
  CCritSecLock lock(m_cs);
  // Once full, even characters already placed get FALSE here, though Find still returns them. Only
  // a font change ends this state.
  if (m_full) return FALSE;
  TexRect r;
  if (m_map.Find(ch, r)) return TRUE;
  const QFontMetrics fm(m_font);
  const QString s(QChar(static_cast<ushort>(ch)));
  const int w = fm.horizontalAdvance(s);
  const int h = fm.height();
  if (m_x + w + 1 >= kSize) {
    const int oldY = m_y;
    m_y += h + 1;
    m_x = 0;
    // Tests whether the new row fits: with h = 19, a row after y = 460 starts at 480 and fits
    // (500), but one after 480 does not (520).
    if (oldY + 2 * h + 2 >= kSize) {
      m_full = true;
      return FALSE;
    }
  }
  QPainter p(&m_dib);
  p.setFont(m_font);
  p.fillRect(m_x, m_y, w, h, Qt::black);
  p.setPen(Qt::white);
  p.drawText(m_x, m_y + fm.ascent(), s);
  p.end();
  const float k = static_cast<float>(kSize);
  // Pixels become fractions of the side: a cell at x = 128, 16 wide, runs from 0.25 to 0.28125.
  m_map.Add(ch, TexRect{m_x / k, m_y / k, (m_x + w) / k, (m_y + h) / k});
  m_x += w + 1;
  return TRUE;
}

bool CGlyphTexture::Find(char16_t ch, TexRect& rect) {
  CCritSecLock lock(m_cs);
  return m_map.Find(ch, rect);
}

bool CGlyphTexture::Full() {
  CCritSecLock lock(m_cs);
  return m_full;
}

std::vector<DWORD> CGlyphTexture::Pixels() {
  CCritSecLock lock(m_cs);
  std::vector<DWORD> out(static_cast<size_t>(kSize) * kSize);
  for (int y = 0; y < kSize; ++y)
    memcpy(out.data() + static_cast<size_t>(y) * kSize, m_dib.constScanLine(y), kSize * 4);
  // Format_RGB32 keeps 0xFF in the top byte; it is cleared here.
  for (DWORD& v : out) v &= 0xFFFFFF;
  return out;
}

}  // namespace clientkit
