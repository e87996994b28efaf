// CQvCodecDecoder: what CQvDecoder and CQvMJPGDecoder share: one
// CQvDecompressor, the output buffer, the "Interlace" option, and the
// decode of one video packet once its size is settled.
//
// Threads: as CAVDecoder; the options are set on the owner's thread and
// read by the worker (atomics), the decompressor locks itself.
#pragma once

#include <memory>

#include "clientkit/codec/AVDecoder.h"
#include "clientkit/codec/QvDecompressor.h"

namespace clientkit {

// Largest side the decoders begin a codec for.
constexpr int kMaxDecodeSide = 8192;

// Turns a YV12 picture by 180°: each plane's bytes reversed.
void RotateYV12(BYTE* picture, int width, int height);

class CQvCodecDecoder : public CAVDecoder {
 public:
  CQvCodecDecoder(void* owner, int initialBufferSize);
  ~CQvCodecDecoder() override;

  BOOL Stop() override;
  BOOL Close() override;
  // Only "Interlace" (exactly so) is known.
  BOOL SetOption(const char* name, int value) override;
  int GetHeaderSize() override { return 12; }

  int OutputBufferSize() const { return m_outSize.load(); }
  CQvDecompressor* Decompressor() { return m_dec.get(); }

 protected:
  bool HasCodec() override { return m_hasCodec.load(); }
  void DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) override;
  BYTE* OutputBuffer(int* size) override;

  // Stores the header's size and makes and opens the decompressor.
  void OpenCodec(int width, int height);
  // A probed size: re-begins the codec with beginKind when it differs from
  // a known size and grows the buffer to hold it. false (with a decerr
  // line under tag) when the size is refused or no buffer can be had.
  bool TakeProbedSize(int width, int height, int beginKind, const char* tag, WORD type, DWORD ms, int size, int key,
                      const BYTE* payload);
  // Decodes one packet into the buffer, turns it when asked and hands it
  // to the callback. false when the codec threw: the caller logs it and the
  // rest of the frame goes.
  bool DecodeAndDeliver(const BYTE* payload, int size, int key, DWORD rate, DWORD time, bool turn);

  std::unique_ptr<CQvDecompressor> m_dec;

 private:
  std::atomic<bool> m_hasCodec{false};
  std::atomic<int> m_interlace{0};  // set by the owner's thread, read by the worker
  std::unique_ptr<BYTE[]> m_out;
  std::atomic<int> m_outSize{0};
};

}  // namespace clientkit
