/*
 * Draws with CD3DOverlay on a software device whose target is a 200 x 100 image in memory, and
 * judges the result by reading the pixels back. The fixture opens a scene before each test, and
 * the tests draw into it. Frame closes that scene, takes a copy of the picture and opens the next
 * scene, so one test can draw and look several times. The overlay keeps its glyph textures, named
 * textures and tints from one draw to the next, and the later tests count how often these are
 * made.
 */
#include "clientkit/render/D3DOverlay.h"

#include <gtest/gtest.h>

#include "render/RenderTestSupport.h"
#include "support/QtApp.h"

using namespace clientkit;
using namespace rendertest;

namespace {

class OverlayTest : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    image = QImage(200, 100, QImage::Format_RGB32);
    // Opaque black is the unlit background that Lit looks for.
    image.fill(0xFF000000);
    device.reset(new CSoftDevice(&image, D3DDeviceEntry()));
    ASSERT_EQ(device->BeginScene(), S_OK);
  }
  void TearDown() override {
    // A test may have ended the scene itself, as DrawingOutsideASceneFails does, so it is closed
    // only if still open.
    if (device->InScene()) device->EndScene();
  }
  // The lit pixels' bounding box (not black).
  QRect Lit(const QImage& img) {
    // The box starts as a null QRect, which any first pixel replaces when united with it. A
    // picture with nothing lit therefore gives QRect(), the value the tests compare with.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
    return box;
  }
  QImage Frame() {
    device->EndScene();
    // The copy is deep, so drawing in the next scene does not alter a frame already taken. A test
    // that needs a blank target for its next round clears or refills it itself.
    QImage copy = image.copy();
    device->BeginScene();
    return copy;
  }

  // The device is built on the address of this image, so the image is declared first: members are
  // destroyed in reverse order and the device goes before its target.
  QImage image;
  std::unique_ptr<CSoftDevice> device;
  CD3DOverlay overlay;
};

}  // namespace

