// The player's picture filters on planar 4:2:0 pictures, in place, in
// integer arithmetic: Visibility (a gamma table per level), Sharpen,
// Brightness and Contrast on the luma plane, Grey Scale on the chroma
// planes. Levels run 0-10; 5 leaves a picture as it is.
#pragma once

#include "base/Types.h"

namespace replon {

// The ten values of the post-processing tool, in the order it sends them.
struct PostProcessSettings {
  int allChannels = 0;
  int visibility = 0, visibilityLevel = 0;
  int sharpen = 0, sharpenLevel = 0;
  int brightness = 0, brightnessLevel = 0;
  int contrast = 0, contrastLevel = 0;
  int greyScale = 0;

  static PostProcessSettings From(const int values[10]);
  bool AnyFilter() const { return visibility || sharpen || brightness || contrast || greyScale; }
};

// Rebuilds the gamma tables shared by every engine (each engine's
// construction calls it; the tables never change).
void BuildGammaTables();
const BYTE* GammaTable(int level);

void FilterVisibility(BYTE* y, int width, int height, int level);
void FilterSharpen(BYTE* y, int width, int height, int level);
void FilterBrightness(BYTE* y, int width, int height, int level);
void FilterContrast(BYTE* y, int width, int height, int level);
void FilterGreyScale(BYTE* picture, int width, int height);
// Every filter switched on, in the order above.
void ApplyFilters(const PostProcessSettings& s, BYTE* picture, int width, int height);

}  // namespace replon
