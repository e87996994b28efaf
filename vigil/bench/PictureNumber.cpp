#include "PictureNumber.h"

namespace {

// In pixels of the 1920x1080 picture.
constexpr int kBox = 96, kLeft = 192, kTop = 624, kMargin = 16;
constexpr double kWidth = 1920, kHeight = 1080;

std::string BitOf(int k) { return "mod(floor(n/" + std::to_string(1 << k) + ")\\,2)"; }

}  // namespace

std::string PictureNumberFilters() {
  // The band's margin keeps the noise around it off the boxes' edges.
  std::string f = "drawbox=x=" + std::to_string(kLeft - kMargin) + ":y=" + std::to_string(kTop - kMargin) +
                  ":w=" + std::to_string(kPictureNumberBoxes * kBox + 2 * kMargin) +
                  ":h=" + std::to_string(kBox + 2 * kMargin) + ":color=white:t=fill";
  std::string parity;
  for (int k = 0; k < kPictureNumberBoxes; ++k) {
    std::string on;
    if (k < kPictureNumberBits) {
      on = BitOf(k);
      parity += (parity.empty() ? "" : "+") + on;
    } else {
      on = "mod(" + parity + "\\,2)";
    }
    f += ",drawbox=x=" + std::to_string(kLeft + k * kBox) + ":y=" + std::to_string(kTop) +
         ":w=" + std::to_string(kBox) + ":h=" + std::to_string(kBox) + ":color=black:t=fill:enable=" + on;
  }
  return f;
}

int ReadPictureNumber(const std::function<int(double fx, double fy)>& grayAt) {
  int number = 0, ones = 0;
  for (int k = 0; k < kPictureNumberBoxes; ++k) {
    const int gray = grayAt((kLeft + k * kBox + kBox / 2) / kWidth, (kTop + kBox / 2) / kHeight);
    if (gray > 64 && gray < 192) return -1;
    if (gray <= 64) {
      ++ones;
      if (k < kPictureNumberBits) number |= 1 << k;
    }
  }
  return ones % 2 == 0 ? number : -1;
}