TEST_F(OverlayTest, ColorRefsReachTheDeviceWithRedAndBlueExchanged) {
  // A colour reference holds red in its lowest byte, the device colour holds blue there.
  // 0x000000FF (red) becomes 0x00FF0000, and blue at opacity 96 becomes 0x600000FF, since 96 is
  // 0x60 and goes in the top byte.
  EXPECT_EQ(DeviceColor(0x000000FF), 0x00FF0000u);
  EXPECT_EQ(DeviceColor(0x00FF0000, 96), 0x600000FFu);
  ASSERT_EQ(overlay.FillRect(device.get(), RECT{0, 0, 10, 10}, 0x000000FF, 255), S_OK);
  ASSERT_EQ(overlay.DrawLine(device.get(), POINT{20, 5}, POINT{40, 5}, 0x00FF0000), S_OK);
  const QImage f = Frame();
  // QImage reports alpha 0xFF for every pixel of an RGB32 image, so only the three colour bytes
  // are tested here.
  EXPECT_EQ(f.pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(f.pixel(30, 5), 0xFF0000FFu);
}

TEST_F(OverlayTest, DrawRectTouchesLeftToRightMinusOne) {
  ASSERT_EQ(overlay.DrawRect(device.get(), RECT{10, 10, 20, 20}, RGB(0, 255, 0)), S_OK);
  const QImage f = Frame();
  // QRect built from two points includes both, while the RECT excludes its right and bottom: 10 to
  // 20 lights pixels 10 to 19.
  EXPECT_EQ(Lit(f), QRect(QPoint(10, 10), QPoint(19, 19)));
  for (int i = 10; i < 20; ++i) {
    EXPECT_EQ(f.pixel(i, 10), 0xFF00FF00u) << i;
    EXPECT_EQ(f.pixel(i, 19), 0xFF00FF00u) << i;
    EXPECT_EQ(f.pixel(10, i), 0xFF00FF00u) << i;
    EXPECT_EQ(f.pixel(19, i), 0xFF00FF00u) << i;
  }
  EXPECT_EQ(f.pixel(15, 15), 0xFF000000u);  // an outline only
}

TEST_F(OverlayTest, DrawRectOutlinesTheSamePixelsWhicheverWayRoundItsCornersCome) {
  // The corners are not put in order first: the second edge lies at right - 1 and bottom - 1 even
  // when these are the smaller values. {20, 20, 10, 10} therefore has edges at 20 and at 10 - 1 =
  // 9, a box of 12 pixels a side instead of 10.
  const struct {
    RECT r;
    QRect lit;
  } cases[] = {
      {{10, 10, 20, 20}, QRect(QPoint(10, 10), QPoint(19, 19))},
      {{20, 20, 10, 10}, QRect(QPoint(9, 9), QPoint(20, 20))},  // a band dragged up and left
      {{10, 20, 20, 10}, QRect(QPoint(10, 9), QPoint(19, 20))},
      {{10, 10, 11, 11}, QRect(QPoint(10, 10), QPoint(10, 10))},  // one pixel
      {{10, 10, 40, 12}, QRect(QPoint(10, 10), QPoint(39, 11))},  // two rows, no inside
  };
  for (const auto& c : cases) {
    // Without this the outlines of earlier cases would still be lit and widen the bounding box.
    device->Clear();
    ASSERT_EQ(overlay.DrawRect(device.get(), c.r, RGB(0, 255, 0)), S_OK);
    const QImage f = Frame();
    EXPECT_EQ(Lit(f), c.lit) << c.r.left << "," << c.r.top << " " << c.r.right << "," << c.r.bottom;
    // The bounding box alone would also fit an outline with its corners missing, so each corner is
    // checked as well.
    for (const QPoint& p : {c.lit.topLeft(), c.lit.topRight(), c.lit.bottomLeft(), c.lit.bottomRight()})
      EXPECT_EQ(f.pixel(p), 0xFF00FF00u) << c.r.left << "," << c.r.top << " at " << p.x() << "," << p.y();
    // Only a box more than two pixels each way has an inside. In the 30 x 2 case the centre, (24,
    // 10), lies on the outline itself.
    if (c.lit.width() > 2 && c.lit.height() > 2) {
      EXPECT_EQ(f.pixel(c.lit.center()), 0xFF000000u);
    }
  }
}

TEST_F(OverlayTest, FillRectBlendsByOpacity) {
  const struct {
    int opacity;
    // White keeps the share 255 - opacity: at 64 that leaves 191, at 128 it leaves 127. The check
    // below allows 2 either way for rounding.
    int expected;  // over white, black at this opacity
  } cases[] = {{0, 255}, {64, 191}, {128, 127}, {255, 0}};
  for (const auto& c : cases) {
    // The fill blends with what lies beneath, so each case needs fresh white; otherwise it would
    // darken the result of the case before.
    image.fill(0xFFFFFFFF);
    ASSERT_EQ(overlay.FillRect(device.get(), RECT{0, 0, 50, 50}, RGB(0, 0, 0), c.opacity), S_OK);
    const QImage f = Frame();
    EXPECT_NEAR(qRed(f.pixel(25, 25)), c.expected, 2) << c.opacity;
    EXPECT_EQ(f.pixel(50, 25), 0xFFFFFFFFu) << c.opacity;
    EXPECT_NEAR(qRed(f.pixel(49, 49)), c.expected, 2) << c.opacity;
  }
}

TEST_F(OverlayTest, DrawingOutsideASceneFails) {
  device->EndScene();
  EXPECT_EQ(overlay.DrawRect(device.get(), RECT{0, 0, 5, 5}, 0xFF), E_FAIL);
  EXPECT_EQ(overlay.FillRect(device.get(), RECT{0, 0, 5, 5}, 0xFF, 255), E_FAIL);
  EXPECT_EQ(overlay.DrawText(device.get(), POINT{0, 0}, u"A", 0xFF, 0), E_FAIL);
  // Even an empty list reports E_FAIL outside a scene, not success for having nothing to draw.
  EXPECT_EQ(overlay.DrawLineList(device.get(), nullptr, 0, 0xFF), E_FAIL);
  // The image is read directly because Frame would end a scene that is not open.
  EXPECT_EQ(Lit(image), QRect());
}

TEST_F(OverlayTest, TextIsDrawnInItsColourWhereItWasAsked) {
  SIZE size = {0, 0};
  ASSERT_EQ(overlay.MeasureText(device.get(), u"Hello", &size), S_OK);
  ASSERT_GT(size.cx, 10);
  ASSERT_GT(size.cy, 8);
  ASSERT_EQ(overlay.DrawText(device.get(), POINT{30, 20}, u"Hello", RGB(255, 0, 0), 0), S_OK);
  const QImage f = Frame();
  const QRect lit = Lit(f);
  ASSERT_FALSE(lit.isEmpty());
  EXPECT_TRUE(QRect(30, 20, size.cx, size.cy).contains(lit))
      << lit.x() << "," << lit.y() << " " << lit.width() << "x" << lit.height();
  // Glyph edges may be mixed with the black background, so only strong red is counted, while green
  // and blue must be zero throughout.
  int red = 0;
  for (int y = lit.top(); y <= lit.bottom(); ++y)
    for (int x = lit.left(); x <= lit.right(); ++x) {
      const QRgb p = f.pixel(x, y);
      EXPECT_EQ(qGreen(p), 0);
      EXPECT_EQ(qBlue(p), 0);
      if (qRed(p) > 200) ++red;
    }
  EXPECT_GT(red, 10);
}

TEST_F(OverlayTest, DrawTextStopsBeforeTheGlyphPastTheMaximumWidth) {
  SIZE w = {0, 0};
  ASSERT_EQ(overlay.MeasureText(device.get(), u"W", &w), S_OK);
  // At 4 pixels or more a glyph, the sixteen drawn below need at least 64, so the limit of 50 is
  // sure to cut them. It also keeps the division from being by zero.
  ASSERT_GT(w.cx, 3);
  const int fits = 50 / w.cx;
  ASSERT_EQ(overlay.DrawText(device.get(), POINT{10, 10}, u"WWWWWWWWWWWWWWWW", RGB(255, 255, 255), 50), S_OK);
  const QRect lit = Lit(Frame());
  // With a glyph 12 wide, 50 / 12 = 4 fit: the last lit pixel must lie left of 10 + 48 = 58 and
  // right of 10 + 36 = 46, inside the fourth glyph.
  EXPECT_LT(lit.right(), 10 + fits * w.cx);
  EXPECT_GT(lit.right(), 10 + (fits - 1) * w.cx);
}

TEST_F(OverlayTest, ACharacterOutsideAsciiRebuildsTheGlyphTextureOnce) {
  SIZE s;
  ASSERT_EQ(overlay.MeasureText(device.get(), u"AB", &s), S_OK);
  EXPECT_EQ(overlay.GlyphTextureBuilds(), 1);
  const std::string key = overlay.GlyphTextureKey();
  EXPECT_EQ(key, "Tahoma_12_Regular_Regular");
  // The character appears twice but costs one rebuild, because the first occurrence adds it to the
  // texture. The draw that follows finds it there and builds nothing.
  ASSERT_EQ(overlay.MeasureText(device.get(), u"A\u00e9\u00e9", &s), S_OK);
  EXPECT_EQ(overlay.GlyphTextureBuilds(), 2);
  ASSERT_EQ(overlay.DrawText(device.get(), POINT{0, 0}, u"\u00e9A", RGB(255, 255, 255), 0), S_OK);
  EXPECT_EQ(overlay.GlyphTextureBuilds(), 2);
  // A new font is a new texture under its own key.
  overlay.SetTextFont("Tahoma", 16, TRUE, FALSE);
  ASSERT_EQ(overlay.DrawText(device.get(), POINT{0, 0}, u"A", RGB(255, 255, 255), 0), S_OK);
  EXPECT_EQ(overlay.GlyphTextureKey(), "Tahoma_16_Bold_Regular");
  EXPECT_NE(overlay.GetTextureSurface("Tahoma_16_Bold_Regular"), nullptr);
  // Changing the font leaves the earlier font's texture in place under its old key.
  EXPECT_NE(overlay.GetTextureSurface(key), nullptr);
}

// Panes of two font sizes and a text texture take turns every frame: each
// font keeps its glyph texture and each texture is tinted once per colour,
// not again at every switch; a rebuilt glyph texture is tinted anew.
TEST_F(OverlayTest, TintedTexturesAreKeptPerTextureAndColour) {
  ASSERT_EQ(overlay.CreateTextTexture(device.get(), "title", "REC", 12, 0, TRUE), S_OK);
  // The first round makes every tint and both glyph textures; the four after it must add none,
  // although the font changes twice in each.
  for (int frame = 0; frame < 5; ++frame) {
    for (int size : {12, 16}) {
      overlay.SetTextFont("Tahoma", size, FALSE, FALSE);
      ASSERT_EQ(overlay.DrawText(device.get(), POINT{0, 0}, u"CAM1", RGB(255, 255, 255), 0), S_OK);
      ASSERT_EQ(overlay.DrawTextOutlined(device.get(), POINT{0, 20}, u"CAM1", RGB(255, 255, 0), RGB(0, 0, 0), 0, 1),
                S_OK);
    }
    ASSERT_EQ(overlay.DrawTextTexture(device.get(), RECT{0, 40, 30, 60}, "title", RGB(0, 255, 0)), S_OK);
  }
  // Two fonts in white, yellow and black, and the text texture in green.
  EXPECT_EQ(overlay.TintsMade(), 7);
  EXPECT_EQ(overlay.GlyphTextureBuilds(), 2);
  overlay.SetTextFont("Tahoma", 12, FALSE, FALSE);
  // This character is not yet in the 12-point texture, so that texture is rebuilt and its old
  // tints no longer hold. Only white is drawn afterwards, hence one more tint: 7 + 1 = 8.
  ASSERT_EQ(overlay.DrawText(device.get(), POINT{0, 0}, u"\u00e9", RGB(255, 255, 255), 0), S_OK);
  EXPECT_EQ(overlay.TintsMade(), 8) << "the rebuilt glyph texture is tinted again";
  EXPECT_FALSE(Lit(Frame()).isEmpty());
}

TEST_F(OverlayTest, DrawTextLinesStackLinesAndStopsAtTheBottom) {
  const std::u16string text = u"CAM1 Gate";
  SIZE s;
  ASSERT_EQ(overlay.MeasureText(device.get(), text, &s), S_OK);
  const RECT rect = {0, 0, 200, 100};
  // The line would end at 100 - cy + 1 + cy = 101, past the bottom at 100. The call still returns
  // S_OK, but draws nothing and leaves pt where it was.
  POINT pt = {5, 100 - s.cy + 1};  // the line would reach the bottom
  ASSERT_EQ(overlay.DrawTextLines(device.get(), text.c_str(), int(text.size()), rect, &pt, RGB(255, 255, 255),
                                  RGB(0, 0, 255), RGB(0, 0, 0), 255, TRUE),
            S_OK);
  EXPECT_EQ(pt.y, 100 - s.cy + 1);
  EXPECT_EQ(Lit(Frame()), QRect());

  pt = {5, 5};
  // pt is both input and output: each call moves it down by the line height, so the second line
  // falls directly under the first.
  for (int line = 0; line < 2; ++line)
    ASSERT_EQ(overlay.DrawTextLines(device.get(), text.c_str(), int(text.size()), rect, &pt, RGB(255, 255, 255),
                                    RGB(0, 0, 255), RGB(0, 0, 0), 255, FALSE),
              S_OK);
  EXPECT_EQ(pt.y, 5 + 2 * s.cy);
  const QImage f = Frame();
  // The opaque blue background counts as lit, so the lit area is exactly the text width by two
  // line heights.
  EXPECT_EQ(Lit(f), QRect(5, 5, s.cx, 2 * s.cy));
  EXPECT_EQ(f.pixel(5, 5), 0xFF0000FFu);  // the background box
  POINT one = {5, 5};
  ASSERT_EQ(overlay.DrawTextLines(device.get(), text.c_str(), 1, rect, &one, 0xFFFFFF, 0xFF, 0, 255, FALSE), S_OK);
  EXPECT_EQ(one.y, 5);  // fewer than two characters: nothing
}

// The viewer counts each line's terminator: the line ends where its text
// does, with no box drawn for the terminator (nor for the rest after it).
TEST_F(OverlayTest, ALineEndsAtItsTextNotAtItsTerminator) {
  const std::u16string text = u"CAM1 Gate";
  SIZE s;
  ASSERT_EQ(overlay.MeasureText(device.get(), text, &s), S_OK);
  const RECT rect = {0, 0, 200, 100};
  const std::u16string padded = text + std::u16string(1, u'\0') + u"XYZ";
  // The text has 9 characters, so the counts are 10, which takes in the terminator, and 13, which
  // also takes in the three letters after it. Both must give the box of the 9 alone.
  for (int count : {int(text.size()) + 1, int(padded.size())}) {
    SCOPED_TRACE(count);
    device->EndScene();
    image.fill(0xFF000000);
    ASSERT_EQ(device->BeginScene(), S_OK);
    POINT pt = {5, 5};
    ASSERT_EQ(overlay.DrawTextLines(device.get(), padded.c_str(), count, rect, &pt, RGB(255, 255, 255), RGB(0, 0, 255),
                                    RGB(0, 0, 0), 255, FALSE),
              S_OK);
    EXPECT_EQ(Lit(Frame()), QRect(5, 5, s.cx, s.cy));
    EXPECT_EQ(pt.y, 5 + s.cy);
  }
}

TEST_F(OverlayTest, TextTexturesAreTintedAndNamed) {
  ASSERT_EQ(overlay.CreateTextTexture(device.get(), "title", "REC", 12, 0, TRUE), S_OK);
  SIZE s;
  ASSERT_EQ(overlay.GetTextureSize("title", &s), S_OK);
  ASSERT_EQ(overlay.DrawTextTexture(device.get(), RECT{0, 0, s.cx, s.cy}, "title", RGB(0, 255, 0)), S_OK);
  // An unknown name gives a different code in each call: E_FAIL from DrawTextTexture,
  // DDERR_NOTFOUND from DrawTexture.
  EXPECT_EQ(overlay.DrawTextTexture(device.get(), RECT{0, 0, 10, 10}, "nothing", RGB(0, 255, 0)), E_FAIL);
  EXPECT_EQ(overlay.DrawTexture(device.get(), RECT{0, 0, 10, 10}, "nothing"), DDERR_NOTFOUND);
  EXPECT_EQ(overlay.GetTextureSize("", &s), E_FAIL);
  const QImage f = Frame();
  const QRect lit = Lit(f);
  ASSERT_FALSE(lit.isEmpty());
  int green = 0;
  for (int y = lit.top(); y <= lit.bottom(); ++y)
    for (int x = lit.left(); x <= lit.right(); ++x) {
      EXPECT_EQ(qRed(f.pixel(x, y)), 0);
      if (qGreen(f.pixel(x, y)) > 200) ++green;
    }
  EXPECT_GT(green, 5);
}

TEST_F(OverlayTest, AFullGlyphTextureLeavesLaterCharactersWithoutSpace) {
  // At 150 points only a few glyphs fit in 512 x 512.
  overlay.SetTextFont("Tahoma", 150, FALSE, FALSE);
  SIZE a = {0, 0}, tilde = {0, 0};
  ASSERT_EQ(overlay.MeasureText(device.get(), u"!", &a), S_OK);
  EXPECT_GT(a.cx, 0);
  ASSERT_EQ(overlay.MeasureText(device.get(), u"~\u00e9", &tilde), S_OK);
  // A glyph that found no room measures 0 x 0, and both measuring and drawing it still return
  // S_OK, so a caller learns of it only from the size.
  EXPECT_EQ(tilde.cx, 0);
  EXPECT_EQ(tilde.cy, 0);
  ASSERT_EQ(overlay.DrawText(device.get(), POINT{0, 0}, u"~\u00e9", RGB(255, 255, 255), 0), S_OK);
  EXPECT_EQ(Lit(Frame()), QRect());
}

TEST_F(OverlayTest, DroppedTexturesComeBackFromTheirKeptPicture) {
  const DWORD pixels[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  ASSERT_EQ(overlay.CreateEmptyTexture("box", pixels, 2, 2, 0, TEXF_BLACK_TRANSPARENT), S_OK);
  // A name already in use is refused, and the draw below still shows the first texture.
  EXPECT_EQ(overlay.CreateEmptyTexture("box", pixels, 2, 2, 0, 0), E_FAIL);
  ASSERT_EQ(overlay.DrawTexture(device.get(), RECT{10, 10, 30, 30}, "box"), S_OK);
  overlay.InvalidateAllTextures();  // a lost device
  EXPECT_EQ(overlay.GetTextureSurface("box"), nullptr);
  // Drawing by name makes the dropped surface again, so callers need not create the texture a
  // second time after a loss.
  ASSERT_EQ(overlay.DrawTexture(device.get(), RECT{40, 10, 60, 30}, "box"), S_OK);
  EXPECT_NE(overlay.GetTextureSurface("box"), nullptr);
  const QImage f = Frame();
  EXPECT_EQ(f.pixel(20, 20), 0xFFFFFFFFu);
  EXPECT_EQ(f.pixel(50, 20), 0xFFFFFFFFu);
  // This pixel lies in the gap between the two boxes, which end at 30 and start at 40.
  EXPECT_EQ(f.pixel(35, 20), 0xFF000000u);
  ASSERT_EQ(overlay.DestroyTexture("box"), S_OK);
  EXPECT_EQ(overlay.DestroyTexture("box"), DDERR_NOTFOUND);
}
