// CQvDecoder: MPEG-4, H.264 and MxPEG streams ("H264", "QVM4", "ZYLO",
// "MXPG", "M4NP") through CQvDecompressor; audio packets through the audio
// codec library. I-frames are probed for their size; sizes above 8192 in
// either direction are not begun: the frame is dropped with a decerr line.
// An H.264 picture leaves with the time of the packet that began it.
// Threads as CAVDecoder's: packets on the worker, the rest on the owner's.
#pragma once

#include "clientkit/codec/QvCodecDecoder.h"

namespace clientkit {

class CQvDecoder : public CQvCodecDecoder {
 public:
  explicit CQvDecoder(void* owner);

  BOOL Open(const BYTE* header, int headerLength) override;
  BOOL Start() override;

 protected:
  bool DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) override;

 private:
  int m_kind = 0;
  // Set by a flipped I-frame, cleared by a plain one.
  bool m_flipped = false;
  // Of the H.264 packet that began the picture in hand (worker only).
  DWORD m_pictureTime = 0;
};

}  // namespace clientkit
