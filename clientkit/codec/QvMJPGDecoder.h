// CQvMJPGDecoder: motion JPEG streams ("QVMJ"). Every picture is probed for
// its size, so a camera may change size at any picture; the output buffer
// grows before the first picture of a larger size.
#pragma once

#include <memory>

#include "clientkit/codec/AVDecoder.h"
#include "clientkit/codec/QvDecompressor.h"

namespace clientkit {

class CQvMJPGDecoder : public CAVDecoder {
 public:
  explicit CQvMJPGDecoder(void* owner);
  ~CQvMJPGDecoder() override;

  BOOL Open(const BYTE* header, int headerLength) override;
  BOOL Start() override;
  BOOL Stop() override;
  BOOL Close() override;
  BOOL SetOption(const char* name, int value) override;
  int GetHeaderSize() override { return 12; }

  int OutputBufferSize() const { return m_outSize.load(); }

 protected:
  bool HasCodec() override { return m_hasCodec.load(); }
  void DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) override;
  bool DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) override;
  BYTE* OutputBuffer(int* size) override;

 private:
  std::unique_ptr<CQvDecompressor> m_dec;
  std::atomic<bool> m_hasCodec{false};
  int m_interlace = 0;
  std::unique_ptr<BYTE[]> m_out;
  std::atomic<int> m_outSize{0};
};

}  // namespace clientkit
