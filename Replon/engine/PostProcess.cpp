/*
 * Changes the bytes of a picture in place. ApplyFilters runs the filters that are switched on one
 * after another, so each works on what the one before it left and their order affects the result.
 * The visibility filter looks its values up in tables that are built once per process on first
 * use, while the others compute theirs from the level.
 */
#include "Replon/engine/PostProcess.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace replon {

namespace {

BYTE g_gamma[11][256];
std::once_flag g_gammaOnce;

void Build() {
  for (int i = 0; i <= 10; ++i) {
    // The exponent falls from 1.5 at level 0, which darkens, to 0.5 at level 10, which brightens:
    // there a luma of 64 becomes 127.
    const double exponent = (15 - i) / 10.0;
    for (int j = 0; j < 256; ++j) {
      const double v = 255.0 * std::pow(j / 255.0, exponent);
      g_gamma[i][j] = static_cast<BYTE>(v >= 255.0 ? 255 : static_cast<int>(v));
    }
  }
}

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

PostProcessSettings PostProcessSettings::From(const int v[10]) {
  PostProcessSettings s;
  s.allChannels = v[0];
  s.visibility = v[1];
  s.visibilityLevel = v[2];
  s.sharpen = v[3];
  s.sharpenLevel = v[4];
  s.brightness = v[5];
  s.brightnessLevel = v[6];
  s.contrast = v[7];
  s.contrastLevel = v[8];
  s.greyScale = v[9];
  return s;
}

// The tables depend on nothing but the level, so one build serves every
// engine; engines built later find them ready (no rewrite under a reader).
void BuildGammaTables() { std::call_once(g_gammaOnce, Build); }

// A level outside 0-10 gives null, on which FilterVisibility leaves the picture unchanged.
const BYTE* GammaTable(int level) {
  BuildGammaTables();
  return level >= 0 && level <= 10 ? g_gamma[level] : nullptr;
}

void FilterVisibility(BYTE* y, int width, int height, int level) {
  const BYTE* t = GammaTable(level);
  if (!t) return;
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) y[i] = t[y[i]];
}

void FilterSharpen(BYTE* y, int width, int height, int level) {
  if (height <= 2 || width <= 3) return;
  // The neighbours must be read from an untouched copy, because y already holds sharpened values
  // above and to the left.
  const std::vector<BYTE> src(y, y + static_cast<size_t>(width) * height);
  for (int r = 1; r <= height - 2; ++r) {
    for (int c = 1; c <= width - 3; ++c) {
      int sum = 0;
      for (int dr = -1; dr <= 1; ++dr) {
        const BYTE* row = &src[static_cast<size_t>(r + dr) * width + c];
        sum += row[-1] + row[0] + row[1];
      }
      const int v = src[static_cast<size_t>(r) * width + c];
      // 9 * v - sum is how far the pixel stands out from its 3 x 3 block. A 100 among eight 90s
      // gives 900 - 820 = 80; level 10 adds 80 * 5 / 16 = 25, level 0 takes 25 away.
      y[static_cast<size_t>(r) * width + c] = static_cast<BYTE>(Clamp(v + ((9 * v - sum) * (level - 5)) / 16));
    }
  }
}

void FilterBrightness(BYTE* y, int width, int height, int level) {
  const int add = 20 * level - 100;
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) y[i] = static_cast<BYTE>(Clamp(y[i] + add));
}

void FilterContrast(BYTE* y, int width, int height, int level) {
  // The range from low to low + span is stretched to 0-255. At level 8 low is 60 and span 135, so
  // 60 becomes 0 and 195 becomes 255.
  const int low = 20 * level - 100;
  const int span = 455 - 40 * level;
  if (span == 0) return;
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) y[i] = static_cast<BYTE>(Clamp(((y[i] - low) * 255) / span));
}

void FilterGreyScale(BYTE* picture, int width, int height) {
  const size_t luma = static_cast<size_t>(width) * height;
  // Both chroma planes follow the luma and together are half its size; 128 is the value without
  // colour.
  memset(picture + luma, 128, luma / 2);
}

void ApplyFilters(const PostProcessSettings& s, BYTE* picture, int width, int height) {
  if (s.visibility) FilterVisibility(picture, width, height, s.visibilityLevel);
  if (s.sharpen) FilterSharpen(picture, width, height, s.sharpenLevel);
  if (s.brightness) FilterBrightness(picture, width, height, s.brightnessLevel);
  if (s.contrast) FilterContrast(picture, width, height, s.contrastLevel);
  if (s.greyScale) FilterGreyScale(picture, width, height);
}

}  // namespace replon
