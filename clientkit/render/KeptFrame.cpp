#include "clientkit/render/KeptFrame.h"

#include <algorithm>
#include <cstring>

namespace clientkit {

void KeepFrame(QImage& kept, const QImage& frame) {
  if (kept.isNull() || !kept.isDetached() || kept.size() != frame.size() || kept.format() != frame.format())
    kept = QImage(frame.size(), frame.format());
  if (kept.bytesPerLine() == frame.bytesPerLine()) {
    memcpy(kept.bits(), frame.constBits(), static_cast<size_t>(frame.sizeInBytes()));
    return;
  }
  // A back buffer's rows may be padded; the kept frame's are not.
  const size_t row = std::min<size_t>(kept.bytesPerLine(), frame.bytesPerLine());
  for (int y = 0; y < frame.height(); ++y) memcpy(kept.scanLine(y), frame.constScanLine(y), row);
}

}  // namespace clientkit
