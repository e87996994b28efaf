/*
 * Encodes and decodes JPEG files through libjpeg and rearranges 3-byte pixel buffers.
 * WriteJpegFile makes a grey copy if colour is not wanted and passes the rows to CompressRows;
 * ReadJpegFile loads the file, cuts off a stamp and has Decompress fill a new buffer by way of
 * StoreRgbRow or StoreGrayRow. CompressRows and Decompress each set a recovery point before using
 * libjpeg, and turn a jump from ErrorExit into a plain result code for their caller.
 */
#include "clientkit/res/JpegFile.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include <jpeglib.h>

#include "clientkit/platform/UiServices.h"
#include "clientkit/res/ImageStamp.h"

namespace clientkit {

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not
// return: it jumps back to the recovery point of the running operation.
// The functions holding a recovery point keep no C++ objects, so the jump
// skips no destructor.
struct JpegError {
  // Has to stay the first member: libjpeg holds a pointer to pub, and ErrorExit casts that pointer
  // back to JpegError.
  jpeg_error_mgr pub;
  jmp_buf recovery;
  char message[200];
};

void ErrorExit(j_common_ptr cinfo) {
  JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->recovery, 1);
}

// Replaces libjpeg's default, which prints messages to stderr.
void SilentOutput(j_common_ptr) {}

// 0 done, 1 libjpeg error.
int CompressRows(FILE* file, const BYTE* rows, UINT width, UINT height, int components, int quality) {
  jpeg_compress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = ErrorExit;
  jerr.pub.output_message = SilentOutput;
  // setjmp returns 0 when called directly and 1 after ErrorExit's longjmp, so this branch runs
  // only on an error.
  if (setjmp(jerr.recovery)) {
    jpeg_destroy_compress(&cinfo);
    return 1;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so the input fields are set before this call. The
  // quality comes after it, or the defaults would replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline, which thus serves as loop counter and row
    // index. With 640 RGB pixels per row, row 2 starts at byte 3840.
    JSAMPROW row = const_cast<JSAMPROW>(rows + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

enum DecodeResult { kDecoded, kJpegError, kTooLarge, kNoMemory };

DecodeResult Decompress(const BYTE* data, size_t size, BYTE** out, UINT* width, UINT* height) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  // Changed between setjmp and a possible longjmp: without volatile its value after the jump would
  // be indeterminate, and the recovery branch could not rely on it for delete[].
  BYTE* volatile buffer = nullptr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = ErrorExit;
  jerr.pub.output_message = SilentOutput;
  if (setjmp(jerr.recovery)) {
    jpeg_destroy_decompress(&cinfo);
    delete[] buffer;
    return kJpegError;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Checked as soon as the header is read, before jpeg_start_decompress reserves working memory
  // and before the pixel buffer is sized from these numbers.
  if (cinfo.image_width > JpegFile::kMaxReadSide || cinfo.image_height > JpegFile::kMaxReadSide) {
    jpeg_destroy_decompress(&cinfo);
    return kTooLarge;
  }
  jpeg_start_decompress(&cinfo);
  const UINT w = cinfo.output_width;
  const UINT h = cinfo.output_height;
  // Three bytes per pixel even for a grey picture, because StoreGrayRow repeats each sample: 100 x
  // 50 takes 15000 bytes.
  buffer = new (std::nothrow) BYTE[static_cast<size_t>(w) * h * 3];
  if (!buffer) {
    jpeg_destroy_decompress(&cinfo);
    return kNoMemory;
  }
  *width = w;
  *height = h;
  const int rowStride = cinfo.output_width * cinfo.output_components;
  // The row belongs to libjpeg's image pool and is released with cinfo, so the error path has
  // nothing more to free for it.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowStride, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Noted before the read, since jpeg_read_scanlines moves output_scanline on.
    const UINT index = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    if (cinfo.output_components == 3) JpegFile::StoreRgbRow(row[0], w, buffer, index);
    else if (cinfo.output_components == 1) JpegFile::StoreGrayRow(row[0], w, buffer, index);
  }
  // An error here still jumps back and frees buffer, so the pointer is handed out only after this
  // call.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  *out = buffer;
  return kDecoded;
}

}  // namespace

BOOL JpegFile::WriteJpegFile(const std::string& fileName, const BYTE* buffer, UINT width, UINT height, BOOL color,
                             int quality) {
  if (!buffer || width == 0 || height == 0) return FALSE;
  BYTE* grey = nullptr;
  if (!color) {
    grey = new (std::nothrow) BYTE[static_cast<size_t>(width) * height];
    if (!grey) {
      Ui().MessageBox(0, "Memory error", "", MB_OK);
      return FALSE;
    }
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
      const BYTE* p = buffer + i * 3;
      // Weights for red, green and blue in this byte order. The cast drops the fraction: pure red
      // gives 76.245, stored as 76.
      grey[i] = static_cast<BYTE>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
  }
  FILE* file = fopen(fileName.c_str(), "wb");
  if (!file) {
    Ui().MessageBox(0, "JpegFile :\nCan't open " + fileName + "\n", "", MB_OK);
    delete[] grey;
    return FALSE;
  }
  const int failed = CompressRows(file, color ? buffer : grey, width, height, color ? 3 : 1, quality);
  // fclose writes out what stdio still buffers, so a full disk may show up only here.
  const bool closed = fclose(file) == 0;
  delete[] grey;
  return failed == 0 && closed ? TRUE : FALSE;
}

BYTE* JpegFile::ReadJpegFile(const std::string& fileName, UINT* width, UINT* height) {
  // Decompress sets the size before the rows are decoded; the locals keep it from the caller, who
  // sees 0 x 0 on failure.
  UINT w = 0, h = 0;
  if (width) *width = 0;
  if (height) *height = 0;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    Ui().MessageBox(0, "JPEG :\nCan't open " + fileName + "\n", "", MB_OK);
    return nullptr;
  }
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // A stamped picture is decoded without its stamp, as it was encoded.
  const size_t stamp = JpegStampAt(content);
  // Drops everything from the APP1 marker on and restores the end marker: a 1082-byte file with
  // its stamp at 998 shrinks to 1000 bytes.
  if (stamp != std::string::npos) content.replace(stamp, std::string::npos, "\xFF\xD9");
  BYTE* buffer = nullptr;
  const DecodeResult result =
      Decompress(reinterpret_cast<const BYTE*>(content.data()), content.size(), &buffer, &w, &h);
  if (result == kNoMemory) Ui().MessageBox(0, "JpegFile :\nOut of memory", "", MB_OK | MB_ICONERROR);
  if (result != kDecoded) return nullptr;
  if (width) *width = w;
  if (height) *height = h;
  // Allocated with new[]; the caller owns it and frees it with delete[].
  return buffer;
}

