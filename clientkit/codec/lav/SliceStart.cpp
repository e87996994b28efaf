#include "clientkit/codec/lav/SliceStart.h"

#include "formats/H264SliceStart.h"

namespace clientkit {
namespace lav {

int FirstSliceAt(const BYTE* data, int length) { return H264FirstSliceAt(data, length); }

int LaterSliceAt(const BYTE* data, int length) {
  const int at = FirstSliceAt(data, length);
  // first_mb_in_slice is coded ue(v): the value 0 alone begins with a 1 bit.
  return at >= 0 && (data[at + 4] & 0x80) == 0 ? at : -1;
}

bool BeginsKeyPicture(const BYTE* data, int length) {
  const int at = FirstSliceAt(data, length);
  if (at < 0) return false;
  const BYTE first = data[at + 4];
  // first_mb_in_slice 0 (a 1 bit), then for a non-IDR slice slice_type 7
  // (0001000) or 2 (011).
  if ((data[at + 3] & 0x1F) == 5) return (first & 0x80) != 0;
  return first == 0x88 || (first >= 0xB0 && first <= 0xBF);
}

}  // namespace lav
}  // namespace clientkit
