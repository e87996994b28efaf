/*
 * Paints a picture with one key colour made transparent, working on a copy so that the bitmap
 * handed in stays unchanged.
 */
#include "clientkit/ui/IconStatic.h"

#include <QPainter>

namespace clientkit {

namespace {
const QRgb kMaskColour = qRgb(212, 208, 200);
}

CIconStatic::CIconStatic(QWidget* parent) : QLabel(parent) {}

void CIconStatic::SetBitmap(const QImage& bitmap) {
  m_bitmap = bitmap;
  update();
}

void CIconStatic::paintEvent(QPaintEvent*) {
  if (!m_bInit) {
    // ARGB32 stores a pixel as one QRgb, which the row cast relies on; writing 0 clears alpha too.
    m_masked = m_bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < m_masked.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(m_masked.scanLine(y));
      for (int x = 0; x < m_masked.width(); ++x)
        if ((row[x] & 0xFFFFFF) == (kMaskColour & 0xFFFFFF)) row[x] = 0;
    }
    m_bInit = true;
  }
  QPainter p(this);
  p.drawImage(0, 0, m_masked);
}

}  // namespace clientkit
