// The map canvas: fitting pictures into the reference frame and the
// canvas, drawing indicators by kind, state and direction, clicks on
// overlapping indicators, drags that leave the picture, the mode icon, and
// I/O pin states polled from a scripted recorder.
#include <gtest/gtest.h>

#include "EMapTestSupport.h"
#include "Vistel/emap/EMapCanvasModel.h"

using namespace emaptest;
using namespace vistel;

// Checks the map canvas in two ways: the geometry by plain numbers, and the drawing by sampling
// pixels of a grabbed image. The window tests add maps and records to the fixture's list first and
// then call Open, which shows the root map. BoxOf gives the place of an indicator's icon, and the
// tests sample or click relative to it. Most use a 774 by 281 picture, which fills the canvas from
// y 70 to 210 and leaves room above for points outside it.
TEST(EMapCanvas, PicturesFitTheFrameAndTheCanvas) {
  // The frame is 387 by 281, and a picture is scaled to fit and then centred in whole pixels.
  // 774x281 is halved to 387x140, so its top is (281 - 140) / 2 = 70. 200x400 shrinks to 140x281,
  // so its left is (387 - 140) / 2 = 123. The 1x1000 sliver ends up with no width at all and must
  // still give a valid position.
  struct Case {
    int w, h;
    EMapRect ref;
  } cases[] = {
      {774, 281, {0, 70, 387, 210}},
      {387, 281, {0, 0, 387, 281}},
      {200, 400, {123, 0, 263, 281}},
      {1, 1000, {193, 0, 193, 281}},
  };
  for (const Case& c : cases) {
    const EMapRect r = FitReferenceRect(c.w, c.h);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.ref.left, c.ref.top, c.ref.right, c.ref.bottom}))
        << c.w << "x" << c.h;
  }
  CEMapCanvasGeometry g;
  const EMapRect r = FitReferenceRect(774, 281);
  g.SetReferenceRect(r.left, r.top, r.Width(), r.Height());
  // The canvas is as large as the reference frame here, hence the scale of 1.
  g.LayoutPicture(387, 281, 774, 281);
  EXPECT_FLOAT_EQ(g.m_fScale, 1.0f);
  EXPECT_EQ(std::vector<int>({g.m_rcPicture.left, g.m_rcPicture.top, g.m_rcPicture.right, g.m_rcPicture.bottom}),
            std::vector<int>({0, 70, 387, 210}));
  // Twice the size: positions scale, and back again.
  g.LayoutPicture(774, 562, 774, 281);
  EXPECT_FLOAT_EQ(g.m_fScale, 2.0f);
  int x = 100, y = 100;
  g.MapToCanvas(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(200, 200));
  g.CanvasToMap(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 100));
  // The icon box stays inside the picture.
  x = 1000, y = -50;
  // The right limit is the picture's width less the icon's, 774 - 16 = 758. A y above the picture
  // is pulled down to its top edge.
  g.ClampIconPos(x, y, 16, 16);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(758, g.m_rcPicture.top));
}

