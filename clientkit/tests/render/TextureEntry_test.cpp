/*
 * Checks how texture pixels get from a file or memory to a surface a device can draw. Small targa
 * files are built byte by byte in a shared temporary folder and decoded into m_targa. Raw pixels
 * and a bitmap go further, through a restore against a software device, after which the surface's
 * size, colours and opacity are read back. Entries hook into a list through the head pointer they
 * are given, so that pointer has to outlive them.
 */
#include "clientkit/render/TextureEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <fstream>
#include <string>

#include "clientkit/platform/FileRegistry.h"
#include "clientkit/render/D3DOverlay.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

using namespace clientkit;

namespace {

// The folder is made on the first call and shared by the tests of this process, so a file name
// used twice means the same file.
std::string TempDir() {
  static clienttest::CTempFolder dir("vigil-texture");
  return dir.Path();
}

// The stream is a temporary, closed at the end of its statement, so the bytes are on disk before
// the path is returned. An existing file is overwritten; a folder within the name must already
// exist.
std::string WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
  const std::string path = TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// The 18 bytes of a targa header, sizes low byte first: a width of 300 becomes 0x2C, 0x01. The
// bad-file cases patch it by index: 0 id length, 1 colour map, 2 type, 16 depth.
std::vector<BYTE> TargaHeader(BYTE type, int w, int h, BYTE depth, BYTE descriptor, BYTE idLength = 0) {
  return {idLength,     0,       type,         0,     0,         0, 0, 0, 0, 0, 0, 0, BYTE(w),
          BYTE(w >> 8), BYTE(h), BYTE(h >> 8), depth, descriptor};
}

// 2 x 2, 24 bits: file row 0 red, green; file row 1 blue, white (B, G, R).
std::vector<BYTE> SmallTarga(BYTE descriptor) {
  std::vector<BYTE> t = TargaHeader(2, 2, 2, 24, descriptor);
  for (BYTE b : {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}) t.push_back(b);
  return t;
}

// Decoded targa pixels hold red in the top byte and alpha in the lowest, unlike the alpha-first
// values read from surfaces further down.
constexpr DWORD kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF;

}  // namespace

TEST(TextureEntry, TargaRowsFollowTheOriginBit) {
  const struct {
    BYTE descriptor;
    std::vector<DWORD> rows;
  } cases[] = {
      {0x00, {kBlue, kWhite, kRed, kGreen}},  // bottom-left origin: turned upright
      {0x20, {kRed, kGreen, kBlue, kWhite}},  // top-left origin: file order
  };
  for (const auto& c : cases) {
    CTextureEntry* head = nullptr;
    CTextureEntry e(&head, "t", 0, 0);
    ASSERT_EQ(e.LoadTarga(WriteFile("small.tga", SmallTarga(c.descriptor))), S_OK);
    EXPECT_EQ(e.m_targa, c.rows) << int(c.descriptor);
    EXPECT_EQ(e.m_dwWidth, 2u);
    EXPECT_EQ(e.m_dwHeight, 2u);
    // The decoded pixels carry alpha 0xFF, yet 24-bit files don't count as having alpha.
    EXPECT_FALSE(e.m_bHasAlpha);
  }
}

TEST(TextureEntry, RunLengthTargaStopsAtThePictureEnd) {
  // 3 x 1, 32 bits, top-left: one literal pixel, then a run claiming 4.
  std::vector<BYTE> t = TargaHeader(10, 3, 1, 32, 0x20);
  // 0x00 starts a literal packet of one pixel. 0x83 is a run of (0x83 & 0x7F) + 1 = 4, with room
  // for two.
  for (BYTE b : {0x00, 10, 20, 30, 255, 0x83, 1, 2, 3, 128}) t.push_back(b);
  CTextureEntry* head = nullptr;
  CTextureEntry e(&head, "rle", 0, 0);
  ASSERT_EQ(e.LoadTarga(WriteFile("rle.tga", t)), S_OK);
  // File bytes 10, 20, 30, 255 are B, G, R, A, hence 0x1E140AFF.
  EXPECT_EQ(e.m_targa, (std::vector<DWORD>{0x1E140AFF, 0x03020180, 0x03020180}));
  EXPECT_TRUE(e.m_bHasAlpha);
}

