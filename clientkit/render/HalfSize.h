// HalvePlane: one 8-bit plane shrunk to half its width and height, each
// output byte the average of a 2x2 block. It serves a picture shown at
// exactly half its size (a 1080p camera in a quarter of a 1080p screen),
// where it gives the scaler's two-tap result at a quarter of its cost.
// Any thread; no state.
#pragma once

#include "base/Types.h"

namespace clientkit {

// Writes width x height bytes at dst (rows dstPitch apart) from the
// 2 * width x 2 * height bytes at src (rows srcPitch apart). Each block is
// rounded as avg(avg(top left, bottom left), avg(top right, bottom right)),
// each avg rounding up, so every build gives the same bytes.
// REQUIRES: width, height >= 0; the planes do not overlap.
void HalvePlane(const BYTE* src, int srcPitch, BYTE* dst, int dstPitch, int width, int height);

}  // namespace clientkit
