#include "Replon/export/EncoderFactory.h"

#include "Replon/export/ASFVideoEnc.h"
#include "Replon/export/AVIVideoEnc.h"

namespace replon {

std::unique_ptr<IVideoEnc> CreateVideoEncoder(VideoEncKind kind) {
  switch (kind) {
    case VideoEncKind::kAvi: return std::unique_ptr<IVideoEnc>(new CAVIVideoEnc);
    case VideoEncKind::kQuickAvi: return std::unique_ptr<IVideoEnc>(new CQuickAVIVideoEnc);
    case VideoEncKind::kAsf: return std::unique_ptr<IVideoEnc>(new CASFVideoEnc);
  }
  return nullptr;
}

}  // namespace replon
