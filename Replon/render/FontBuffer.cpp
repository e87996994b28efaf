/*
 * Maps characters to rectangles in a glyph atlas, either a fixed grid copied from a picture or one
 * drawn on demand with Qt. Growing the on-demand atlas discards its pixels, so rectangles and
 * Bits() obtained earlier no longer hold.
 */
#include "Replon/render/FontBuffer.h"

#include <QFontMetrics>
#include <QPainter>
#include <string.h>

namespace replon {

using clientkit::RECT;

CFontENG::CFontENG(const QImage& picture) : m_buffer(new BYTE[kSize * kSize * 3]()) {
  m_pBits = m_buffer.get();
  m_width = m_height = kSize;
  for (int c = 0; c < 128; ++c) {
    // Twenty cells of 8 x 16 a row: 'A' (65) is in column 5, row 3, at (40, 48).
    const LONG x = (c % 20) * 8, y = (c / 20) * 16;
    m_rects[static_cast<char16_t>(c)] = RECT{x, y, x + 8, y + 16};
  }
  if (picture.isNull()) return;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const int rows = std::min(kSize, rgb.height());
  const int bytes = std::min(kSize, rgb.width()) * 3;
  // QImage pads its rows to 4 bytes while the atlas has none, so rows are copied one at a time.
  for (int y = 0; y < rows; ++y) memcpy(m_pBits + y * kSize * 3, rgb.constScanLine(y), bytes);
}

bool CFontENG::GetCharRect(char16_t ch, RECT* rect) {
  auto it = m_rects.find(ch);
  if (it == m_rects.end()) return false;
  if (rect) *rect = it->second;
  return true;
}

CFontCHT::CFontCHT() {
  m_width = 512;
  m_height = 512;
}

bool CFontCHT::GetCharRect(char16_t ch, RECT* rect) {
  clientkit::CCritSecLock lock(m_cs);
  auto it = m_rects.find(ch);
  if (it != m_rects.end()) {
    if (rect) *rect = it->second;
    return true;
  }
  return Render(ch, rect);
}

// Called with m_cs held. A missing m_font means the atlas must be built at the current size.
bool CFontCHT::Render(char16_t ch, RECT* rect) {
  if (!m_font) {
    m_font.reset(new QFont(QStringLiteral("Tahoma")));
    m_font->setPixelSize(16);
    m_font->setWeight(QFont::Normal);
    m_atlas = QImage(m_width, m_height, QImage::Format_RGB888);
    if (m_atlas.isNull()) {
      m_font.reset();
      return false;
    }
    m_atlas.fill(Qt::black);
    m_pBits = m_atlas.bits();
  }
  const QFontMetrics fm(*m_font);
  const QString s(QChar(static_cast<ushort>(ch)));
  const int w = fm.horizontalAdvance(s), h = fm.height();
  // A glyph is never cut at the right or bottom edge.
  if (m_x + w > m_width) {
    m_x = 0;
    m_y += h;
  }
  if (m_y + h <= m_height && w <= m_width) {
    QPainter p(&m_atlas);
    p.setFont(*m_font);
    p.setPen(Qt::white);
    p.drawText(m_x, m_y + fm.ascent(), s);
    p.end();
    const RECT r = {m_x, m_y, m_x + w, m_y + h};
    m_rects[ch] = r;
    if (rect) *rect = r;
    m_x += w;
    if (m_x >= m_width) {
      m_x = 0;
      m_y += h;
    }
    return true;
  }
  // Full: start again in an atlas twice as large.
  m_font.reset();
  m_atlas = QImage();
  m_pBits = nullptr;
  m_rects.clear();
  m_x = m_y = 0;
  m_width *= 2;
  m_height *= 2;
  return false;
}

}  // namespace replon
