#include "clientkit/codec/QvMJPGDecoder.h"

#include <cstring>
#include <new>

#include "clientkit/codec/DecErrLog.h"
#include "clientkit/codec/PictureSize.h"
#include "clientkit/codec/QvDecoder.h"
#include "core/IPCamConstLite.h"
#include "core/ZyloHeader.h"

namespace clientkit {

CQvMJPGDecoder::CQvMJPGDecoder(void* owner) {
  m_owner = owner;
  m_out.reset(new BYTE[622080]);
  m_outSize = 622080;
}

CQvMJPGDecoder::~CQvMJPGDecoder() {
  EndWorker();
  m_hasCodec = false;
  m_dec.reset();
}

BOOL CQvMJPGDecoder::Open(const BYTE* header, int) {
  if (m_dec || header == nullptr) return FALSE;
  ZyloFileHeader h;
  memcpy(&h, header, sizeof h);
  if (memcmp(h.tag, "QVMJ", 4) != 0) return FALSE;
  m_width = h.width;
  m_height = h.height;
  m_dec.reset(new CQvDecompressor);
  m_dec->Open();
  m_hasCodec = true;
  return TRUE;
}

BOOL CQvMJPGDecoder::Start() {
  if (!m_dec) return FALSE;
  Create();
  m_dec->Begin(80, 60, kQvCodecMjpeg);
  return TRUE;
}

BOOL CQvMJPGDecoder::Stop() {
  if (!m_dec) return FALSE;
  EndWorker();
  m_dec->End();
  return TRUE;
}

BOOL CQvMJPGDecoder::Close() {
  if (!m_dec) return FALSE;
  EndWorker();
  m_hasCodec = false;
  m_dec->Close();
  m_dec.reset();
  ReleaseAudioDecoder();
  return TRUE;
}

BOOL CQvMJPGDecoder::SetOption(const char* name, int value) {
  if (name == nullptr || strcmp(name, "Interlace") != 0) return FALSE;
  m_interlace = value;
  return TRUE;
}

BYTE* CQvMJPGDecoder::OutputBuffer(int* size) {
  *size = m_outSize;
  return m_out.get();
}

void CQvMJPGDecoder::DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) {
  WalkZyloFrame(data, length, key, times);
}

bool CQvMJPGDecoder::DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) {
  const DWORD rate = FrameRateOf(ms);
  int pw = 0, ph = 0;
  if (GetMJPEGPictureSize(payload, size, &pw, &ph)) {
    if (pw <= 0 || ph <= 0 || pw > kMaxDecodeSide || ph > kMaxDecodeSide) {
      WriteDecErrLog(payload, size, "MjD:size %dx%d refused>>p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n", pw, ph,
                     size, type, ms, rate, key);
      return false;
    }
    const int w = m_width, h = m_height;
    if ((w != 0 && w != pw) || (h != 0 && h != ph)) {
      m_dec->End();
      m_dec->Begin(pw, ph, kQvCodecMjpeg);
    }
    const int need = static_cast<int>(static_cast<int64_t>(pw) * ph * 3 / 2);
    if (m_outSize < need) {
      BYTE* grown = new (std::nothrow) BYTE[need];
      if (grown == nullptr) return false;
      m_out.reset(grown);
      m_outSize = need;
    }
  } else {
    WriteDecErrLog(payload, size, "GetMJPEGPictureSize Error>>QvD:p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n",
                   size, type, ms, rate, key);
  }

  m_dec->SetDeinterlace(m_outSize, m_interlace == 1 ? 1 : 0);
  int w = m_width, h = m_height;
  DWORD flags = 0;
  BOOL decoded = FALSE;
  try {
    decoded = m_dec->Decompress(payload, size, key, m_out.get(), m_outSize, &w, &h, &flags);
  } catch (...) {
    WriteDecErrLog(payload, size, "MjD:p_sz=%d,p_type=%u,w=%u,h=%u,pb=%08X,b_sz=%d,time=%u,f_rate=%u,bKey=%d\n", size,
                   type, pw, ph, static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_out.get())), m_outSize.load(),
                   ms, rate, key);
    return false;
  }
  if (decoded) {
    m_width = w;
    m_height = h;
  }
  const int cw = m_width, ch = m_height;
  const int64_t bytes = static_cast<int64_t>(cw) * ch * 3 / 2;
  if (type == kPACKET_TYPE_I_FLIPPED && bytes <= m_outSize) RotateYV12(m_out.get(), cw, ch);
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
