// Pictures and a window for the render tests.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <vector>

#include "clientkit/render/D3DDevice.h"

namespace rendertest {

// A window that counts the frames it is given and keeps the last.
class CCountingWindow : public clientkit::IRenderWindow {
 public:
  explicit CCountingWindow(int w, int h) : m_size(w, h) {}
  QSize ClientSize() const override { return m_size; }
  void Present(const QImage& frame) override {
    ++presents;
    last = frame.copy();
  }
  QSize m_size;
  int presents = 0;
  QImage last;
};

struct Yuv {
  BYTE y, cb, cr;
  QRgb rgb;  // what the clients' conversion makes of it
};
// Clear colours through the full-range tables.
constexpr Yuv kRed = {76, 85, 255, 0xFFFE0000};
constexpr Yuv kBlue = {29, 255, 107, 0xFF0000FE};
constexpr Yuv kGreen = {150, 44, 21, 0xFF00FE02};
constexpr Yuv kGrey = {128, 128, 128, 0xFF808080};

// A picture of one colour: luma, then the chroma planes in the order asked.
inline std::vector<BYTE> Picture(int w, int h, const Yuv& c, bool crFirst = false) {
  const size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(w / 2) * (h / 2);
  std::vector<BYTE> p(luma + 2 * chroma, c.y);
  std::fill(p.begin() + luma, p.begin() + luma + chroma, crFirst ? c.cr : c.cb);
  std::fill(p.begin() + luma + chroma, p.end(), crFirst ? c.cb : c.cr);
  return p;
}

inline bool Near(QRgb a, QRgb b, int tol = 8) {
  return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
         std::abs(qBlue(a) - qBlue(b)) <= tol;
}

inline std::string Hex(QRgb v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

}  // namespace rendertest
