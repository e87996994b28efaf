/*
 * Wraps one lav::CLavVideo behind a handle, translating header records and flags into its calls
 * and its results into ICERR_ codes. CodecDecompressBegin checks the formats and opens the
 * decoder; both decompress calls fail with ICERR_ERROR until that has happened. CodecDecompressEnd
 * only flushes, so a later begin with the same codec can go on with the open decoder. The
 * de-interlacing filter is separate and works from its arguments alone.
 */
#include "clientkit/codec/qvcodec/QvCodec.h"

#include <cstring>

#include "clientkit/codec/lav/LavVideo.h"

namespace clientkit {

struct QvCodecInstance {
  lav::CLavVideo video;
};

// Carries no state between pictures; its address only serves as a handle that is not null.
struct QvDeinterlaceFilter {
  int unused = 0;
};

namespace {

constexpr DWORD kZylo = MakeFourCC('Z', 'Y', 'L', 'O');
constexpr DWORD kMjpg = MakeFourCC('M', 'J', 'P', 'G');
constexpr DWORD kH264 = MakeFourCC('H', '2', '6', '4');
constexpr DWORD kYv12 = MakeFourCC('Y', 'V', '1', '2');

// kNone doubles as the answer for a compression that is not supported, which CodecDecompressQuery
// turns into ICERR_BADFORMAT.
lav::VideoCodec CodecOf(DWORD compression) {
  switch (compression) {
    case kZylo: return lav::VideoCodec::kMpeg4;
    case kMjpg: return lav::VideoCodec::kMjpeg;
    case kH264: return lav::VideoCodec::kH264;
    default: return lav::VideoCodec::kNone;
  }
}

// 0 x 0: not known yet; the first picture tells.
bool SizeOk(LONG w, LONG h) { return w >= 0 && h >= 0 && w <= lav::kMaxPictureSide && h <= lav::kMaxPictureSide; }

}  // namespace

// Only creates the instance; which decoder to open is known at CodecDecompressBegin, from the
// input's compression.
HQVCODEC CodecOpen(int, DWORD fccHandler) {
  if (fccHandler != MakeFourCC('Q', 'V', 'M', '4')) return nullptr;
  return new QvCodecInstance;
}

LRESULT CodecClose(HQVCODEC codec) {
  if (codec == nullptr) return ICERR_BADHANDLE;
  delete codec;
  return ICERR_OK;
}

// Checks the size but not the compression, which is left to CodecDecompressQuery. in and out must
// be different records, as out is cleared before in is read.
LRESULT CodecDecompressGetFormat(HQVCODEC codec, const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
  if (codec == nullptr) return ICERR_BADHANDLE;
  if (in == nullptr || out == nullptr) return ICERR_BADFORMAT;
  if (!SizeOk(in->biWidth, in->biHeight)) return ICERR_BADSIZE;
  memset(out, 0, sizeof *out);
  out->biSize = sizeof *out;
  out->biWidth = in->biWidth;
  out->biHeight = in->biHeight;
  out->biPlanes = 1;
  out->biBitCount = 12;
  out->biCompression = kYv12;
  // A full luma plane and two quarter-size chroma planes: 640 x 480 gives 460800 bytes. SizeOk
  // caps the sides, so the product stays within 32 bits; an unknown size gives 0.
  out->biSizeImage = static_cast<DWORD>(in->biWidth * in->biHeight * 3 / 2);
  return ICERR_OK;
}

// out may be null, to ask about the input alone. A negative height, used in bitmap headers for
// top-down rows, is refused by SizeOk.
LRESULT CodecDecompressQuery(HQVCODEC codec, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  if (codec == nullptr) return ICERR_BADHANDLE;
  if (in == nullptr || CodecOf(in->biCompression) == lav::VideoCodec::kNone) return ICERR_BADFORMAT;
  if (!SizeOk(in->biWidth, in->biHeight)) return ICERR_BADSIZE;
  if (out != nullptr && (out->biCompression != kYv12 || out->biBitCount != 12)) return ICERR_BADFORMAT;
  return ICERR_OK;
}

LRESULT CodecDecompressBegin(HQVCODEC codec, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  // Also makes sure that codec and in are not null before they are used below.
  const LRESULT q = CodecDecompressQuery(codec, in, out);
  if (q != ICERR_OK) return q;
  const lav::VideoCodec want = CodecOf(in->biCompression);
  // The same codec keeps its context: a new size needs nothing more of it.
  if (codec->video.IsOpen() && codec->video.Codec() == want) {
    codec->video.Flush();
    return ICERR_OK;
  }
  return codec->video.Open(want) ? ICERR_OK : ICERR_UNSUPPORTED;
}

LRESULT CodecDecompress(HQVCODEC codec, ICDECOMPRESS* r) {
  if (codec == nullptr) return ICERR_BADHANDLE;
  if (r == nullptr || r->lpbiInput == nullptr || r->lpbiOutput == nullptr) return ICERR_BADFORMAT;
  if (!codec->video.IsOpen()) return ICERR_ERROR;
  const DWORD len = r->lpbiInput->biSizeImage;
  // The length is passed on as an int, so anything above its maximum is refused here rather than
  // turning negative in the cast.
  if (len == 0 || len > 0x7FFFFFFF || r->lpInput == nullptr) return ICERR_BADFORMAT;
  // Read before decoding as the room at lpOutput. An oversized value is clamped, not refused,
  // since it only states an upper limit.
  const DWORD capacity = r->lpbiOutput->biSizeImage;
  int w = 0, h = 0;
  const lav::DecodeResult rc = codec->video.Decode(
      static_cast<const BYTE*>(r->lpInput), static_cast<int>(len), (r->dwFlags & ICDECOMPRESS_NOTKEYFRAME) == 0,
      static_cast<BYTE*>(r->lpOutput), capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity), &w, &h);
  switch (rc) {
    case lav::kDecoded:
      r->lpbiOutput->biWidth = w;
      r->lpbiOutput->biHeight = h;
      return ICERR_OK;
    // A positive code, so a test for negative results does not take it for an error. The output
    // header keeps its previous size.
    case lav::kNoPicture: return ICERR_DONTDRAW;
    case lav::kTooLarge: return ICERR_BADSIZE;
    default: return ICERR_ERROR;
  }
}

