// CQvMJPGDecoder: motion JPEG streams ("QVMJ"). Every picture is probed for
// its size, so a camera may change size at any picture; the output buffer
// grows before the first picture of a larger size.
// Threads as CAVDecoder's: packets on the worker, the rest on the owner's.
#pragma once

#include "clientkit/codec/QvCodecDecoder.h"

namespace clientkit {

class CQvMJPGDecoder : public CQvCodecDecoder {
 public:
  explicit CQvMJPGDecoder(void* owner);

  BOOL Open(const BYTE* header, int headerLength) override;
  BOOL Start() override;

 protected:
  bool DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) override;
};

}  // namespace clientkit