TEST(EMapCanvas, DrawsByKindStateAndDirection) {
  CEMapWindowFixture f;
  EMapIndicator* root = AddMap(f.List(), "Map", "", WritePicture(f.folder + "wide.jpg", 774, 281));
  EMapIndicator* turned = AddRecord(f.List(), 10001, "Map", 100, 100);
  turned->direction = 90;
  EMapIndicator* plain = AddRecord(f.List(), 10001, "Map", 200, 100);
  EMapIndicator* pin = AddRecord(f.List(), 50001, "Map", 300, 100);
  pin->state = 1;
  AddRecord(f.List(), 10001, "Elsewhere", 150, 150);
  f.Open();
  ASSERT_EQ(f.dlg->m_pCurMap, root);
  const CEMapCanvasGeometry& g = f.Canvas().Geometry();
  EXPECT_FLOAT_EQ(g.m_fScale, 1.0f);
  EXPECT_EQ(g.m_rcPicture.top, 70);
  EXPECT_EQ(g.m_rcPicture.bottom, 210);

  const QImage shot = f.Canvas().grab().toImage();
  QPoint p = f.BoxOf(plain);
  // The camera icon is red on the left and blue on the right, so two samples are enough to tell
  // which way it is turned.
  EXPECT_TRUE(Near(shot.pixel(p.x() + 3, p.y() + 8), kRed));
  EXPECT_TRUE(Near(shot.pixel(p.x() + 12, p.y() + 8), kBlue));
  p = f.BoxOf(turned);
  EXPECT_TRUE(Near(shot.pixel(p.x() + 8, p.y() + 3), kRed)) << "a quarter turn clockwise: the left half on top";
  EXPECT_TRUE(Near(shot.pixel(p.x() + 8, p.y() + 12), kBlue));
  p = f.BoxOf(pin);
  EXPECT_TRUE(Near(shot.pixel(p.x() + 8, p.y() + 8), kIconColour[5])) << "a pin that is on";
  // One pixel left of the ordinary box is still icon, so a pin that is on is drawn larger.
  EXPECT_TRUE(Near(shot.pixel(p.x() - 1, p.y() + 8), kIconColour[5])) << "drawn at the active icon's size";
  EXPECT_TRUE(Near(shot.pixel(160, 150), 0xFFE0E0E0)) << "an indicator of another map is not drawn";
  // The "Up" icon sits in the bottom-right corner, the mode icon left of it.
  EXPECT_TRUE(Near(shot.pixel(386, 280), kIconColour[8]));
  EXPECT_TRUE(Near(shot.pixel(387 - 12 - 5 - 6, 275), kIconColour[9]));

  // The selection ring does not turn with the icon.
  f.Click(f.BoxOf(turned) + QPoint(8, 8));
  ASSERT_EQ(f.dlg->m_pSelected, turned);
  const QImage ring = f.Canvas().grab().toImage();
  p = f.BoxOf(turned);
  // Both samples lie one pixel outside the icon's box, one above and one to the left, so they fall
  // on the ring and not on the icon.
  const QRgb top = ring.pixel(p.x() + 8, p.y() - 1), left = ring.pixel(p.x() - 1, p.y() + 8);
  EXPECT_TRUE(Near(top, left, 10)) << "the ring is round";
  EXPECT_GT(qGreen(top), 200);
}

TEST(EMapCanvas, OverlapsClicksDragsAndTheModeIcon) {
  CEMapWindowFixture f;
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "wide.jpg", 774, 281));
  EMapIndicator* first = AddRecord(f.List(), 10001, "Map", 100, 100);
  EMapIndicator* later = AddRecord(f.List(), 50001, "Map", 104, 100);
  f.Open();
  const QImage shot = f.Canvas().grab().toImage();
  // The icons are 4 pixels apart at scale 1, so this point is 10 pixels into the first box and 6
  // into the second, and a click there hits both.
  const QPoint centre = f.BoxOf(first) + QPoint(10, 8);
  EXPECT_TRUE(Near(shot.pixel(centre.x(), centre.y()), kIconColour[4])) << "the later record is on top";
  // Drawing and hit testing go opposite ways: the later record covers the earlier one, yet the
  // earlier one gets the click.
  f.Click(centre);
  EXPECT_EQ(f.dlg->m_pSelected, first) << "a click takes the earlier record";

  // Edit mode through the mode icon; then a drag that leaves the picture.
  const EMapRect mode = f.Canvas().ModeRect();
  ASSERT_FALSE(mode.IsEmpty());
  f.Click(QPoint(mode.left + 2, mode.top + 2));
  ASSERT_TRUE(f.dlg->m_bEditMode);
  // The press begins a drag only because edit mode is on by now.
  QTest::mousePress(&f.Canvas(), Qt::LeftButton, Qt::NoModifier, centre);
  ASSERT_TRUE(f.dlg->m_bIndicatorDrag);
  f.Drag(&f.Canvas(), QPoint(250, 150));
  // Remembers the last position inside the picture; the check below makes sure that the first drag
  // did move the icon away from 100.
  const float x = first->x, y = first->y;
  EXPECT_NE(x, 100.0f);
  // y 30 is above the picture's top at 70.
  f.Drag(&f.Canvas(), QPoint(250, 30));
  EXPECT_EQ(f.dlg->m_nCursorKind, kCursorNo);
  EXPECT_EQ(std::make_pair(first->x, first->y), std::make_pair(x, y)) << "outside the picture nothing moves";
  QTest::mouseRelease(&f.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 30));
  // Letting go outside neither drops the icon there nor sends it back to 100: it stays at the last
  // valid position.
  EXPECT_EQ(std::make_pair(first->x, first->y), std::make_pair(x, y));
  EXPECT_FALSE(f.dlg->m_bIndicatorDrag);
  EXPECT_TRUE(f.dlg->m_bModified);
  (void)later;
}