// Here the output header only receives the picture's size; its biSizeImage is not read, because
// nothing is copied into a caller's buffer.
LRESULT CodecDecompressShared(HQVCODEC codec, ICDECOMPRESS* r, CDecodedPicture* picture) {
  if (codec == nullptr) return ICERR_BADHANDLE;
  if (r == nullptr || r->lpbiInput == nullptr || r->lpbiOutput == nullptr || picture == nullptr) return ICERR_BADFORMAT;
  if (!codec->video.IsOpen()) return ICERR_ERROR;
  const DWORD len = r->lpbiInput->biSizeImage;
  if (len == 0 || len > 0x7FFFFFFF || r->lpInput == nullptr) return ICERR_BADFORMAT;
  const lav::DecodeResult rc = codec->video.DecodeShared(static_cast<const BYTE*>(r->lpInput), static_cast<int>(len),
                                                         (r->dwFlags & ICDECOMPRESS_NOTKEYFRAME) == 0, picture);
  switch (rc) {
    case lav::kDecoded:
      r->lpbiOutput->biWidth = picture->width;
      r->lpbiOutput->biHeight = picture->height;
      return ICERR_OK;
    case lav::kNoPicture: return ICERR_DONTDRAW;
    case lav::kTooLarge: return ICERR_BADSIZE;
    default: return ICERR_ERROR;
  }
}

LRESULT CodecDecompressEnd(HQVCODEC codec) {
  if (codec == nullptr) return ICERR_BADHANDLE;
  codec->video.Flush();
  return ICERR_OK;
}

int CodecBadPackets(HQVCODEC codec) { return codec != nullptr ? codec->video.BadPackets() : 0; }

HQVDEINTERLACE DeinterlaceFilterOpen() { return new QvDeinterlaceFilter; }

namespace {

// Line blend: each output row is the mean of its row and the one below, so
// the two fields of a frame merge without combing.
void BlendPlane(const BYTE* src, int w, int h, BYTE* dst) {
  // Row y is read only while rows y - 1 and y are made, so going downwards also works with dst
  // equal to src.
  for (int y = 0; y < h; ++y) {
    const BYTE* a = src + static_cast<size_t>(y) * w;
    // The last row has none below and is averaged with itself, which leaves it unchanged.
    const BYTE* b = y + 1 < h ? a + w : a;
    BYTE* d = dst + static_cast<size_t>(y) * w;
    // The sum is formed as int, so it cannot overflow a byte; halves round up: 10 and 13 give 12.
    for (int x = 0; x < w; ++x) d[x] = static_cast<BYTE>((a[x] + b[x] + 1) / 2);
  }
}

}  // namespace

void DeinterlaceFilterProcess(HQVDEINTERLACE filter, const BYTE* src, int width, int height, BYTE* dst) {
  if (filter == nullptr || src == nullptr || dst == nullptr || width <= 0 || height <= 0) return;
  const size_t luma = static_cast<size_t>(width) * height;
  const int cw = width / 2;
  const int ch = height / 2;
  // Each plane is blended on its own, so no row mixes with the next plane. For 640 x 480 the
  // chroma planes are 320 x 240 and start at 307200 and 384000. Both are treated alike, so their
  // order does not matter.
  BlendPlane(src, width, height, dst);
  BlendPlane(src + luma, cw, ch, dst + luma);
  BlendPlane(src + luma + static_cast<size_t>(cw) * ch, cw, ch, dst + luma + static_cast<size_t>(cw) * ch);
}

void DeinterlaceFilterClose(HQVDEINTERLACE filter) { delete filter; }

}  // namespace clientkit
