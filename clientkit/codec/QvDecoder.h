// CQvDecoder: MPEG-4, H.264 and MxPEG streams ("H264", "QVM4", "ZYLO",
// "MXPG", "M4NP") through CQvDecompressor; audio packets through the audio
// codec library. Pictures larger than 8192 in either direction are not
// begun: the frame is dropped with a decerr line.
#pragma once

#include <memory>

#include "clientkit/codec/AVDecoder.h"
#include "clientkit/codec/QvDecompressor.h"

namespace clientkit {

class CQvDecoder : public CAVDecoder {
 public:
  explicit CQvDecoder(void* owner);
  ~CQvDecoder() override;

  BOOL Open(const BYTE* header, int headerLength) override;
  BOOL Start() override;
  BOOL Stop() override;
  BOOL Close() override;
  BOOL SetOption(const char* name, int value) override;
  int GetHeaderSize() override { return 12; }

  int OutputBufferSize() const { return m_outSize.load(); }
  CQvDecompressor* Decompressor() { return m_dec.get(); }

 protected:
  bool HasCodec() override { return m_hasCodec.load(); }
  void DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) override;
  bool DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) override;
  BYTE* OutputBuffer(int* size) override;

 private:
  std::unique_ptr<CQvDecompressor> m_dec;
  std::atomic<bool> m_hasCodec{false};
  int m_kind = 0;
  int m_interlace = 0;
  bool m_flipped = false;
  std::unique_ptr<BYTE[]> m_out;
  std::atomic<int> m_outSize{0};
};

// Turns a YV12 picture by 180°: each plane's bytes reversed.
void RotateYV12(BYTE* picture, int width, int height);
// Largest side the decoders begin a codec for.
constexpr int kMaxDecodeSide = 8192;

}  // namespace clientkit
