/*
 * Settles the picture size, runs the decompressor and hands the result on. TakeProbedSize restarts
 * the codec and grows m_out for a new size; DecodeAndDeliver then decodes one packet, either into
 * a picture shared with the codec or into m_out. m_width and m_height link the two: they follow
 * each successful decode and are what the next probed size is compared with. Stop and Close end
 * the worker before they touch the codec.
 */
#include "clientkit/codec/QvCodecDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "clientkit/codec/DecErrLog.h"

namespace clientkit {

// Reversing a whole plane moves the byte at (x, y) to (width - 1 - x, height - 1 - y), which is
// the half turn. The three planes are reversed separately so that they keep their places; rows
// must follow each other without padding.
void RotateYV12(BYTE* picture, int width, int height) {
  if (picture == nullptr || width <= 0 || height <= 0) return;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = luma / 4;
  std::reverse(picture, picture + luma);
  std::reverse(picture + luma, picture + luma + chroma);
  std::reverse(picture + luma + chroma, picture + luma + 2 * chroma);
}

CQvCodecDecoder::CQvCodecDecoder(void* owner, int initialBufferSize) {
  m_owner = owner;
  m_out.reset(new BYTE[initialBufferSize]);
  m_outSize = initialBufferSize;
}

CQvCodecDecoder::~CQvCodecDecoder() {
  EndWorker();
  m_hasCodec = false;
  m_dec.reset();
}

void CQvCodecDecoder::OpenCodec(int width, int height) {
  m_width = width;
  m_height = height;
  m_dec.reset(new CQvDecompressor);
  m_dec->Open();
  // Set after the decompressor is in place, so HasCodec does not report one that is still being
  // made; Close clears it before the object goes.
  m_hasCodec = true;
  Wake();
}

// Keeps the decompressor object, so that a later start can begin it again; Close is what discards
// it.
BOOL CQvCodecDecoder::Stop() {
  if (!m_dec) return FALSE;
  EndWorker();
  m_dec->End();
  return TRUE;
}

BOOL CQvCodecDecoder::Close() {
  if (!m_dec) return FALSE;
  // The worker must not meet a codec object on its way out.
  EndWorker();
  m_hasCodec = false;
  m_dec->Close();
  m_dec.reset();
  ReleaseAudioDecoder();
  return TRUE;
}

BOOL CQvCodecDecoder::SetOption(const char* name, int value) {
  if (name == nullptr || strcmp(name, "Interlace") != 0) return FALSE;
  // Any value is stored, but DecodeAndDeliver switches deinterlacing on for 1 alone.
  m_interlace = value;
  return TRUE;
}

BYTE* CQvCodecDecoder::OutputBuffer(int* size) {
  *size = m_outSize;
  return m_out.get();
}

void CQvCodecDecoder::DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) {
  WalkZyloFrame(data, length, key, times);
}

bool CQvCodecDecoder::TakeProbedSize(int width, int height, int beginKind, const char* tag, WORD type, DWORD ms,
                                     int size, int key, const BYTE* payload) {
  if (width <= 0 || height <= 0 || width > kMaxDecodeSide || height > kMaxDecodeSide) {
    WriteDecErrLog(payload, size, "%s:size %dx%d refused>>p_sz=%d,p_type=%u,time=%u,f_rate=%u,bKey=%d\n", tag, width,
                   height, size, type, ms, FrameRateOf(ms), key);
    return false;
  }
  const int w = m_width, h = m_height;
  // A known side of 0 means not known yet and does not force a restart by itself.
  if ((w != 0 && w != width) || (h != 0 && h != height)) {
    // End has to come first: Begin returns at once while the codec is begun and would ignore the
    // new size.
    m_dec->End();
    m_dec->Begin(width, height, beginKind);
    // Taken as known at once: the next key slice of the same picture must
    // not begin the codec again before the picture is out.
    m_width = width;
    m_height = height;
  }
  // YV12 takes 12 bits a pixel: 1920 by 1080 needs 3110400 bytes. With sides up to 8192 the result
  // is at most 100663296 and fits an int.
  const int need = static_cast<int>(static_cast<int64_t>(width) * height * 3 / 2);
  if (m_outSize < need) {
    BYTE* grown = new (std::nothrow) BYTE[need];
    if (grown == nullptr) return false;
    m_out.reset(grown);
    m_outSize = need;
  }
  return true;
}

// A packet the codec refuses without throwing delivers no picture but still returns true.
bool CQvCodecDecoder::DecodeAndDeliver(const BYTE* payload, int size, int key, DWORD rate, DWORD time, bool turn) {
  // Must precede CanShare, which says no while deinterlacing is on. Passing m_outSize lets the
  // work buffer grow along with m_out.
  m_dec->SetDeinterlace(m_outSize, m_interlace == 1 ? 1 : 0);
  // A turned picture is written over, so it goes through the buffer.
  if (!turn && WantsPictures() && m_dec->CanShare()) {
    CDecodedPicture picture;
    DWORD flags = 0;
    BOOL decoded = FALSE;
    try {
      decoded = m_dec->DecompressShared(payload, size, key, &picture, &flags);
    } catch (...) {
      return false;
    }
    if (decoded && picture) {
      m_width = picture.width;
      m_height = picture.height;
      AVFrameInfo fi{};
      fi.word[0] = 1;
      fi.word[2] = static_cast<DWORD>(picture.width);
      fi.word[3] = static_cast<DWORD>(picture.height);
      fi.word[4] = rate;
      fi.word[6] = time;
      DeliverPicture(picture, &fi);
    }
    return true;
  }
  int w = m_width, h = m_height;
  DWORD flags = 0;
  BOOL decoded = FALSE;
  try {
    decoded = m_dec->Decompress(payload, size, key, m_out.get(), m_outSize, &w, &h, &flags);
  } catch (...) {
    return false;
  }
  if (decoded) {
    m_width = w;
    m_height = h;
  }
  const int cw = m_width, ch = m_height;
  const int64_t bytes = static_cast<int64_t>(cw) * ch * 3 / 2;
  // The size test keeps the reversal from running past the end of m_out.
  if (turn && bytes <= m_outSize) RotateYV12(m_out.get(), cw, ch);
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
