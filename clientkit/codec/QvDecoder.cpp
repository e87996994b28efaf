#include "clientkit/codec/QvDecoder.h"

#include <cstring>
#include <string>

#include "clientkit/codec/DecErrLog.h"
#include "clientkit/codec/PictureSize.h"
#include "formats/H264SliceStart.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"

namespace clientkit {

CQvDecoder::CQvDecoder(void* owner) : CQvCodecDecoder(owner, 7558272) {}

BOOL CQvDecoder::Open(const BYTE* header, int) {
  if (m_dec || header == nullptr) return FALSE;
  ZyloFileHeader h;
  memcpy(&h, header, sizeof h);
  const std::string tag(h.tag, 4);
  if (tag == "QVM4" || tag == "ZYLO") m_kind = kQvCodecMpeg4;
  else if (tag == "M4NP") m_kind = kQvCodecM4np;
  else if (tag == "H264") m_kind = kQvCodecH264;
  else if (tag == "MXPG") m_kind = kQvCodecMxpeg;
  else return FALSE;
  SetSlicedVideo(m_kind == kQvCodecH264);
  OpenCodec(h.width, h.height);
  return TRUE;
}

BOOL CQvDecoder::Start() {
  if (!m_dec) return FALSE;
  m_dec->Begin(m_width, m_height, m_kind);
  // Begun before the worker runs, so no queued frame meets an unbegun codec.
  Create();
  return TRUE;
}

bool CQvDecoder::DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) {
  const DWORD rate = FrameRateOf(ms);
  if (type == kPACKET_TYPE_I) m_flipped = false;
  else if (type == kPACKET_TYPE_I_FLIPPED) m_flipped = true;

  if (type == kPACKET_TYPE_I && m_kind != kQvCodecMxpeg) {
    int pw = 0, ph = 0;
    const bool h264 = m_kind == kQvCodecH264;
    const BOOL ok = h264 ? GetH264PictureSize(payload, size, &pw, &ph) : GetMPEG4PictureSize(payload, size, &pw, &ph);
    if (ok) {
      if (!TakeProbedSize(pw, ph, h264 ? kQvCodecH264 : kQvCodecMpeg4, "QvD", type, ms, size, key, payload))
        return false;
    } else {
      WriteDecErrLog(payload, size,
                     h264 ? "GetH264PictureSize Error>>QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n"
                          : "GetMPEG4PictureSize Error>>QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n",
                     size, type, ms, rate, key);
    }
  }
  // A picture's time is its first slice's. Its later slices may come apart,
  // stamped as the next picture is, and that one would pass it over. A
  // packet that ends one picture and begins the next (a late camera's)
  // gives the one it ends and begins the next at its own time.
  const DWORD packetTime = time;
  bool begunBehind = false;
  if (m_kind == kQvCodecH264) {
    if (H264BeginsPicture(payload, size)) m_pictureTime = time;
    else begunBehind = H264PicturesBegun(payload, size) > 0;
    time = m_pictureTime;
  }
  const bool decoded = DecodeAndDeliver(payload, size, key, rate, time, m_flipped);
  if (begunBehind) m_pictureTime = packetTime;
  if (decoded) return true;
  WriteDecErrLog(payload, size, "QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n", size, type, ms, rate, key);
  return false;
}

}  // namespace clientkit
