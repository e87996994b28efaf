#include "clientkit/render/KeptFrame.h"

#include <cstring>

namespace clientkit {

void KeepFrame(QImage& kept, const QImage& frame) {
  if (!kept.isNull() && kept.isDetached() && kept.size() == frame.size() && kept.format() == frame.format() &&
      kept.bytesPerLine() == frame.bytesPerLine()) {
    memcpy(kept.bits(), frame.constBits(), static_cast<size_t>(frame.sizeInBytes()));
  } else {
    kept = frame.copy();
  }
}

}  // namespace clientkit