void JpegFile::StoreRgbRow(const BYTE* row, UINT width, BYTE* buffer, UINT rowIndex) {
  memcpy(buffer + static_cast<size_t>(rowIndex) * width * 3, row, static_cast<size_t>(width) * 3);
}

void JpegFile::StoreGrayRow(const BYTE* row, UINT width, BYTE* buffer, UINT rowIndex) {
  BYTE* out = buffer + static_cast<size_t>(rowIndex) * width * 3;
  for (UINT x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = row[x];
}

BOOL JpegFile::FlipVertically(BYTE* buffer, UINT rowBytes, UINT rowCount) {
  if (!buffer) return FALSE;
  BYTE* tmp = new (std::nothrow) BYTE[rowBytes];
  if (!tmp) return FALSE;
  // Swaps rows from both ends inwards. With 5 rows, 0 and 4, then 1 and 3 change places, and row 2
  // stays.
  for (UINT i = 0; i < rowCount / 2; ++i) {
    BYTE* a = buffer + static_cast<size_t>(i) * rowBytes;
    BYTE* b = buffer + static_cast<size_t>(rowCount - 1 - i) * rowBytes;
    memcpy(tmp, a, rowBytes);
    memcpy(a, b, rowBytes);
    memcpy(b, tmp, rowBytes);
  }
  delete[] tmp;
  return TRUE;
}

// Works in place and is its own inverse: a second call restores the first order.
BOOL JpegFile::SwapRedBlue(BYTE* buffer, UINT width, UINT height) {
  if (!buffer) return FALSE;
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) {
    BYTE* p = buffer + i * 3;
    const BYTE r = p[0];
    p[0] = p[2];
    p[2] = r;
  }
  return TRUE;
}

}  // namespace clientkit
