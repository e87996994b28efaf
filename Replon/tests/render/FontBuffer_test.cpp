#include "Replon/render/FontBuffer.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/QtApp.h"

using clientkit::RECT;
using replon::CFontCHT;
using replon::CFontENG;

TEST(GlyphCaches, AsciiAtlasCellsAndPicture) {
  clienttest::EnsureQtApp();
  QImage picture(160, 160, QImage::Format_RGB888);
  picture.fill(Qt::black);
  picture.setPixel(40, 48, qRgb(1, 2, 3));
  CFontENG eng(picture);
  const struct {
    char16_t ch;
    bool found;
    RECT rect;
  } cases[] = {{u'A', true, {40, 48, 48, 64}},
               {0, true, {0, 0, 8, 16}},
               {127, true, {56, 96, 64, 112}},
               {128, false, {}},
               {0x4E2D, false, {}}};
  for (const auto& c : cases) {
    RECT r = {-1, -1, -1, -1};
    EXPECT_EQ(eng.GetCharRect(c.ch, &r), c.found) << int(c.ch);
    if (!c.found) continue;
    EXPECT_EQ(r.left, c.rect.left) << int(c.ch);
    EXPECT_EQ(r.top, c.rect.top) << int(c.ch);
    EXPECT_EQ(r.right, c.rect.right) << int(c.ch);
    EXPECT_EQ(r.bottom, c.rect.bottom) << int(c.ch);
  }
  EXPECT_EQ(eng.GetStride(), 480);
  const BYTE* p = eng.Bits() + 48 * 480 + 40 * 3;
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[2], 3);
}

TEST(GlyphCaches, AFullRenderingAtlasFailsOnceThenDoubles) {
  clienttest::EnsureQtApp();
  CFontCHT cht;
  EXPECT_EQ(cht.Width(), 512);
  RECT first;
  ASSERT_TRUE(cht.GetCharRect(u'A', &first));
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(first.top, 0);
  RECT again;
  ASSERT_TRUE(cht.GetCharRect(u'A', &again));
  EXPECT_EQ(again.right, first.right);
  char16_t ch = 0x21;
  int rendered = 0;
  for (; ch < 0xD000; ++ch) {
    RECT r;
    if (!cht.GetCharRect(ch, &r)) break;
    ASSERT_LE(r.right, 512);
    ASSERT_LE(r.bottom, 512);
    ++rendered;
  }
  ASSERT_LT(ch, 0xD000) << "the atlas never filled";
  EXPECT_GT(rendered, 500);
  EXPECT_EQ(cht.Width(), 1024);
  EXPECT_EQ(cht.Height(), 1024);
  RECT r;
  ASSERT_TRUE(cht.GetCharRect(ch, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(cht.GetStride(), 1024 * 3);
  ASSERT_NE(cht.Bits(), nullptr);
  // The glyph is white on black somewhere in its rectangle.
  int lit = 0;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) lit += cht.Bits()[y * cht.GetStride() + x * 3] > 128;
  EXPECT_GT(lit, 0);
}

TEST(GlyphCaches, RenderingAtlasServesSeveralThreads) {
  clienttest::EnsureQtApp();
  CFontCHT cht;
  RECT mine[64], theirs[64];
  std::thread other([&] {
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(cht.GetCharRect(char16_t(0x41 + i), &theirs[i]));
  });
  for (int i = 63; i >= 0; --i) EXPECT_TRUE(cht.GetCharRect(char16_t(0x41 + i), &mine[i]));
  other.join();
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(mine[i].left, theirs[i].left) << i;
    EXPECT_EQ(mine[i].top, theirs[i].top) << i;
  }
}
