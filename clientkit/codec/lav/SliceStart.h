// Where the slices of an H.264 picture begin, for code that must keep a
// picture's slices together: the recorder hands on one packet per slice.
// What a slice header says is H264Headers.h's.
//
// No state: any thread may call these.
#pragma once

#include "base/Types.h"

namespace clientkit {
namespace lav {

// Where an Annex B packet's first slice begins (the offset of its start
// code's 00 00 01) when that slice is a later slice of its picture
// (first_mb_in_slice above 0); -1 when it begins a picture or the packet
// holds no slice. What stands before it are the units in front (the
// parameter sets the recorder puts before every key slice).
int LaterSliceAt(const BYTE* data, int length);
// Where an Annex B packet's first slice begins (as LaterSliceAt), whatever
// its place in its picture; -1 without a slice. The recorder's own test
// (formats/H264SliceStart.h), which says what counts as a slice.
int FirstSliceAt(const BYTE* data, int length);
// Whether an Annex B packet's first slice begins a key picture (an IDR
// slice, or an I slice, at macroblock 0): where decoding can start.
bool BeginsKeyPicture(const BYTE* data, int length);

}  // namespace lav
}  // namespace clientkit
