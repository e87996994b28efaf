// CQvDecompressor: the one place the decoders talk to the video codec
// libraries: the maker's codec library (linked), the MxPEG codec and the
// camera maker's decompressor (both loaded by name). Open, Begin for a size
// and kind, Decompress packet after packet, End before a new size. Every
// operation runs under the object's lock; results are TRUE or FALSE only.
//
// Threads: Open, Close, the first Begin and the last End on the decoder's
// owner's thread, while its worker is not running; Decompress,
// SetDeinterlace and a new size's End and Begin on the worker; m_cs keeps
// each call whole.
#pragma once

#include "base/Types.h"
#include "clientkit/codec/mxpeg/MxPEGCodec.h"
#include "clientkit/codec/qvcodec/QvCodec.h"
#include "clientkit/codec/vivo/VivoDecompressor.h"
#include "clientkit/platform/CriticalSection.h"

namespace clientkit {

enum QvCodecKind {
  kQvCodecMpeg4 = 0,
  kQvCodecMjpeg = 1,
  kQvCodecM4np = 2,
  kQvCodecVivo = 3,
  kQvCodecH264 = 4,
  kQvCodecMxpeg = 5,
};

class CQvDecompressor {
 public:
  CQvDecompressor();
  virtual ~CQvDecompressor();
  CQvDecompressor(const CQvDecompressor&) = delete;
  CQvDecompressor& operator=(const CQvDecompressor&) = delete;

  // TRUE only when the codec handle and both loaded libraries are there;
  // otherwise everything is closed again. May be repeated.
  virtual BOOL Open();
  virtual BOOL Close();
  // TRUE at once when begun already (a new size needs End first).
  virtual BOOL Begin(int width, int height, int kind);
  virtual BOOL End();
  // The picture goes to target (targetSize bytes); its size to width and
  // height. A picture larger than the target is refused.
  virtual BOOL Decompress(const BYTE* source, int length, int key, BYTE* target, int targetSize, int* width,
                          int* height, DWORD* flags);
  virtual void SetDeinterlace(int size, int on);
  // The picture handed over without a copy (CodecDecompressShared), for a
  // caller that keeps pictures as they come. FALSE, with the packet not
  // taken, where pictures can only be written into a target (the loaded
  // libraries' kinds, de-interlacing on): Decompress then.
  BOOL DecompressShared(const BYTE* source, int length, int key, CDecodedPicture* picture, DWORD* flags);
  // Whether DecompressShared takes packets now.
  BOOL CanShare();

  BOOL IsBegun();
  int Kind();
  BITMAPINFOHEADER InputFormat();
  int DeinterlaceOn();
  int WorkBufferSize();

 protected:
  // The filter calls, replaceable by tests of a missing filter.
  virtual HQVDEINTERLACE OpenFilter();

 private:
  void FreeWork() REQUIRES(m_cs);

  CCriticalSection m_cs;
  int m_kind GUARDED_BY(m_cs) = 0;
  BOOL m_begun GUARDED_BY(m_cs) = FALSE;
  HQVCODEC m_codec GUARDED_BY(m_cs) = nullptr;
  BITMAPINFOHEADER m_in GUARDED_BY(m_cs) = {};
  BITMAPINFOHEADER m_out GUARDED_BY(m_cs) = {};
  void* m_mxModule GUARDED_BY(m_cs) = nullptr;
  GetMxPEGCodecProc m_getMx GUARDED_BY(m_cs) = nullptr;
  ReleaseMxPEGCodecProc m_releaseMx GUARDED_BY(m_cs) = nullptr;
  IMxPEGCodec* m_mx GUARDED_BY(m_cs) = nullptr;
  void* m_vivoModule GUARDED_BY(m_cs) = nullptr;
  GetVivoDecompressorProc m_getVivo GUARDED_BY(m_cs) = nullptr;
  ReleaseVivoDecompressorProc m_releaseVivo GUARDED_BY(m_cs) = nullptr;
  IVivoDecompressor* m_vivo GUARDED_BY(m_cs) = nullptr;
  HQVDEINTERLACE m_filter GUARDED_BY(m_cs) = nullptr;
  int m_deinterlace GUARDED_BY(m_cs) = 0;
  BYTE* m_work GUARDED_BY(m_cs) = nullptr;
  int m_workSize GUARDED_BY(m_cs) = 0;
};

}  // namespace clientkit