TEST(EMapCanvas, WithoutTheEditRightNoModeIcon) {
  CEMapWindowFixture f(nullptr, {10001}, false);
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "wide.jpg", 774, 281));
  f.Open();
  EXPECT_TRUE(f.Canvas().ModeRect().IsEmpty());
  // The same spot where the mode icon is found when the user may edit, so both its drawing and its
  // click are shown to be gone.
  const QPoint where(387 - 12 - 5 - 6, 275);
  EXPECT_FALSE(Near(f.Pixel(where.x(), where.y()), kIconColour[9]));
  f.Click(where);
  EXPECT_FALSE(f.dlg->m_bEditMode);
}

TEST(EMapCanvas, PinStatesFollowThePolledRecorder) {
  // Declared before the fixture and so destroyed after it, which keeps the peer alive as long as
  // the window may poll it.
  clienttest::CScriptedQvspPeer peer;
  CEMapWindowFixture f(&peer, {}, true,
                       "DeviceCount: 1\r\nDeviceName_0: Box\r\nInputPinCount_0: 1\r\nInputPinID_0_0: 50001\r\n"
                       "InputPinName_0_0: Door\r\n");
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "wide.jpg", 774, 281));
  EMapIndicator* door = AddRecord(f.List(), 50001, "Map", 100, 100);
  peer.Push(clienttest::QvspReplyHead("QVSP/1.0 200 OK",
                                      {"Input-Status: 1", "Output-Status: 0", "Input-Enable: 1", "Output-Enable: 0"}));
  // Then the recorder fails every query.
  for (int i = 0; i < 300; ++i) peer.Push(clienttest::QvspReplyHead("QVSP/1.0 500 Internal Server Error", {}));
  f.dlg->SetPeriods(20, 20);
  f.Open();
  const QPoint p = f.BoxOf(door) + QPoint(8, 8);
  // Reads the canvas's own back bitmap, because grab() would force a paint and hide a redraw that
  // never came. The width test covers the time before the bitmap is large enough to hold the
  // point.
  auto shown = [&] {
    const QImage& back = f.Canvas().BackBitmap();
    return back.width() > p.x() && Near(back.pixel(p.x(), p.y()), kIconColour[5]);
  };
  // qWait runs the event loop, without which no redraw could happen. The loop gives up after about
  // 20 seconds.
  for (int i = 0; i < 2000 && !shown(); ++i) QTest::qWait(10);
  EXPECT_TRUE(shown()) << "the canvas's own redraw shows the pin on";
  // Failed rounds change nothing.
  const size_t rounds = peer.Wait(1, 0).size();
  peer.Wait(rounds + 5, 5000);
  QTest::qWait(50);
  {
    // The poller writes the pins under the window's lock.
    std::lock_guard<std::recursive_mutex> lock(f.dlg->IndicatorLock());
    EXPECT_EQ(door->state, 1);
  }
  EXPECT_TRUE(shown());
  f.dlg->SetServer(-1, -1);
}

TEST(EMapCanvas, APictureThatIsNoImageLeavesTheCanvasWhite) {
  CEMapWindowFixture f;
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "wide.jpg", 774, 281));
  EMapIndicator* broken = AddMap(f.List(), "Broken", "Map", f.folder + "broken.jpg");
  // Overwrites the file with text, so it exists under a picture's name but cannot be decoded.
  WriteBytes(broken->sMapImageFileName, "this is no picture");
  EMapIndicator* cam = AddRecord(f.List(), 10001, "Broken", 100, 100);
  f.Open();
  f.dlg->ShowMap(broken);
  EXPECT_TRUE(f.dlg->MapPicture().isNull());
  const EMapRect& ref = f.Canvas().Geometry().m_rcRef;
  // Open showed the wide picture first, and its frame from 70 to 210 still serves to place the
  // indicators.
  EXPECT_EQ(std::make_pair(ref.top, ref.bottom), std::make_pair(70, 210)) << "the last picture's frame stays";
  const QImage shot = f.Canvas().grab().toImage();
  // This point lies inside the old frame, so white means that the previous picture is no longer
  // drawn.
  EXPECT_EQ(shot.pixel(5, 100), 0xFFFFFFFFu);
  const QPoint p = f.BoxOf(cam);
  EXPECT_TRUE(Near(shot.pixel(p.x() + 3, p.y() + 8), kRed)) << "indicators still show";
}
