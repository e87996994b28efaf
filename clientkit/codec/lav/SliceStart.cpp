#include "clientkit/codec/lav/SliceStart.h"

namespace clientkit {
namespace lav {

int LaterSliceAt(const BYTE* data, int length) {
  if (data == nullptr) return -1;
  for (int i = 0; i + 4 < length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const int type = data[i + 3] & 0x1F;
    // first_mb_in_slice is coded ue(v): the value 0 alone begins with a 1 bit.
    if (type == 1 || type == 5) return (data[i + 4] & 0x80) == 0 ? i : -1;
    i += 2;
  }
  return -1;
}

}  // namespace lav
}  // namespace clientkit
