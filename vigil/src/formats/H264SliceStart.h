// Where an H.264 frame stands in its picture. Cameras that code a picture as
// several slices hand each slice over on its own, and the recorder keeps one
// packet per slice: only the slice with first_mb_in_slice 0 starts the
// picture, the others continue it. The recorder, the playback engine and
// the decoder all ask here, so that they agree on where a picture begins.
//
// A slice unit is one whose payload opens with a slice header: NAL types 1
// (non-IDR), 5 (IDR) and 2 (data partition A, which carries the header of
// its slice; partitions B and C, types 3 and 4, carry only a slice_id and
// never begin a picture).
#pragma once

#include "base/Types.h"

enum class H264SliceStart {
  kFirstSlice,   // its first slice begins a picture
  kLaterSlice,   // its first slice continues the picture before it
  kNoSlice,      // start codes but no slice (parameter sets, SEI)
  kNoStartCode,  // not Annex B: taken as a whole picture
};

// The offset of the start code (its 00 00 01) of the frame's first slice
// unit, past the units in front of it; -1 without one.
int H264FirstSliceAt(const BYTE* frame, int length);
// Looks at the frame's first slice unit, past the units in front of it.
H264SliceStart H264FirstSliceStart(const BYTE* frame, int length);
// Whether the frame begins a picture: its first slice does, or it has no
// start code (taken as a whole picture); parameter sets or SEI alone begin
// none.
bool H264BeginsPicture(const BYTE* frame, int length);
// How many pictures the frame begins: each of its slices that begins one,
// wherever it stands. A late camera's last slice of one picture may share
// a frame with the next picture's first. 1 without a start code.
int H264PicturesBegun(const BYTE* frame, int length);