TEST(TextureEntry, BadTargaFilesFailClearly) {
  std::vector<BYTE> cut = SmallTarga(0x20);
  // 30 bytes become 28, so the last pixel keeps just its blue byte.
  cut.resize(cut.size() - 2);
  std::vector<BYTE> rleCut = TargaHeader(10, 4, 4, 24, 0);
  // 0x8F announces 16 pixels, exactly the 4 x 4 picture, so the missing colour is the sole error.
  rleCut.push_back(0x8F);  // a run with no pixel after it
  const struct {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"image id longer than the file",
       [] {
         auto t = SmallTarga(0);
         t[0] = 200;
         return t;
       }()},
      {"pixel depth 8",
       [] {
         auto t = SmallTarga(0);
         t[16] = 8;
         return t;
       }()},
      {"colour map",
       [] {
         auto t = SmallTarga(0);
         t[1] = 1;
         return t;
       }()},
      {"grey type",
       [] {
         auto t = SmallTarga(0);
         t[2] = 3;
         return t;
       }()},
      {"pixels cut short", cut},
      {"run cut short", rleCut},
      {"header cut short", {2, 0, 2}},
      {"zero width", TargaHeader(2, 0, 2, 24, 0)},
  };
  for (const auto& c : cases) {
    CTextureEntry* head = nullptr;
    CTextureEntry e(&head, "bad", 0, 0);
    EXPECT_EQ(e.LoadTarga(WriteFile("bad.tga", c.bytes)), E_FAIL) << c.what;
    // A failure midway must not leave half a picture behind.
    EXPECT_TRUE(e.m_targa.empty()) << c.what;
  }
}

