// libVivoDecompressor.so: the camera maker's streams carry H.264, MPEG-4 or
// JPEG payloads; the codec is picked from the first payload and kept until
// a payload of another kind arrives.
#include "clientkit/codec/vivo/VivoDecompressor.h"

#include "clientkit/codec/lav/LavVideo.h"

namespace clientkit {

namespace {

class CVivoDecompressor : public IVivoDecompressor {
 public:
  int Initialize() override { return 1; }
  int Reset() override {
    m_video.Flush();
    return 1;
  }
  int Open(int width, int height) override {
    return width >= 0 && height >= 0 && width <= lav::kMaxPictureSide && height <= lav::kMaxPictureSide ? 1 : 0;
  }
  int Close() override {
    m_video.Close();
    return 1;
  }
  int Decode(const BYTE* source, int length, int, BYTE* target, int targetSize, int* width, int* height,
             DWORD* flags) override {
    const lav::VideoCodec kind = lav::ProbePayload(source, length);
    if (kind != lav::VideoCodec::kNone && kind != m_video.Codec() && !m_video.Open(kind)) return 0;
    if (!m_video.IsOpen()) return 0;
    if (flags != nullptr) *flags = 0;
    return m_video.Decode(source, length, true, target, targetSize, width, height) == lav::kDecoded ? 1 : 0;
  }

 private:
  lav::CLavVideo m_video;
};

}  // namespace

}  // namespace clientkit

extern "C" __attribute__((visibility("default"))) clientkit::IVivoDecompressor* GetVivoDecompressor() {
  return new clientkit::CVivoDecompressor;
}

extern "C" __attribute__((visibility("default"))) void ReleaseVivoDecompressor(clientkit::IVivoDecompressor* d) {
  delete d;
}
