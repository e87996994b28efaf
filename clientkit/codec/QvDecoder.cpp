#include "clientkit/codec/QvDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "clientkit/codec/DecErrLog.h"
#include "clientkit/codec/PictureSize.h"
#include "core/IPCamConstLite.h"
#include "core/ZyloHeader.h"

namespace clientkit {

void RotateYV12(BYTE* picture, int width, int height) {
  if (picture == nullptr || width <= 0 || height <= 0) return;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = luma / 4;
  std::reverse(picture, picture + luma);
  std::reverse(picture + luma, picture + luma + chroma);
  std::reverse(picture + luma + chroma, picture + luma + 2 * chroma);
}

CQvDecoder::CQvDecoder(void* owner) {
  m_owner = owner;
  m_out.reset(new BYTE[7558272]);
  m_outSize = 7558272;
}

CQvDecoder::~CQvDecoder() {
  EndWorker();
  m_hasCodec = false;
  m_dec.reset();
}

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
  m_width = h.width;
  m_height = h.height;
  m_dec.reset(new CQvDecompressor);
  m_dec->Open();
  m_hasCodec = true;
  return TRUE;
}

BOOL CQvDecoder::Start() {
  if (!m_dec) return FALSE;
  Create();
  m_dec->Begin(m_width, m_height, m_kind);
  return TRUE;
}

BOOL CQvDecoder::Stop() {
  if (!m_dec) return FALSE;
  EndWorker();
  m_dec->End();
  return TRUE;
}

BOOL CQvDecoder::Close() {
  if (!m_dec) return FALSE;
  // The worker must not meet a codec object on its way out.
  EndWorker();
  m_hasCodec = false;
  m_dec->Close();
  m_dec.reset();
  ReleaseAudioDecoder();
  return TRUE;
}

BOOL CQvDecoder::SetOption(const char* name, int value) {
  if (name == nullptr || strcmp(name, "Interlace") != 0) return FALSE;
  m_interlace = value;
  return TRUE;
}

BYTE* CQvDecoder::OutputBuffer(int* size) {
  *size = m_outSize;
  return m_out.get();
}

void CQvDecoder::DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) {
  WalkZyloFrame(data, length, key, times);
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
      if (pw <= 0 || ph <= 0 || pw > kMaxDecodeSide || ph > kMaxDecodeSide) {
        WriteDecErrLog(payload, size, "QvD:size %dx%d refused>>p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n", pw, ph,
                       size, type, ms, rate, key);
        return false;
      }
      const int w = m_width, h = m_height;
      if ((w != 0 && w != pw) || (h != 0 && h != ph)) {
        m_dec->End();
        m_dec->Begin(pw, ph, h264 ? kQvCodecH264 : kQvCodecMpeg4);
      }
      const int need = static_cast<int>(static_cast<int64_t>(pw) * ph * 3 / 2);
      if (m_outSize < need) {
        BYTE* grown = new (std::nothrow) BYTE[need];
        if (grown == nullptr) return false;
        m_out.reset(grown);
        m_outSize = need;
      }
    } else {
      WriteDecErrLog(payload, size,
                     h264 ? "GetH264PictureSize Error>>QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n"
                          : "GetMPEG4PictureSize Error>>QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n",
                     size, type, ms, rate, key);
    }
  }

  m_dec->SetDeinterlace(m_outSize, m_interlace == 1 ? 1 : 0);
  int w = m_width, h = m_height;
  DWORD flags = 0;
  BOOL decoded = FALSE;
  try {
    decoded = m_dec->Decompress(payload, size, key, m_out.get(), m_outSize, &w, &h, &flags);
  } catch (...) {
    WriteDecErrLog(payload, size, "QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n", size, type, ms, rate, key);
    return false;
  }
  if (decoded) {
    m_width = w;
    m_height = h;
  }
  const int cw = m_width, ch = m_height;
  const int64_t bytes = static_cast<int64_t>(cw) * ch * 3 / 2;
  if (m_flipped && bytes <= m_outSize) RotateYV12(m_out.get(), cw, ch);
  if (decoded) {
    AVFrameInfo fi{};
    fi.word[0] = 1;
    fi.word[2] = static_cast<DWORD>(cw);
    fi.word[3] = static_cast<DWORD>(ch);
    fi.word[4] = rate;
    fi.word[6] = time;
    Deliver(m_out.get(), static_cast<int>(bytes), &fi, 0, 0);
  }
  return true;
}

}  // namespace clientkit
