// libMxPEGCodec.so: key pictures of an MxPEG stream are plain JPEG and are
// decoded as such; delta pictures without a full JPEG are refused.
#include "clientkit/codec/mxpeg/MxPEGCodec.h"

#include <stdexcept>

#include "clientkit/codec/lav/LavVideo.h"

namespace clientkit {

namespace {

class CMxPEGCodec : public IMxPEGCodec {
 public:
  int Initialize() override { return 0; }
  int Reset() override {
    m_video.Flush();
    return 0;
  }
  int Open(int, int) override { return m_video.Open(lav::VideoCodec::kMjpeg) ? 0 : -1; }
  int Close() override {
    m_video.Close();
    return 0;
  }
  int Decode(const BYTE* source, int length, int capacity, BYTE* target, int* width, int* height, int) override {
    if (source == nullptr || length < 2 || source[0] != 0xFF || source[1] != 0xD8)
      throw std::runtime_error("not an MxPEG picture");
    if (!m_video.IsOpen()) return -1;
    return m_video.Decode(source, length, true, target, capacity, width, height) == lav::kDecoded ? 0 : -1;
  }

 private:
  lav::CLavVideo m_video;
};

}  // namespace

}  // namespace clientkit

extern "C" __attribute__((visibility("default"))) clientkit::IMxPEGCodec* GetMxPEGCodec() {
  return new clientkit::CMxPEGCodec;
}

extern "C" __attribute__((visibility("default"))) void ReleaseMxPEGCodec(clientkit::IMxPEGCodec* codec) {
  delete codec;
}
