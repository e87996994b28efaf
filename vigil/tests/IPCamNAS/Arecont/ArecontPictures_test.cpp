#include <gtest/gtest.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Arecont/ArecontTftpUtil.h"
#include "support/TestRoot.h"

namespace {

using PictureBytes = std::vector<uint8_t>;

TEST(ArecontPictures, FormatsTheRequestOfEachModelAndCodec) {
  struct Case {
    int model;
    eCompressType codec;
    int night;  // last packet byte 20 of the day/night models, -1 none
    const char* want;
  } const cases[] = {
      {3105, COMPRESS_MJPEG, -1, "image?res=half;x0=0;y0=0;x1=2048;y1=1536;quality=15;doublescan=1;ssn=7;"},
      {3105, COMPRESS_H264, -1, "h264?res=half;x0=0;y0=0;x1=2048;y1=1536;qp=22;doublescan=1;iframe=1;ssn=7;"},
      {3135, COMPRESS_H264, 1, "h264?res=half;x0=0;y0=0;x1=1365;y1=1024;qp=22;doublescan=1;iframe=1;ssn=7;"},
      {3135, COMPRESS_H264, 0, "h264?res=half;x0=0;y0=0;x1=2048;y1=1536;qp=22;doublescan=1;iframe=1;ssn=7;"},
      {8360, COMPRESS_MJPEG, -1, "image?"},
      {8185, COMPRESS_H264, -1, "h264?"},
  };
  vigiltest::CTestRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ArecontTftpUtil util;
    util.SetModel(c.model);
    util.SetCompressType(c.codec);
    if (c.night >= 0) {
      PictureBytes last(100, 0);
      last[20] = static_cast<uint8_t>(c.night);
      util.ParseLastPacket(reinterpret_cast<const char*>(last.data()), static_cast<int>(last.size()));
      EXPECT_EQ(c.night, util.IsNightMode());
    }
    QvString req;
    util.FormatRequest(req, "half", 0, 0, 2048, 1536, 15, 7, TRUE, 0, 0);
    EXPECT_EQ(c.want, std::string(req));
  }
  ArecontTftpUtil util;
  util.SetModel(3105);
  util.SetCompressType(COMPRESS_H264);
  QvString req;
  util.FormatRequest(req, "full", 8, 16, 800, 600, 20, 1, FALSE, 2000, 30);
  EXPECT_EQ("h264?res=full;x0=8;y0=16;x1=800;y1=600;qp=17;doublescan=1;iframe=0;bitrate=2000;intra_period=30;ssn=1;",
            std::string(req));
}

// A last packet of the one-sensor models: window, flags, quality, motion.
PictureBytes OneSensorLast(int len, int right, int bottom, bool full, int quality, uint8_t motion) {
  PictureBytes p(len, 0);
  for (int i = 0; i < 6; ++i) p[6 + i] = static_cast<uint8_t>(0xA0 + i);
  for (int i = 16; i < 80 && i < len; ++i) p[i] = motion;
  if (len > 89) {
    p[80] = full ? 4 : 0;
    p[81] = static_cast<uint8_t>(quality);
    p[86] = static_cast<uint8_t>(right >> 8);
    p[87] = static_cast<uint8_t>(right);
    p[88] = static_cast<uint8_t>(bottom >> 8);
    p[89] = static_cast<uint8_t>(bottom);
  }
  return p;
}

TEST(ArecontPictures, LastPacketsGiveWindowMotionAndSensor) {
  vigiltest::CTestRoot root;
  ArecontTftpUtil util;
  util.SetModel(1305);
  util.SetMotionDetail(30, 0);
  PictureBytes p = OneSensorLast(90, 1280, 1024, false, 10, 40);
  util.ParseLastPacket(reinterpret_cast<const char*>(p.data()), 90);
  EXPECT_EQ(640, util.Info().width);
  EXPECT_EQ(512, util.Info().height);
  EXPECT_EQ(0xA5, util.Info().mac[5]);
  EXPECT_EQ(40, util.Info().motion_array[63]);
  EXPECT_TRUE(util.HasMotion());
  // 60 bytes: the motion range is cut short, so no motion.
  p = OneSensorLast(60, 0, 0, true, 10, 40);
  util.ParseLastPacket(reinterpret_cast<const char*>(p.data()), 60);
  EXPECT_EQ(0, util.Info().motion_array[0]);
  EXPECT_FALSE(util.HasMotion());

  // Panoramic: sensor bits, full-resolution bit, quality in byte 13.
  ArecontTftpUtil pano;
  pano.SetModel(8360);
  pano.SetMotionDetail(200, 2);
  PictureBytes q(90, 0);
  q[12] = 2 | 4 | 8;
  q[13] = 12;
  q[18] = 1600 >> 8;
  q[19] = 1600 & 0xFF;
  q[20] = 1200 >> 8;
  q[21] = 1200 & 0xFF;
  for (int i = 24; i < 88; ++i) q[i] = 199;
  pano.ParseLastPacket(reinterpret_cast<const char*>(q.data()), 90);
  EXPECT_EQ(2, pano.GetChIndex());
  EXPECT_EQ(8, pano.Info().multisensor_is_zoomed);
  EXPECT_EQ(1600, pano.Info().width);
  EXPECT_FALSE(pano.HasMotion());  // sensor 2's threshold, not sensor 0's
  q[30] = 200;
  pano.ParseLastPacket(reinterpret_cast<const char*>(q.data()), 90);
  EXPECT_TRUE(pano.HasMotion());
  // A packet too short for the sensor byte: sensor 0, no motion.
  pano.ParseLastPacket(reinterpret_cast<const char*>(q.data()), 12);
  EXPECT_EQ(0, pano.GetChIndex());
  EXPECT_EQ(0, pano.Info().motion_array[6]);
}

