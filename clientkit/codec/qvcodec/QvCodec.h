// The maker's video codec library: MPEG-4, H.264 and MJPEG decompression
// into YV12 pictures through a handle, in the shape of the codec calls the
// controls were written against, and its de-interlacing filter.
//
// Results: ICERR_OK (0) or a negative ICERR_ code. A picture is written only
// when it fits: the caller puts the byte count of the decode target in the
// output format's biSizeImage before each CodecDecompress.
#pragma once

#include <cstdint>

#include "base/Types.h"
#include "clientkit/net/DecodedPicture.h"

namespace clientkit {

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");

// Four ASCII characters in memory order.
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

constexpr DWORD ICDECOMPRESS_NOTKEYFRAME = 0x08000000;

// The decompress record: six 32-bit words on the original platform.
struct ICDECOMPRESS {
  DWORD dwFlags;
  BITMAPINFOHEADER* lpbiInput;
  const void* lpInput;
  BITMAPINFOHEADER* lpbiOutput;
  void* lpOutput;
  DWORD ckid;
};

typedef long LRESULT;
constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_DONTDRAW = 1;  // the packet gave no picture
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_ERROR = -100;
constexpr LRESULT ICERR_BADSIZE = -400;
constexpr LRESULT ICERR_BADHANDLE = -8;

struct QvCodecInstance;
typedef QvCodecInstance* HQVCODEC;
struct QvDeinterlaceFilter;
typedef QvDeinterlaceFilter* HQVDEINTERLACE;

// fccHandler "QVM4" is the one handler; anything else gives null.
HQVCODEC CodecOpen(int mode, DWORD fccHandler);
LRESULT CodecClose(HQVCODEC codec);
// Fills the output format for the input's size: YV12, 12 bits.
LRESULT CodecDecompressGetFormat(HQVCODEC codec, const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out);
// ICERR_OK when the input compression ("ZYLO", "MJPG", "H264") and size
// (0..8192 each way; 0 while not known) can be decoded into the output format.
LRESULT CodecDecompressQuery(HQVCODEC codec, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
LRESULT CodecDecompressBegin(HQVCODEC codec, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
// Decodes lpbiInput->biSizeImage bytes; on ICERR_OK the picture is in
// lpOutput and its size in lpbiOutput.
LRESULT CodecDecompress(HQVCODEC codec, ICDECOMPRESS* record);
// As CodecDecompress, but the picture is handed over in picture, not
// copied (lpOutput is not used): YUV 4:2:0 planes the decoder does not
// write again while picture, or a copy of it, is held.
LRESULT CodecDecompressShared(HQVCODEC codec, ICDECOMPRESS* record, CDecodedPicture* picture);
LRESULT CodecDecompressEnd(HQVCODEC codec);
// Corrupt packets the decoder refused since its last begin.
int CodecBadPackets(HQVCODEC codec);

HQVDEINTERLACE DeinterlaceFilterOpen();
// Writes the de-interlaced YV12 picture of src into dst (both width x
// height x 1.5 bytes).
void DeinterlaceFilterProcess(HQVDEINTERLACE filter, const BYTE* src, int width, int height, BYTE* dst);
void DeinterlaceFilterClose(HQVDEINTERLACE filter);

}  // namespace clientkit
