/*
 * Turns a synthetic RGB gradient into a baseline JPEG in memory and decodes JPEG bytes back to
 * RGB, both through libjpeg, so that tests can compare pictures pixel by pixel. The encoder keeps
 * libjpeg's default error handling, while the decoder leaves a fatal error by longjmp and reports
 * it as a false return.
 */
#include "JpegCodec.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace rtsptest {

namespace {

struct ErrorManager {
  // Must stay the first member: ErrorExit gets only the pointer to pub and casts it back to the
  // whole struct.
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // libjpeg does not allow error_exit to return, and its default one ends the process; the jump
  // lands in DecodeJpeg's setjmp branch instead.
  longjmp(err->jump, 1);
}

}  // namespace

std::vector<unsigned char> EncodeTestJpeg(unsigned width, unsigned height, int quality, unsigned type,
                                          unsigned restartInterval) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Optimized coding would write Huffman tables made for this one picture, and the RTP payload
  // format has no field to carry them.
  cinfo.optimize_coding = FALSE;
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = type == 0 ? 1 : 2;
  cinfo.restart_interval = restartInterval;
  cinfo.write_JFIF_header = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(width * 3);
  while (cinfo.next_scanline < height) {
    unsigned y = cinfo.next_scanline;
    for (unsigned x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 4);
      row[x * 3 + 1] = static_cast<unsigned char>(y * 5);
      row[x * 3 + 2] = static_cast<unsigned char>((x * y) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Flushes the last bytes and gives out and outSize their final values, so the copy below has to
  // come after it. libjpeg allocated the buffer with malloc, hence the free.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<unsigned char> result(out, out + outSize);
  free(out);
  return result;
}

bool DecodeJpeg(const std::vector<unsigned char>& jpeg, std::vector<unsigned char>& rgb, unsigned& width,
                unsigned& height, std::string* error) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = [](j_common_ptr, int) {};  // warnings are not failures here
  if (setjmp(err.jump)) {
    if (error) *error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = cinfo.output_width;
  height = cinfo.output_height;
  rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {rgb.data() + static_cast<size_t>(cinfo.output_scanline) * width * 3};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace rtsptest