TEST(ArecontPictures, RebuildsH264AccessUnits) {
  vigiltest::CTestRoot root;
  ArecontTftpUtil util;
  util.SetModel(10005);
  util.SetCompressType(COMPRESS_H264);
  PictureBytes last = OneSensorLast(93, 1600, 1200, true, 10, 0);
  last[92] = 1;
  const PictureBytes slice = {0x88, 0x84, 0x21, 0x00, 0x00};
  char out[256];
  int n = 0;
  EXPECT_FALSE(util.RecoverImage(reinterpret_cast<const char*>(slice.data()), 5,
                                 reinterpret_cast<const char*>(last.data()), 92, out, sizeof(out), n));
  ASSERT_TRUE(util.RecoverImage(reinterpret_cast<const char*>(slice.data()), 5,
                                reinterpret_cast<const char*>(last.data()), 93, out, sizeof(out), n));
  const PictureBytes want = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x20, 0xE9, 0x00, 0xC8, 0x04,
                             0xBC, 0x80, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80, 0x00, 0x00, 0x00,
                             0x01, 0x65, 0x88, 0x84, 0x21, 0x00, 0x00, 0x01, 0x09, 0x10};
  EXPECT_EQ(want, PictureBytes(out, out + n));
  // A P-frame with its own start code: its "41 00 00 00 00 00" end becomes "41 00 00 01 09 10".
  last[92] = 0;
  const PictureBytes p = {0x00, 0x00, 0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_TRUE(util.RecoverImage(reinterpret_cast<const char*>(p.data()), 9, reinterpret_cast<const char*>(last.data()),
                                93, out, sizeof(out), n));
  EXPECT_EQ((PictureBytes{0x00, 0x00, 0x00, 0x01, 0x41, 0x00, 0x00, 0x01, 0x09, 0x10}), PictureBytes(out, out + n));
  // Too small an output: refused, never overrun.
  EXPECT_FALSE(util.RecoverImage(reinterpret_cast<const char*>(p.data()), 9, reinterpret_cast<const char*>(last.data()),
                                 93, out, 9, n));
}

// The scan of a picture encoded with the camera's tables, as the camera
// sends it: SOI, then the entropy-coded data and EOI, no tables.
PictureBytes CameraJpeg(int width, int height, const PictureBytes& header) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_YCbCr);
  c.write_JFIF_header = FALSE;
  c.comp_info[0].h_samp_factor = 2;
  c.comp_info[0].v_samp_factor = 1;
  c.restart_interval = 16;
  unsigned int luma[64], chroma[64];
  // The header's tables are in zigzag order; libjpeg takes natural order.
  static const int zz[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  for (int i = 0; i < 64; ++i) {
    luma[zz[i]] = header[7 + i];
    chroma[zz[i]] = header[72 + i];
  }
  jpeg_add_quant_table(&c, 0, luma, 100, TRUE);
  jpeg_add_quant_table(&c, 1, chroma, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(width * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>((x + y) & 0xFF);
      row[x * 3 + 1] = 128;
      row[x * 3 + 2] = static_cast<unsigned char>(x & 0xFF);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  PictureBytes full(mem, mem + size);
  free(mem);
  // Skip to the end of the SOS segment.
  size_t i = 2;
  while (i + 4 < full.size() && !(full[i] == 0xFF && full[i + 1] == 0xDA)) i += 2 + (full[i + 2] << 8 | full[i + 3]);
  const size_t scan = i + 2 + (full[i + 2] << 8 | full[i + 3]);
  PictureBytes cam = {0xFF, 0xD8};
  cam.insert(cam.end(), full.begin() + scan, full.end());
  return cam;
}

struct DecodeError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  int warnings = 0;
};

bool Decodes(const PictureBytes& jpeg, int& width, int& height, int& warnings) {
  jpeg_decompress_struct d;
  DecodeError e;
  d.err = jpeg_std_error(&e.mgr);
  e.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1); };
  e.mgr.emit_message = [](j_common_ptr c, int level) {
    if (level < 0) reinterpret_cast<DecodeError*>(c->err)->warnings++;
  };
  jpeg_create_decompress(&d);
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  std::vector<unsigned char> row(d.output_width * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
  }
  width = d.output_width;
  height = d.output_height;
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  warnings = e.warnings;
  return true;
}

TEST(ArecontPictures, RebuiltJpegDecodes) {
  vigiltest::CTestRoot root;
  ArecontTftpUtil util;
  util.SetModel(1305);
  util.SetCompressType(COMPRESS_MJPEG);
  const PictureBytes last = OneSensorLast(90, 320, 240, true, 12, 0);
  Quality q;
  const PictureBytes cam = CameraJpeg(320, 240, *q.LoadHeaderByQuality(320, 240, 12));
  std::vector<char> out(cam.size() + 600);
  int n = 0;
  ASSERT_TRUE(util.RecoverImage(reinterpret_cast<const char*>(cam.data()), static_cast<int>(cam.size()),
                                reinterpret_cast<const char*>(last.data()), 90, out.data(),
                                static_cast<int>(out.size()), n));
  EXPECT_EQ(static_cast<int>(595 + cam.size() - 2), n);
  int w = 0, h = 0, warnings = -1;
  ASSERT_TRUE(Decodes(PictureBytes(out.begin(), out.begin() + n), w, h, warnings));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  EXPECT_EQ(0, warnings);
  EXPECT_FALSE(util.RecoverImage(reinterpret_cast<const char*>(cam.data()), static_cast<int>(cam.size()),
                                 reinterpret_cast<const char*>(last.data()), 90, out.data(), n - 1, n));
}

}  // namespace
