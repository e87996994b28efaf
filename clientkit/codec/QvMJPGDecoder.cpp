#include "clientkit/codec/QvMJPGDecoder.h"

#include <cstring>

#include "clientkit/codec/DecErrLog.h"
#include "clientkit/codec/PictureSize.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"

namespace clientkit {

CQvMJPGDecoder::CQvMJPGDecoder(void* owner) : CQvCodecDecoder(owner, 622080) {}

BOOL CQvMJPGDecoder::Open(const BYTE* header, int) {
  if (m_dec || header == nullptr) return FALSE;
  ZyloFileHeader h;
  memcpy(&h, header, sizeof h);
  if (memcmp(h.tag, "QVMJ", 4) != 0) return FALSE;
  OpenCodec(h.width, h.height);
  return TRUE;
}

BOOL CQvMJPGDecoder::Start() {
  if (!m_dec) return FALSE;
  // The real size follows from the first pictures.
  m_dec->Begin(80, 60, kQvCodecMjpeg);
  // Begun before the worker runs, so no queued frame meets an unbegun codec.
  Create();
  return TRUE;
}

bool CQvMJPGDecoder::DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) {
  const DWORD rate = FrameRateOf(ms);
  int pw = 0, ph = 0;
  if (GetMJPEGPictureSize(payload, size, &pw, &ph)) {
    if (!TakeProbedSize(pw, ph, kQvCodecMjpeg, "MjD", type, ms, size, key, payload)) return false;
  } else {
    WriteDecErrLog(payload, size, "GetMJPEGPictureSize Error>>QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n", size,
                   type, ms, rate, key);
  }
  // No flipped state: only a picture typed flipped itself is turned.
  if (DecodeAndDeliver(payload, size, key, rate, time, type == kPACKET_TYPE_I_FLIPPED)) return true;
  int bufSize = 0;
  const BYTE* buf = OutputBuffer(&bufSize);
  WriteDecErrLog(payload, size, "MjD:p_sz=%d,p_type=%u,w=%u,h=%u,pb=%08X,b_sz=%d,time=%u,f_rate=%u,bKey=%d\n", size,
                 type, pw, ph, static_cast<unsigned>(reinterpret_cast<uintptr_t>(buf)), bufSize, ms, rate, key);
  return false;
}

}  // namespace clientkit
