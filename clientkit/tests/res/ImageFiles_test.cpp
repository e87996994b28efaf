/*
 * Tests writing BMP files, writing and reading JPEG files, and the in-place pixel helpers beside
 * them. Most tests fill a small buffer, save it in a temporary folder shared by the whole run, and
 * read the file back as raw bytes, through Qt or through JpegFile itself. Damaged and stamped JPEG
 * files are made by editing the bytes of a good one. A recording UI service stands in for message
 * boxes, so a test can check which failures are shown to the user.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "clientkit/res/BmpFileWriter.h"
#include "clientkit/res/ImageStamp.h"
#include "clientkit/res/JpegFile.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

using namespace clientkit;

namespace {

// The folder is created on the first call and shared by the tests of this process, so a name used
// twice refers to the same file and the later write replaces it.
std::string TempPath(const std::string& name) {
  static clienttest::CTempFolder dir("vigil-images");
  return dir.Path() + "/" + name;
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<BYTE> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads four bytes, lowest first, and needs at + 3 to lie inside the vector.
uint32_t Le32(const std::vector<BYTE>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24;
}

// width x height pixels of one colour, R, G, B.
std::vector<BYTE> Solid(UINT w, UINT h, BYTE r, BYTE g, BYTE b) {
  // The product is widened before it is multiplied. Rows follow each other without padding.
  std::vector<BYTE> v(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < v.size(); i += 3) {
    v[i] = r;
    v[i + 1] = g;
    v[i + 2] = b;
  }
  return v;
}

}  // namespace

// BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16, so
// the 5 x 2 file has 16 * 2 + 54 = 86. The 54 are a 14-byte file header and a 40-byte info header.
// The offsets checked are the file size at 2, the pixel start at 10, the info header size at 14,
// the width at 18 and the height at 22.
TEST(BmpFileWriter, SizesAndPaddingFollowTheRowLength) {
  const struct {
    int w, h;
    uint32_t rowBytes;
  } cases[] = {{1, 1, 4}, {5, 2, 16}, {4, 3, 12}, {7, 1, 24}};
  for (const auto& c : cases) {
    const std::string path = TempPath("p.bmp");
    std::vector<BYTE> pixels = Solid(c.w, c.h, 1, 2, 3);
    BmpFileWriter writer;
    writer.SaveBmp(path, pixels.data(), c.w, c.h);
    EXPECT_EQ(writer.Status(), "OK");
    const std::vector<BYTE> f = ReadAll(path);
    ASSERT_EQ(f.size(), c.rowBytes * c.h + 54) << c.w;
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(Le32(f, 2), f.size());
    EXPECT_EQ(Le32(f, 10), 54u);
    EXPECT_EQ(Le32(f, 14), 40u);
    EXPECT_EQ(Le32(f, 18), uint32_t(c.w));
    EXPECT_EQ(Le32(f, 22), uint32_t(c.h));
    // Looks at the padding of the first stored row and expects zeros there.
    for (uint32_t pad = c.w * 3; pad < c.rowBytes; ++pad) EXPECT_EQ(f[54 + pad], 0) << c.w;
  }
  // The last case is smaller than the one before it, 78 bytes after 90, so this also shows that
  // saving cuts an existing file to its new length.
  EXPECT_EQ(ReadAll(TempPath("p.bmp")).size(), 24u + 54);
}

// SaveBmp stores the buffer's bytes and rows as they come, and the format defines them as blue,
// green, red from the bottom row up. A caller with a top-down RGB picture must therefore flip it
// and swap its colours first.
TEST(BmpFileWriter, QtReadsTheFileBottomUpInBlueGreenRedOrder) {
  clienttest::EnsureQtApp();
  // 5 x 2: first buffer row (1, 2, 3), second (200, 100, 50).
  std::vector<BYTE> pixels = Solid(5, 2, 1, 2, 3);
  for (int x = 0; x < 5; ++x) {
    // The second row starts at byte 5 * 3 = 15, since the input buffer has no row padding.
    pixels[15 + x * 3] = 200;
    pixels[15 + x * 3 + 1] = 100;
    pixels[15 + x * 3 + 2] = 50;
  }
  const std::string path = TempPath("qt.bmp");
  BmpFileWriter().SaveBmp(path, pixels.data(), 5, 2);
  QImage img;
  ASSERT_TRUE(img.load(QString::fromStdString(path), "BMP"));
  ASSERT_EQ(img.size(), QSize(5, 2));
  EXPECT_EQ(img.pixel(4, 1), qRgb(3, 2, 1));  // the first stored row is the bottom one
  EXPECT_EQ(img.pixel(0, 0), qRgb(50, 100, 200));
}

// The status describes the latest save, so a success after a failure sets it back to OK. For a
// negative width the test asks for some failure text without fixing its wording.
TEST(BmpFileWriter, AnUnopenablePathSetsTheStatus) {
  std::vector<BYTE> pixels = Solid(2, 2, 0, 0, 0);
  BmpFileWriter writer;
  writer.SaveBmp(TempPath("no/such/folder/x.bmp"), pixels.data(), 2, 2);
  EXPECT_EQ(writer.Status(), "Can't open file for writing");
  writer.SaveBmp(TempPath("ok.bmp"), pixels.data(), 2, 2);
  EXPECT_EQ(writer.Status(), "OK");
  writer.SaveBmp(TempPath("neg.bmp"), pixels.data(), -2, 2);
  EXPECT_NE(writer.Status(), "OK");
}

TEST(JpegFile, ColourAndGreyRoundTrips) {
  // Left half red, right half blue, 32 x 16, at quality 100.
  std::vector<BYTE> pic = Solid(32, 16, 255, 0, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) {
      // Only red and blue change, as green is already 0. The colour edge at x = 16 falls on a JPEG
      // block boundary, so no block mixes the two colours.
      BYTE* p = &pic[(y * 32 + x) * 3];
      p[0] = 0;
      p[2] = 255;
    }
  const std::string colour = TempPath("c.jpg"), grey = TempPath("g.jpg");
  ASSERT_TRUE(JpegFile::WriteJpegFile(colour, pic.data(), 32, 16, TRUE, 100));
  ASSERT_TRUE(JpegFile::WriteJpegFile(grey, pic.data(), 32, 16, FALSE, 100));
  UINT w = 0, h = 0;
  // The caller owns the returned array and frees it with delete[], hence the array form of
  // unique_ptr.
  std::unique_ptr<BYTE[]> c(JpegFile::ReadJpegFile(colour, &w, &h));
  ASSERT_TRUE(c);
  ASSERT_EQ(w, 32u);
  ASSERT_EQ(h, 16u);
  // Samples row 8 at columns 4 and 28, well inside each half. The small tolerance covers the loss
  // JPEG has even at quality 100.
  EXPECT_NEAR(c[(8 * 32 + 4) * 3], 255, 6);
  EXPECT_NEAR(c[(8 * 32 + 4) * 3 + 2], 0, 6);
  EXPECT_NEAR(c[(8 * 32 + 28) * 3], 0, 6);
  EXPECT_NEAR(c[(8 * 32 + 28) * 3 + 2], 255, 6);
  std::unique_ptr<BYTE[]> g(JpegFile::ReadJpegFile(grey, &w, &h));
  ASSERT_TRUE(g);
  // A grey file also comes back with three bytes per pixel, all equal, so readers need no separate
  // path for it.
  for (UINT i = 0; i < w * h; ++i) {
    ASSERT_EQ(g[i * 3], g[i * 3 + 1]);
    ASSERT_EQ(g[i * 3], g[i * 3 + 2]);
  }
  EXPECT_EQ(g[(8 * 32 + 4) * 3], 76);  // pure red greys to 76
  // Grey is 0.299 red + 0.587 green + 0.114 blue, so pure blue gives 0.114 * 255, about 29.
  EXPECT_NEAR(g[(8 * 32 + 28) * 3], 29, 1);
}

// A stamped picture decodes as it was encoded, whatever its digest holds:
// a snapshot's APP1 segment (length 16) ends inside the digest, so a digest
// byte of FF before the time text reads as a marker no decoder knows.
TEST(JpegFile, StampedPicturesDecodeWhateverTheirDigest) {
  const std::vector<BYTE> pic = Solid(32, 16, 200, 100, 50);
  const std::string plainPath = TempPath("plain.jpg");
  ASSERT_TRUE(JpegFile::WriteJpegFile(plainPath, pic.data(), 32, 16, TRUE, 90));
  const std::vector<BYTE> plainBytes = ReadAll(plainPath);
  const std::string plain(plainBytes.begin(), plainBytes.end());
  UINT w = 0, h = 0;
  std::unique_ptr<BYTE[]> expected(JpegFile::ReadJpegFile(plainPath, &w, &h));
  ASSERT_TRUE(expected);
  // A segment length counts its own two bytes, so 16 leaves 14 bytes of content, digest bytes 0 to
  // 13. Bytes 14 and 15 then lie past the segment's end, where a decoder looks for the next
  // marker.
  const struct {
    uint16_t app1Length;
    size_t ffAt;  // digest byte set to FF
  } cases[] = {{kSnapshotApp1Length, 15}, {kSnapshotApp1Length, 14}, {kExportApp1Length, 15}};
  for (const auto& c : cases) {
    std::string stamped;
    ASSERT_TRUE(StampImage(plain, StampKind::kJpeg, "20261219235959", StampLabel("Camera 1"), c.app1Length, stamped));
    const size_t stamp = JpegStampAt(stamped);
    // The stamp goes in front of the two-byte end-of-image marker, so it starts where that marker
    // was in the plain file.
    ASSERT_EQ(stamp, plain.size() - 2);
    // Skips the two marker bytes and the two length bytes to reach the digest.
    stamped[stamp + 4 + c.ffAt] = '\xFF';
    const std::string path = TempPath("stamped.jpg");
    WriteAll(path, std::vector<BYTE>(stamped.begin(), stamped.end()));
    UINT sw = 0, sh = 0;
    std::unique_ptr<BYTE[]> got(JpegFile::ReadJpegFile(path, &sw, &sh));
    ASSERT_TRUE(got) << c.app1Length << " " << c.ffAt;
    ASSERT_EQ(sw, w);
    ASSERT_EQ(sh, h);
    // The compressed picture data is the same in both files, so the pixels must match exactly,
    // with no tolerance.
    EXPECT_TRUE(std::equal(got.get(), got.get() + w * h * 3, expected.get()));
  }
  EXPECT_EQ(JpegStampAt(plain), std::string::npos);
}

// Null pixels or a zero side are refused silently, while a file that cannot be opened shows one
// message box. A failed read returns null and sets both sizes to 0, whatever they held before.
TEST(JpegFile, BadArgumentsAndFilesFailWithoutOverrun) {
  clienttest::CRecordingUiServices ui;
  std::vector<BYTE> pic = Solid(8, 8, 10, 20, 30);
  EXPECT_FALSE(JpegFile::WriteJpegFile(TempPath("z.jpg"), nullptr, 8, 8, TRUE, 90));
  EXPECT_FALSE(JpegFile::WriteJpegFile(TempPath("z.jpg"), pic.data(), 0, 8, TRUE, 90));
  EXPECT_FALSE(JpegFile::WriteJpegFile(TempPath("z.jpg"), pic.data(), 8, 0, TRUE, 90));
  EXPECT_TRUE(ui.Calls().empty());
  EXPECT_FALSE(JpegFile::WriteJpegFile(TempPath("none/z.jpg"), pic.data(), 8, 8, TRUE, 90));
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(ui.Calls()[0], "MessageBox||JpegFile :\nCan't open " + TempPath("none/z.jpg") + "\n|0");

  UINT w = 7, h = 7;
  EXPECT_EQ(JpegFile::ReadJpegFile(TempPath("none.jpg"), &w, &h), nullptr);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  ASSERT_EQ(ui.Calls().size(), 2u);
  EXPECT_EQ(ui.Calls()[1], "MessageBox||JPEG :\nCan't open " + TempPath("none.jpg") + "\n|0");

  const std::string good = TempPath("good.jpg");
  std::vector<BYTE> big = Solid(64, 64, 90, 160, 30);
  ASSERT_TRUE(JpegFile::WriteJpegFile(good, big.data(), 64, 64, TRUE, 75));
  const std::vector<BYTE> bytes = ReadAll(good);
  // The frame header (SOF0) after its marker: length, precision, height, width.
  size_t sof = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  // 0 means that the marker was not found. It cannot be a real position, because a JPEG file
  // begins with its start-of-image marker.
  ASSERT_GT(sof, 0u);
  // Counted from the marker, the height is at bytes 5 and 6 and the width at 7 and 8, high byte
  // first: EA 60 is 60000 and 4E 20 is 20000. Each row changes its own copy, so the good bytes
  // stay intact for the next.
  const struct {
    const char* what;
    std::vector<BYTE> bytes;
    bool mayDecode;  // libjpeg fills a cut picture with grey
  } cases[] = {
      {"60000 x 60000 declared",
       [&] {
         auto b = bytes;
         b[sof + 5] = b[sof + 7] = 0xEA;
         b[sof + 6] = b[sof + 8] = 0x60;
         return b;
       }(),
       false},
      {"20000 wide",
       [&] {
         auto b = bytes;
         b[sof + 7] = 0x4E;
         b[sof + 8] = 0x20;
         return b;
       }(),
       false},
      {"zero high",
       [&] {
         auto b = bytes;
         b[sof + 5] = b[sof + 6] = 0;
         return b;
       }(),
       false},
      {"cut in the header", std::vector<BYTE>(bytes.begin(), bytes.begin() + sof + 4), false},
      {"cut in the data", std::vector<BYTE>(bytes.begin(), bytes.begin() + bytes.size() / 2), true},
      {"not a JPEG", {'B', 'M', 1, 2, 3}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    const std::string path = TempPath("bad.jpg");
    WriteAll(path, c.bytes);
    // The sizes still hold the previous round's result, so a failure must clear them itself, as
    // after the cut picture that may decode as 64 x 64.
    std::unique_ptr<BYTE[]> out(JpegFile::ReadJpegFile(path, &w, &h));
    if (out) {
      EXPECT_TRUE(c.mayDecode) << c.what;
      EXPECT_EQ(w, 64u) << c.what;
      EXPECT_EQ(h, 64u) << c.what;
      EXPECT_NEAR(out[0], 90, 8) << c.what;  // the top rows arrived
    } else {
      EXPECT_EQ(w, 0u) << c.what;
      EXPECT_EQ(h, 0u) << c.what;
    }
  }
  EXPECT_EQ(ui.Calls().size(), 2u);  // libjpeg's own errors show nothing
}

// An even number of rows is swapped in full, while an odd number leaves the middle row alone.
// SwapRedBlue exchanges bytes 0 and 2 of each pixel, and StoreGrayRow repeats each grey byte three
// times. The first two work in place and return FALSE for a null buffer.
TEST(JpegFile, BufferHelpers) {
  // Three rows of two bytes: the middle row stays in place.
  BYTE rows[6] = {1, 1, 2, 2, 3, 3};
  ASSERT_TRUE(JpegFile::FlipVertically(rows, 2, 3));
  EXPECT_EQ(std::vector<BYTE>(rows, rows + 6), (std::vector<BYTE>{3, 3, 2, 2, 1, 1}));
  BYTE four[4] = {1, 2, 3, 4};
  ASSERT_TRUE(JpegFile::FlipVertically(four, 1, 4));
  EXPECT_EQ(std::vector<BYTE>(four, four + 4), (std::vector<BYTE>{4, 3, 2, 1}));
  EXPECT_FALSE(JpegFile::FlipVertically(nullptr, 2, 3));
  BYTE px[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(JpegFile::SwapRedBlue(px, 2, 1));
  EXPECT_EQ(std::vector<BYTE>(px, px + 6), (std::vector<BYTE>{3, 2, 1, 6, 5, 4}));
  EXPECT_FALSE(JpegFile::SwapRedBlue(nullptr, 2, 1));
  BYTE grey[3] = {7, 8, 9};
  BYTE out[9] = {};
  JpegFile::StoreGrayRow(grey, 3, out, 0);
  EXPECT_EQ(std::vector<BYTE>(out, out + 9), (std::vector<BYTE>{7, 7, 7, 8, 8, 8, 9, 9, 9}));
}