TEST(TextureEntry, RawPixelsTakeTheirOpacityFromBrightness) {
  clienttest::EnsureQtApp();
  QImage back(4, 4, QImage::Format_RGB32);
  CSoftDevice device(&back, D3DDeviceEntry());
  CTextureEntry* head = nullptr;
  CTextureEntry e(&head, "raw", 0, TEXF_BLACK_TRANSPARENT);
  // The top bytes are zero, so opacity can't come from the input. Pure red gives 255 / 3 = 85 =
  // 0x55, and its colour is not scaled down by it.
  const DWORD pixels[4] = {0xFFFFFF, 0x808080, 0x000000, 0xFF0000};
  e.SetRawPixels(pixels, 2, 2);
  ASSERT_EQ(e.Restore(&device), S_OK);
  ASSERT_TRUE(e.m_pSurface);
  EXPECT_EQ(e.m_pSurface->pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(e.m_pSurface->pixel(1, 0), 0x80808080u);
  EXPECT_EQ(qAlpha(e.m_pSurface->pixel(0, 1)), 0);
  EXPECT_EQ(e.m_pSurface->pixel(1, 1), 0x55FF0000u);
  // A failed restore also drops the surface made before.
  EXPECT_EQ(e.Restore(nullptr), E_INVALIDARG);
  EXPECT_FALSE(e.m_pSurface);
}

// Sides round up to powers of two (100 to 128, 30 to 32), a square takes the longer side, and a
// width of 300 is cut to the limit of 256.
TEST(TextureEntry, DeviceTextureRulesShapeTheSurface) {
  clienttest::EnsureQtApp();
  QImage back(4, 4, QImage::Format_RGB32);
  D3DDeviceEntry pow2, square, small;
  pow2.pow2Textures = true;
  square.pow2Textures = square.squareTextures = true;
  small.maxTextureWidth = small.maxTextureHeight = 0;  // reports nothing: 256
  const struct {
    const D3DDeviceEntry* caps;
    int w, h, tw, th;
  } cases[] = {
      {&pow2, 100, 30, 128, 32}, {&square, 100, 30, 128, 128}, {&small, 300, 30, 256, 30}, {nullptr, 100, 30, 100, 30}};
  for (const auto& c : cases) {
    CSoftDevice device(&back, c.caps ? *c.caps : D3DDeviceEntry());
    CTextureEntry* head = nullptr;
    CTextureEntry e(&head, "text", 0, TEXF_BLACK_TRANSPARENT);
    std::vector<DWORD> pixels(static_cast<size_t>(c.w) * c.h, 0xFFFFFF);
    e.SetRawPixels(pixels.data(), c.w, c.h);
    ASSERT_EQ(e.Restore(&device), S_OK);
    EXPECT_EQ(e.m_pSurface->size(), QSize(c.tw, c.th)) << c.w << "x" << c.h;
  }
}

TEST(TextureEntry, SourceNamesResolveByFileThenMediaFolderAndExtension) {
  clienttest::EnsureQtApp();
  const std::string logo = WriteFile("logo", {1, 2, 3});
  CTextureEntry* head = nullptr;
  {
    CTextureEntry e(&head, "logo", 0, 0);
    EXPECT_EQ(e.LoadFromFile(logo), E_NOTIMPL);
    EXPECT_EQ(e.LoadFromFile(TempDir() + "/missing/logo"), DDERR_NOTFOUND);
    EXPECT_EQ(e.LoadFromFile(WriteFile("broken.bmp", {'B', 'M', 0})), DDERR_NOTFOUND);
  }
  // Not found as given: the media folder of the registry, then the entry's name.
  EXPECT_EQ(CTextureEntry::MediaFolder(), "");
  // The registry value names just the root; the picture lies in D3DIM/Media below it.
  ASSERT_TRUE(
      CFileRegistry::SetString(RegHive::LocalMachine, "Software\\Microsoft\\DirectX", "DXSDK Samples Path", TempDir()));
  ASSERT_EQ(mkdir((TempDir() + "/D3DIM").c_str(), 0700) == 0 || errno == EEXIST, true);
  ASSERT_EQ(mkdir((TempDir() + "/D3DIM/Media").c_str(), 0700) == 0 || errno == EEXIST, true);
  WriteFile("D3DIM/Media/icon.tga", SmallTarga(0x20));
  {
    CTextureEntry e(&head, "icon.tga", 0, 0);
    EXPECT_EQ(e.LoadFromFile("icon.tga"), S_OK);
    EXPECT_EQ(e.m_targa.size(), 4u);
  }
  // Both entries went out of scope in their own blocks above, which is what empties the list.
  EXPECT_EQ(head, nullptr);  // entries unlink themselves
  // The value would otherwise outlast this test, which itself expects no media folder at its
  // start.
  CFileRegistry::DeleteValue(RegHive::LocalMachine, "Software\\Microsoft\\DirectX", "DXSDK Samples Path");
}

TEST(TextureEntry, BitmapsWithAWhiteKeyBecomeTransparentThere) {
  clienttest::EnsureQtApp();
  QImage bmp(2, 1, QImage::Format_RGB32);
  bmp.setPixel(0, 0, 0xFFFFFFFF);
  bmp.setPixel(1, 0, 0xFF102030);
  const std::string path = TempDir() + "/keyed.bmp";
  ASSERT_TRUE(bmp.save(QString::fromStdString(path), "BMP"));
  CD3DOverlay overlay;
  ASSERT_EQ(overlay.AddTexture("keyed", path, 0, TEXF_WHITE_TRANSPARENT), S_OK);
  SIZE s;
  // The size is known before any device has restored the texture.
  ASSERT_EQ(overlay.GetTextureSize("keyed", &s), S_OK);
  EXPECT_EQ(s.cx, 2);
  EXPECT_EQ(s.cy, 1);
  QImage back(4, 4, QImage::Format_RGB32);
  CSoftDevice device(&back, D3DDeviceEntry());
  ASSERT_EQ(overlay.RestoreTexture("keyed", &device), S_OK);
  const QImage* t = overlay.GetTextureSurface("keyed");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(qAlpha(t->pixel(0, 0)), 0);
  // Pixels other than the white key keep their colour and full opacity.
  EXPECT_EQ(t->pixel(1, 0), 0xFF102030u);
  EXPECT_EQ(overlay.RestoreTexture("other", &device), DDERR_NOTFOUND);
  EXPECT_EQ(overlay.AddTexture("", path, 0, 0), E_INVALIDARG);
}
