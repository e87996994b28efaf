/*
 * Puts three codecs behind one interface: the codec library, MxPEG and Vivo, the last two from
 * DLLs. Open loads them, Begin readies the one named by kind, Decompress or DecompressShared takes
 * packets, End and Close undo the two steps. m_begun gates decoding and m_kind picks the branch.
 * Methods that lock m_cs call each other with it held, so the lock must allow re-entry by the same
 * thread.
 */
#include "clientkit/codec/QvDecompressor.h"

#include <new>

#include "clientkit/codec/CodecModule.h"

namespace clientkit {

// Begin fills in the size and sets the compression for the kinds it knows.
CQvDecompressor::CQvDecompressor() {
  m_in.biSize = sizeof m_in;
  m_in.biPlanes = 1;
  m_in.biBitCount = 24;
  m_in.biCompression = MakeFourCC('Z', 'Y', 'L', 'O');
}

CQvDecompressor::~CQvDecompressor() { Close(); }

HQVDEINTERLACE CQvDecompressor::OpenFilter() { return DeinterlaceFilterOpen(); }

// All or nothing: if one of the three parts is absent at the end, Close drops the others and FALSE
// is returned. Parts that are already loaded are kept, so a repeated call does not load them
// twice.
BOOL CQvDecompressor::Open() {
  CCritSecLock lock(m_cs);
  if (m_codec == nullptr) m_codec = CodecOpen(1, MakeFourCC('Q', 'V', 'M', '4'));
  if (m_mxModule == nullptr) {
    m_mxModule = LoadCodecModule("MxPEGCodec.dll");
    m_releaseMx = reinterpret_cast<ReleaseMxPEGCodecProc>(CodecModuleEntry(m_mxModule, "ReleaseMxPEGCodec"));
    m_getMx = reinterpret_cast<GetMxPEGCodecProc>(CodecModuleEntry(m_mxModule, "GetMxPEGCodec"));
    // A module is kept only with both of its entry points, since an object that could be made but
    // not released would be of no use.
    if (m_releaseMx == nullptr || m_getMx == nullptr) {
      FreeCodecModule(m_mxModule);
      m_mxModule = nullptr;
      m_releaseMx = nullptr;
      m_getMx = nullptr;
    }
  }
  if (m_vivoModule == nullptr) {
    m_vivoModule = LoadCodecModule("VivoDecompressor.dll");
    m_releaseVivo =
        reinterpret_cast<ReleaseVivoDecompressorProc>(CodecModuleEntry(m_vivoModule, "ReleaseVivoDecompressor"));
    m_getVivo = reinterpret_cast<GetVivoDecompressorProc>(CodecModuleEntry(m_vivoModule, "GetVivoDecompressor"));
    if (m_releaseVivo == nullptr || m_getVivo == nullptr) {
      FreeCodecModule(m_vivoModule);
      m_vivoModule = nullptr;
      m_releaseVivo = nullptr;
      m_getVivo = nullptr;
    }
  }
  if (m_codec != nullptr && m_mxModule != nullptr && m_vivoModule != nullptr) return TRUE;
  Close();
  return FALSE;
}

BOOL CQvDecompressor::Close() {
  CCritSecLock lock(m_cs);
  // End needs the codec objects that the steps below destroy, so it runs first.
  if (m_begun) End();
  if (m_codec != nullptr) {
    CodecClose(m_codec);
    m_codec = nullptr;
  }
  // A successful End has already released the object and set it to null; this releases one that is
  // still held. It must happen before the module is freed, because the release function lives in
  // that DLL.
  if (m_mx != nullptr && m_releaseMx != nullptr) m_releaseMx(m_mx);
  m_mx = nullptr;
  FreeCodecModule(m_mxModule);
  m_mxModule = nullptr;
  m_getMx = nullptr;
  m_releaseMx = nullptr;
  if (m_vivo != nullptr && m_releaseVivo != nullptr) m_releaseVivo(m_vivo);
  m_vivo = nullptr;
  FreeCodecModule(m_vivoModule);
  m_vivoModule = nullptr;
  m_getVivo = nullptr;
  m_releaseVivo = nullptr;
  FreeWork();
  return TRUE;
}

// Besides freeing the memory this switches deinterlacing off, which lets CanShare say yes again.
void CQvDecompressor::FreeWork() {
  if (m_filter != nullptr) {
    DeinterlaceFilterClose(m_filter);
    m_filter = nullptr;
  }
  delete[] m_work;
  m_work = nullptr;
  m_workSize = 0;
  m_deinterlace = 0;
}

// While the codec is begun this returns TRUE without looking at its arguments, so a change of size
// or kind needs End first. m_begun is set only when the last step has succeeded; the earlier
// returns leave it FALSE and decoding stays refused.
BOOL CQvDecompressor::Begin(int width, int height, int kind) {
  CCritSecLock lock(m_cs);
  if (m_begun) return TRUE;
  m_kind = kind;
  if (kind == kQvCodecMxpeg) {
    if (m_getMx == nullptr || m_releaseMx == nullptr) return FALSE;
    // An object can be left over from a Begin or End that did not complete; it is released before
    // its pointer is replaced.
    if (m_mx != nullptr) m_releaseMx(m_mx);
    m_mx = m_getMx();
    if (m_mx == nullptr) return FALSE;
    m_mx->Initialize();
    m_mx->Open(0, 0);
  } else if (kind == kQvCodecVivo) {
    if (m_getVivo == nullptr || m_releaseVivo == nullptr) return FALSE;
    if (m_vivo != nullptr) m_releaseVivo(m_vivo);
    m_vivo = m_getVivo();
    if (m_vivo == nullptr) return FALSE;
    m_vivo->Initialize();
    if (m_vivo->Open(width, height) == 0) return FALSE;
  } else {
    if (m_codec == nullptr) return FALSE;
    m_in.biWidth = width;
    m_in.biHeight = height;
    if (CodecDecompressGetFormat(m_codec, &m_in, &m_out) != ICERR_OK) return FALSE;
    // Asks for 12-bit YV12 in place of the format the codec proposed. This has to follow
    // CodecDecompressGetFormat, which fills m_out, and precede the query that checks the pair of
    // formats.
    m_out.biBitCount = 12;
    m_out.biCompression = MakeFourCC('Y', 'V', '1', '2');
    switch (kind) {
      case kQvCodecMpeg4: m_in.biCompression = MakeFourCC('Z', 'Y', 'L', 'O'); break;
      case kQvCodecMjpeg: m_in.biCompression = MakeFourCC('M', 'J', 'P', 'G'); break;
      case kQvCodecM4np:
        m_in.biCompression = MakeFourCC('Z', 'Y', 'L', 'O');
        m_in.biClrImportant = 16;
        break;
      case kQvCodecH264: m_in.biCompression = MakeFourCC('H', '2', '6', '4'); break;
      default: break;
    }
    if (CodecDecompressQuery(m_codec, &m_in, &m_out) != ICERR_OK) return FALSE;
    if (CodecDecompressBegin(m_codec, &m_in, &m_out) != ICERR_OK) return FALSE;
  }
  m_begun = TRUE;
  return TRUE;
}

BOOL CQvDecompressor::End() {
  CCritSecLock lock(m_cs);
  if (!m_begun) return FALSE;
  if (m_kind == kQvCodecMxpeg) {
    // The two DLL codecs report in opposite ways: 0 is success for MxPEG and failure for Vivo.
    // When closing fails, m_begun stays set and the object is kept.
    if (m_mx == nullptr || m_mx->Close() != 0) return FALSE;
    m_releaseMx(m_mx);
    m_mx = nullptr;
  } else if (m_kind == kQvCodecVivo) {
    if (m_vivo == nullptr || m_vivo->Close() == 0) return FALSE;
    m_releaseVivo(m_vivo);
    m_vivo = nullptr;
  } else {
    if (m_codec == nullptr || CodecDecompressEnd(m_codec) != ICERR_OK) return FALSE;
  }
  m_begun = FALSE;
  return TRUE;
}

BOOL CQvDecompressor::CanShare() {
  CCritSecLock lock(m_cs);
  // Shared pictures come straight from the codec library, so there is no pass through m_work for
  // the filter. MxPEG and Vivo write into a buffer given to them and cannot share.
  return m_begun && m_codec != nullptr && m_kind != kQvCodecMxpeg && m_kind != kQvCodecVivo && m_deinterlace == 0
             ? TRUE
             : FALSE;
}

BOOL CQvDecompressor::DecompressShared(const BYTE* source, int length, int key, CDecodedPicture* picture,
                                       DWORD* flags) {
  CCritSecLock lock(m_cs);
  // Tests the same state as CanShare again, because the lock is let go between the two calls and
  // the state may have changed.
  if (!m_begun || m_codec == nullptr || m_kind == kQvCodecMxpeg || m_kind == kQvCodecVivo || m_deinterlace != 0 ||
      source == nullptr || length <= 0 || picture == nullptr)
    return FALSE;
  m_in.biSizeImage = static_cast<DWORD>(length);
  // No output buffer is passed, hence size 0 and a null pointer; the result comes back through
  // picture.
  m_out.biSizeImage = 0;
  ICDECOMPRESS rec{key != 0 ? 0u : ICDECOMPRESS_NOTKEYFRAME, &m_in, source, &m_out, nullptr, 0};
  if (CodecDecompressShared(m_codec, &rec, picture) != ICERR_OK) return FALSE;
  if (flags != nullptr) *flags = rec.dwFlags;
  return TRUE;
}

BOOL CQvDecompressor::Decompress(const BYTE* source, int length, int key, BYTE* target, int targetSize, int* width,
                                 int* height, DWORD* flags) {
  CCritSecLock lock(m_cs);
  if (!m_begun || source == nullptr || length <= 0 || target == nullptr || targetSize <= 0) return FALSE;
  // With deinterlacing on, the codec writes into m_work and the filter then writes the result to
  // target; otherwise the codec writes to target directly.
  const bool work = m_deinterlace != 0 && m_work != nullptr;
  BYTE* dst = work ? m_work : target;
  const int dstSize = work ? m_workSize : targetSize;
  int w = 0, h = 0;
  BOOL ok = FALSE;
  if (m_kind == kQvCodecMxpeg) {
    try {
      ok = m_mx != nullptr && m_mx->Decode(source, length, dstSize, dst, &w, &h, 0) == 0;
    } catch (...) {
      // Restart the codec so the next packet can be decoded.
      End();
      // The 80 and 60 have no effect here: Begin opens the MxPEG codec with 0, 0.
      Begin(80, 60, kQvCodecMxpeg);
      return FALSE;
    }
  } else if (m_kind == kQvCodecVivo) {
    DWORD f = 0;
    try {
      ok = m_vivo != nullptr && m_vivo->Decode(source, length, 0, dst, dstSize, &w, &h, &f) != 0;
    } catch (...) {
      // A throw from Vivo counts as a failed packet, and the codec is not restarted.
      ok = FALSE;
    }
    if (ok && flags != nullptr) *flags = f;
  } else {
    if (m_codec == nullptr) return FALSE;
    m_in.biSizeImage = static_cast<DWORD>(length);
    m_out.biSizeImage = static_cast<DWORD>(dstSize);
    ICDECOMPRESS rec{key != 0 ? 0u : ICDECOMPRESS_NOTKEYFRAME, &m_in, source, &m_out, dst, 0};
    // Not guarded as the other two branches are: an exception passes through to the caller, where
    // DecodeAndDeliver turns it into false.
    ok = CodecDecompress(m_codec, &rec) == ICERR_OK;
    if (ok) {
      w = m_out.biWidth;
      h = m_out.biHeight;
      if (flags != nullptr) *flags = rec.dwFlags;
    }
  }
  // On failure the caller's width and height stay as they were.
  if (!ok) return FALSE;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  // The filter runs only if the YV12 picture fits the caller's buffer: 640 by 480 needs 460800
  // bytes.
  if (work && m_filter != nullptr && static_cast<int64_t>(w) * h * 3 / 2 <= targetSize)
    DeinterlaceFilterProcess(m_filter, m_work, w, h, target);
  return TRUE;
}

// Can be called before each packet: the filter is opened once and the work buffer is replaced only
// when size exceeds it. Switching off, or failing to get the filter or the buffer, ends in
// FreeWork, so decoding carries on without deinterlacing.
void CQvDecompressor::SetDeinterlace(int size, int on) {
  CCritSecLock lock(m_cs);
  if (on != 0 && size > 0) {
    if (m_filter == nullptr) m_filter = OpenFilter();
    if (m_filter != nullptr && m_workSize < size) {
      delete[] m_work;
      m_work = new (std::nothrow) BYTE[size];
      m_workSize = m_work != nullptr ? size : 0;
    }
    if (m_filter != nullptr && m_work != nullptr) {
      m_deinterlace = on;
      return;
    }
  }
  FreeWork();
}

BOOL CQvDecompressor::IsBegun() {
  CCritSecLock lock(m_cs);
  return m_begun;
}

// The kind last passed to a Begin that went ahead, even if that Begin failed or End has been
// called since.
int CQvDecompressor::Kind() {
  CCritSecLock lock(m_cs);
  return m_kind;
}

// Returns a copy taken under the lock, so the caller does not see a header that Begin is halfway
// through changing.
BITMAPINFOHEADER CQvDecompressor::InputFormat() {
  CCritSecLock lock(m_cs);
  return m_in;
}

int CQvDecompressor::DeinterlaceOn() {
  CCritSecLock lock(m_cs);
  return m_deinterlace;
}

// 0 while deinterlacing is off, since FreeWork resets it.
int CQvDecompressor::WorkBufferSize() {
  CCritSecLock lock(m_cs);
  return m_workSize;
}

}  // namespace clientkit
