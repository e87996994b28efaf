// Where an H.264 frame stands in its picture. Cameras that code a picture as
// several slices hand each slice over on its own, and the recorder keeps one
// packet per slice: only the slice with first_mb_in_slice 0 starts the
// picture, the others continue it.
#pragma once

#include "base/Types.h"

enum class H264SliceStart {
  kFirstSlice,   // its first slice begins a picture
  kLaterSlice,   // its first slice continues the picture before it
  kNoSlice,      // start codes but no slice (parameter sets, SEI)
  kNoStartCode,  // not Annex B: taken as a whole picture
};

// Looks at the frame's first slice unit, past the units in front of it.
H264SliceStart H264FirstSliceStart(const BYTE* frame, int length);
