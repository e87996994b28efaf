// What the video screen window draws over the panes, checked by region and
// colour on a software render target: separators, frames, status texts,
// recording icons, event texts, zoom indicators and POS lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Vistel/tests/viewer/ViewerTestSupport.h"
#include "Vistel/viewer/ScreenGeometry.h"

using namespace vistel;
using viewertest::CRig;

namespace {

constexpr int kSep[3] = {56, 52, 49};

// Takes pixel coordinates in the window image, so a probe on a line has to allow for the line's
// two pixels: a boundary at x = 160 lights 159 and 160.
bool Sep(const QImage& img, int x, int y) { return CRig::Is(img.pixel(x, y), kSep[0], kSep[1], kSep[2]); }
// The mask drops the alpha byte of the QRgb, so a pixel counts as black whatever its alpha, but
// one step of red, green or blue already fails.
bool Black(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0; }

// Shrinks a pane on all four sides, so that separators and selection frames along its edge do not
// count as lit when a test asks whether the pane's content is empty.
RECT Inner(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

// The same rig is drawn before and after Attach(0), so the attach alone accounts for the change
// from no lit pixel to some.
TEST(Overlay, NothingIsDrawnBeforeAttach) {
  CRig rig(4, 1);
  // Selecting a pane first gives the window a frame it could draw; the zero below then shows that
  // drawing waits for Attach, not that the scene was empty.
  rig.model.SelectPane(0);
  EXPECT_EQ(CRig::Lit(rig.Draw(), RECT{0, 0, 320, 240}), 0);
  rig.model.Attach(0);
  EXPECT_GT(CRig::Lit(rig.Draw(), RECT{0, 0, 320, 240}), 0);
}

// Points on (true) and off (false) the separators of each layout in a
// 320 x 240 window, the big panes of the exceptions included.
TEST(Overlay, SeparatorsOfEveryLayout) {
  // One pixel to look at and whether it must have the separator colour.
  struct Probe {
    int x, y;
    bool on;
  };
  struct Case {
    int layout;
    std::vector<Probe> probes;
  };
  // The coordinates follow from dividing 320 x 240 by the grid and taking a pixel of the two-pixel
  // line. Layout 1 is 2 x 2: 320 / 2 = 160 gives 159 and 160, 240 / 2 = 120 gives 119 and 120.
  // Layout 6 is 4 x 4, with lines at 79 and 239 across and at 59 and 179 down. Layout 7 has cells
  // of 64 x 48, so its probes sit at 63, 255, 47 and 191. A change to the window size invalidates
  // the whole table.
  const Case cases[] = {
      {0, {{160, 120, false}, {106, 120, false}}},
      {1, {{159, 30, true}, {160, 200, true}, {30, 119, true}, {290, 120, true}, {80, 60, false}}},
      // 6 panes: division 1 does not cross the big top-left pane.
      {2, {{106, 40, false}, {107, 40, false}, {106, 200, true}, {40, 79, false}, {260, 79, true}, {212, 40, true}}},
      {3, {{106, 40, true}, {212, 200, true}, {40, 79, true}, {260, 159, true}, {50, 40, false}}},
      // 10 panes: no line of division 1 crosses the two big panes; division
      // 3's vertical line starts half way down.
      {4,
       {{79, 40, false},
        {79, 100, false},
        {79, 200, true},
        {40, 59, false},
        {260, 59, false},
        {159, 40, true},
        {40, 119, true},
        {40, 179, true},
        {239, 60, false},
        {239, 200, true}}},
      // 13 panes: the big pane is not crossed by division 1.
      {5, {{79, 40, false}, {79, 200, true}, {40, 59, false}, {260, 59, true}, {159, 40, true}}},
      {6, {{79, 10, true}, {239, 230, true}, {10, 59, true}, {310, 179, true}, {40, 30, false}}},
      {7, {{63, 120, true}, {255, 120, true}, {160, 47, true}, {160, 191, true}, {30, 20, false}}},
      {10, {{39, 120, true}, {279, 120, true}, {160, 29, true}, {160, 209, true}, {20, 15, false}}},
      // 12+1: the inner lines run only in the outer ring of cells.
      {11,
       {{159, 30, true},
        {159, 120, false},
        {40, 119, true},
        {160, 119, false},
        {79, 120, true},
        {239, 120, true},
        {300, 119, true}}},
      // 16+1 likewise.
      {12, {{30, 95, true}, {160, 95, false}, {127, 30, true}, {127, 120, false}, {63, 120, true}, {160, 191, true}}},
  };
  // Each layout gets a fresh rig, so nothing selected or drawn for one layout can reach the next.
  for (const Case& c : cases) {
    CRig rig(0, c.layout);
    rig.model.Attach(0);
    const QImage img = rig.Draw();
    for (const Probe& p : c.probes)
      EXPECT_EQ(Sep(img, p.x, p.y), p.on) << "layout " << c.layout << " at " << p.x << "," << p.y;
  }
  // Lines are two pixels wide.
  CRig rig(0, 1);
  rig.model.Attach(0);
  const QImage img = rig.Draw();
  // The boundary is at 160. Columns 159 and 160 carry the line while 158 and 161 must be black,
  // which pins the width from both sides.
  EXPECT_TRUE(Sep(img, 159, 50) && Sep(img, 160, 50));
  EXPECT_TRUE(Black(img, 158, 50) && Black(img, 161, 50));
}

// The steps build on one rig, and their order matters: selection first, then move mode, then the
// drop target, and at the end everything is undone to show the frame that layout 0 draws by
// itself.
TEST(Overlay, SelectedFrameGreenRedInMoveModeAndDropTargetGrey) {
  CRig rig(4, 1);
  rig.model.Attach(0);
  rig.model.SelectPane(3);
  // Pane 3 is the bottom right one, so its right edge is the window's edge and no separator runs
  // there to be mistaken for the frame. The rectangle's right is exclusive: right - 1 is the last
  // column of the pane.
  const RECT p = rig.Pane(3);
  const int midY = (p.top + p.bottom) / 2;
  QImage img = rig.Draw();
  EXPECT_TRUE(CRig::Is(img.pixel(p.right - 1, midY), 50, 128, 50));
  EXPECT_TRUE(CRig::Is(img.pixel(p.right - 2, midY), 50, 128, 50)) << "two pixels";
  EXPECT_TRUE(Black(img, p.right - 3, midY));
  rig.model.SetMoveMode(true);
  img = rig.Draw();
  EXPECT_TRUE(CRig::Is(img.pixel(p.right - 1, midY), 128, 50, 50));
  // The point (20, 20) lies in pane 0, whose left edge is then probed at (0, 60), half way down
  // its 120 rows.
  rig.model.UpdateDropTarget(20, 20);
  EXPECT_EQ(rig.model.GetDropTarget(), 0);
  img = rig.Draw();
  EXPECT_TRUE(CRig::Is(img.pixel(0, 60), 156, 152, 149)) << std::hex << img.pixel(0, 60) << " " << img.pixel(1, 60);
  // Layout 0 always frames pane 0.
  rig.model.UpdateDropTarget(-5, -5);
  EXPECT_EQ(rig.model.GetDropTarget(), -1);
  rig.vm->SetLayoutIndex(0);
  // No pane is selected, move mode is off and the drop target is already -1, so the green at the
  // left edge can come from nothing but layout 0's own frame.
  rig.model.SelectPane(-1);
  rig.model.SetMoveMode(false);
  img = rig.Draw();
  EXPECT_TRUE(CRig::Is(img.pixel(0, 120), 50, 128, 50));
}

TEST(Overlay, StatusTextRules) {
  // Reading the table for kind 0: state 0 is "Stopped", or "Connecting" while the camera
  // reconnects; state 2 is "Connecting", but shows nothing without a channel; state 1 shows
  // nothing. Kind 1 says "Stopped" even for state 1 and even while reconnecting, and kind 2 shows
  // nothing even for state 0.
  struct Case {
    int state, kind;
    bool reconnecting, channel;
    const char* text;  // null: none
  } cases[] = {
      {0, 0, false, true, "Stopped"}, {0, 0, true, true, "Connecting"}, {2, 0, false, true, "Connecting"},
      {2, 0, false, false, nullptr},  {1, 0, false, true, nullptr},     {1, 1, false, true, "Stopped"},
      {0, 2, false, true, nullptr},   {1, 1, true, true, "Stopped"},
  };
  for (const Case& c : cases) {
    CRig rig(1, 0);
    rig.model.Attach(0);
    rig.servers.SetCameraState(1, 0, c.state);
    rig.servers.SetCameraReconnecting(1, 0, c.reconnecting);
    // A channel of -1 means the camera has none.
    if (!c.channel) rig.servers.SetCameraChannel(1, 0, -1);
    TreeItemInfo item;
    // The item is read, changed in its kind and stored again, so its other fields stay as the rig
    // made them.
    rig.items.GetItem(100, item);
    item.nKind = c.kind;
    rig.items.SetItem(100, item);
    // BuildScene gives the texts as data, so the rules are compared as strings here and the pixels
    // are left to the drawing check further down.
    const OverlayScene scene = rig.model.BuildScene(0);
    const std::string where = std::to_string(c.state) + "/" + std::to_string(c.kind);
    if (c.text == nullptr) {
      EXPECT_TRUE(scene.status.empty()) << where;
      continue;
    }
    // ASSERT rather than EXPECT: with no status in the scene, the next line would index an empty
    // vector.
    ASSERT_EQ(scene.status.size(), 1u) << where;
    EXPECT_EQ(scene.status[0].text, c.text) << where;
  }
  // Drawn in the middle of its pane at most a seventh of its height.
  CRig rig(4, 1);
  rig.model.Attach(0);
  rig.servers.SetCameraState(1, 2, 0);
  const QImage img = rig.Draw();
  const RECT p = rig.Pane(2);
  // Worked out for the 2 x 2 layout: a pane is 120 rows high, so h = 120 / 7 = 17 and the text
  // band runs from cy - 8 to cy + 8. The second check looks at the rows above that band and leaves
  // out two pixels at the pane's edges, where separators lie.
  const int cy = (p.top + p.bottom) / 2, h = (p.bottom - p.top) / 7;
  EXPECT_GT(CRig::Lit(img, RECT{p.left + 2, cy - h / 2, p.right - 2, cy + h / 2 + 1}), 20);
  EXPECT_EQ(CRig::Lit(img, RECT{p.left + 2, p.top + 2, p.right - 2, cy - h / 2 - 2}), 0);
  EXPECT_EQ(CRig::Lit(img, Inner(rig.Pane(3), 3)), 0) << "connected cameras show no status";
}

// Each case sends one recording state to camera 1 and looks at pane 1 three ways: the hue at the
// icon's centre, the rest of the pane being dark, and the icon gone once its setting is off.
TEST(Overlay, RecordingIconsInTheTopRightTwentieth) {
  // The icons' hues: red for always, amber for event, blue for motion.
  auto red = [](QRgb c) { return qRed(c) > qGreen(c) + 20 && qRed(c) > qBlue(c) + 20; };
  // The margin of 20 keeps a grey or nearly grey pixel, whose three channels are about equal, from
  // passing as a hue.
  auto amber = [](QRgb c) { return qRed(c) > qBlue(c) + 20 && qGreen(c) > qBlue(c) + 20; };
  auto blue = [](QRgb c) { return qBlue(c) > qRed(c) + 20; };
  // The nullptr of state 500 makes an empty std::function, which the loop tests with !c.hue before
  // it would call it.
  const struct {
    int state;
    std::function<bool(QRgb)> hue;  // empty: no icon
  } cases[] = {{501, red}, {502, amber}, {503, blue}, {500, nullptr}};
  for (const auto& c : cases) {
    CRig rig(4, 6, 640, 480);
    rig.model.Attach(0);
    // The callback is static and finds the viewer through the engine pointer given last. The
    // argument before it picks the camera, here 1, which is shown in pane 1.
    CLiveView::OnCameraEvent(c.state, 1, "", 1, 1, &rig.engine);
    const RECT p = rig.Pane(1);
    // 640 pixels in four columns make a pane 160 wide, so w = 160 / 20 = 8. The icon is looked for
    // within that 8 pixel square, leaving out the pane's outermost pixels.
    const int w = (p.right - p.left) / 20;
    QImage img = rig.Draw();
    const RECT icon{p.right - w - 1, p.top + 1, p.right - 2, p.top + w};
    if (!c.hue) {
      EXPECT_EQ(CRig::Lit(img, icon), 0);
      continue;
    }
    const QRgb centre = img.pixel(p.right - 1 - w / 2, p.top + w / 2);
    EXPECT_TRUE(c.hue(centre)) << c.state << " " << std::hex << centre;
    EXPECT_EQ(CRig::Lit(img, RECT{p.left + 2, p.top + w + 2, p.right - w - 3, p.bottom - 3}), 0) << "nowhere else";
    // The event state stays as it was, so it is the display setting that removes the icon on the
    // next draw.
    rig.model.m_display.showRecordingStatus = 0;
    img = rig.Draw();
    EXPECT_EQ(CRig::Lit(img, icon), 0);
  }
}

// The alarm reaches the owner during Draw, not when the event arrives, so each check of
// rig.owner.alarm follows a draw.
TEST(Overlay, EventTextSetsAlarmAndStaysInItsPane) {
  CRig rig(4, 1);
  rig.model.Attach(0);
  rig.Draw();
  EXPECT_EQ(rig.owner.alarm, 0);
  CLiveView::OnCameraEvent(1, 1, "Motion", 1, 0, &rig.engine);
  QImage img = rig.Draw();
  EXPECT_EQ(rig.owner.alarm, 1);
  EXPECT_GT(CRig::Lit(img, Inner(rig.Pane(0), 3)), 50);
  // 10,000 bytes of text and bytes that are no UTF-8: still only its pane.
  std::string huge(10000, 'W');
  // 0xFF can occur nowhere in UTF-8, and 0xC3 opens a two-byte sequence that the following 'W'
  // does not complete, so both an impossible byte and a broken sequence are covered.
  huge[5000] = '\xff';
  huge[5001] = '\xc3';
  CLiveView::OnCameraEvent(1, 1, huge.c_str(), 1, 0, &rig.engine);
  img = rig.Draw();
  // The three neighbours are checked three pixels inside their edges, since separators and frames
  // are lit there anyway.
  for (int pane : {1, 2, 3}) EXPECT_EQ(CRig::Lit(img, Inner(rig.Pane(pane), 3)), 0) << pane;
  // With the setting off nothing is drawn and the viewer is not told.
  rig.owner.alarm = -1;
  // The alarm was set to -1 just before, a value that differs from both the 0 and the 1 seen
  // above. Finding it unchanged after the draw shows that the owner was not called at all, not
  // even with 0.
  rig.model.m_display.showCameraEvent = 0;
  img = rig.Draw();
  EXPECT_EQ(CRig::Lit(img, Inner(rig.Pane(0), 3)), 0);
  EXPECT_EQ(rig.owner.alarm, -1);
}

TEST(Overlay, ZoomLabelAndMiniMapBlink) {
  // The label is the gain in area, one over the ratio squared: 1.1 x 1.1 = 1.21 shows as "1.2x",
  // and 8 x 8 = 64 as "64.0x".
  EXPECT_EQ(ZoomLabel(1.0f / 1.1f), "1.2x");
  EXPECT_EQ(ZoomLabel(1.0f / 8.0f), "64.0x");
  // A ratio that is zero, negative, NaN or infinite has no meaningful gain and yields an empty
  // label.
  for (float r : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(ZoomLabel(r), "") << r;

  CRig rig(1, 0);
  rig.model.Attach(0);
  rig.vm->ZoomIn(0, 1.1f);
  OverlayScene scene = rig.model.BuildScene(0);
  ASSERT_EQ(scene.zooms.size(), 1u);
  EXPECT_EQ(scene.zooms[0].label, "1.2x");
  EXPECT_FALSE(scene.zooms[0].miniMap) << "no mini-map without the digital-PTZ or indicator flag";
  // The test takes the indicator's place from the scene instead of computing it, so a change of
  // position does not break the colour check.
  const RECT ind = scene.zooms[0].indicator;
  QImage img = rig.Draw();
  EXPECT_TRUE(CRig::Is(img.pixel(ind.left, (ind.top + ind.bottom) / 2), 100, 100, 100)) << "indicator frame";

  // Digital PTZ on: the mini-map frame shows in the first half of every second.
  rig.vm->SetDigitalPTZLock(0, 1);
  // The times sit on both sides of each switch: 0 and 499 show the frame, 500 and 999 hide it,
  // 1000 starts over, and 1700 counts as 700 and hides it. The mini-map itself stays in the scene
  // throughout; mapFrame alone blinks.
  for (uint64_t ms : {0, 499, 500, 999, 1000, 1700}) {
    scene = rig.model.BuildScene(ms);
    ASSERT_EQ(scene.zooms.size(), 1u);
    EXPECT_TRUE(scene.zooms[0].miniMap);
    EXPECT_EQ(scene.zooms[0].mapFrame, ms % 1000 < 500) << ms;
    img = rig.Draw(ms);
    const RECT m = scene.zooms[0].map;
    EXPECT_EQ(CRig::Is(img.pixel(m.left, (m.top + m.bottom) / 2), 200, 200, 200), ms % 1000 < 500) << ms;
  }
  // Unlocked, with the indicator flag on: a steady frame.
  rig.vm->SetDigitalPTZLock(0, 0);
  rig.vm->SetShowDPTZOSD(0, 1);
  // 500 ms is a moment at which the blinking frame would be hidden, so seeing it here proves that
  // it is steady.
  scene = rig.model.BuildScene(500);
  ASSERT_EQ(scene.zooms.size(), 1u);
  EXPECT_TRUE(scene.zooms[0].miniMap && scene.zooms[0].mapFrame);
}

TEST(Overlay, ZoomRatioZeroOrNanDrawsNoIndicator) {
  for (float bad : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    CRig rig(1, 0);
    rig.model.Attach(0);
    // With the lock on, a pane with a usable ratio would get an indicator and a mini-map, so the
    // empty list is due to the ratio.
    rig.vm->SetDigitalPTZLock(0, 1);
    // Written straight into the pane object, because a zoom step would start from a usable ratio
    // and not arrive at zero or NaN.
    rig.vm->GetPaneObject(0, 0)->ZoomRatio = bad;
    EXPECT_TRUE(rig.model.BuildScene(0).zooms.empty());
    rig.Draw();
    rig.model.SelectPane(0);
    rig.model.Wheel(120);
    const float after = rig.vm->GetPaneObject(0, 0)->ZoomRatio;
    // NaN compares unequal to itself, so the NaN case needs the isnan pair; plain equality covers
    // the zero.
    EXPECT_TRUE(after == bad || (std::isnan(after) && std::isnan(bad))) << "the wheel leaves it alone";
  }
}

TEST(Overlay, OsdSizedByPaneWidth) {
  // The limits belong to the smaller size: 300 still gives 8 and 301 gives 12, 500 still gives 12
  // and 501 gives 18. A negative width falls into the smallest size.
  const struct { int width, size; } cases[] = {{100, 8}, {300, 8}, {301, 12}, {500, 12}, {501, 18}, {-5, 8}};
  for (const auto& c : cases) EXPECT_EQ(AutoOsdSize(c.width), c.size) << c.width;
  // 1280 pixels in two columns make panes 640 wide, above the limit of 500, hence the size 18
  // expected below.
  CRig rig(4, 1, 1280, 960);
  rig.model.Attach(0);
  rig.model.m_osdEnable = 1;
  rig.model.m_osdLook.autoSize = 1;
  const OverlayScene scene = rig.model.BuildScene(0);
  ASSERT_EQ(scene.lines.size(), 4u);
  EXPECT_EQ(scene.lines[0].osdSize, 18);
  ASSERT_EQ(scene.lines[0].osd.size(), 2u);
  const std::u16string name = scene.lines[0].osd[1];
  EXPECT_NE(std::string(name.begin(), name.end()).find("Cam0"), std::string::npos) << "line 1: the camera";
}

TEST(Overlay, PosLinesFixedScrolledAndEmpty) {
  const struct {
    std::string text;
    int fixed, scrolled;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"H1\r\nH2\r\nA\r\nB\r\nC", 2, 3, {u"H1", u"H2", u"B", u"C"}},
      {"H1\r\nA\r\nB", 1, 0, {u"H1", u"A", u"B"}},
      {"A\r\n\r\nB", 0, 0, {u"A", u" ", u"B"}},
      {"caf\xc3\xa9\r\n\xff\xfe", 0, 0, {u"caf\u00e9", u"\u00ff\u00fe"}},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildPosLines(c.text, 0, c.fixed, c.scrolled), c.lines) << c.text;
  // Hebrew letters in visual order for a Hebrew interface, not otherwise.
  EXPECT_EQ(BuildPosLines("1 \xd7\x90\xd7\x91", 0, 0, 0, 13), std::vector<std::u16string>{u"1 \u05d1\u05d0"});
  EXPECT_EQ(BuildPosLines("1 \xd7\x90\xd7\x91", 0, 0, 0, 9), std::vector<std::u16string>{u"1 \u05d0\u05d1"});
  EXPECT_EQ(TextCharSet(17), 128);
  EXPECT_EQ(TextCharSet(30), 222);
  EXPECT_EQ(TextCharSet(9), 1);
  const auto longLine = BuildPosLines(std::string(10000, 'x'), 0, 0, 0);
  // A line of 10,000 characters is cut to 255, not wrapped into more lines.
  ASSERT_EQ(longLine.size(), 1u);
  EXPECT_EQ(longLine[0].size(), 255u);

  // An empty line still takes its line: the third line lies lower.
  auto lowestLit = [](const std::vector<std::u16string>& lines) {
    CRig rig(0, 0);
    rig.model.Attach(0);
    OverlayScene scene = rig.model.BuildScene(0);
    // Layout 0 frames its pane even without a selection, and the bottom edge of that frame would
    // otherwise be the lowest lit row in both pictures.
    scene.selectedFrames.clear();
    scene.posLook.opacity = 0;
    scene.lines.push_back({RECT{10, 10, 300, 230}, {}, lines});
    // DrawScene paints the scene as changed here, whereas Draw would build a new one without the
    // added lines.
    const QImage image = rig.DrawScene(scene);
    // Stays -1 if no row is lit at all.
    int lowest = -1;
    for (int y = 0; y < 240; ++y)
      if (CRig::Lit(image, RECT{0, y, 320, y + 1}) > 0) lowest = y;
    return lowest;
  };
  const int withBlank = lowestLit({u"X", u" ", u"X"}), without = lowestLit({u"X", u"X"});
  // The margin of 5 rows asks for a real line's height, more than a small shift in the glyphs
  // would give.
  EXPECT_GT(withBlank, without + 5);
}

TEST(Overlay, PanesOutsideTheLayoutAndLongCameraNames) {
  CRig rig(4, 1);
  rig.model.Attach(0);
  // Layout 1 has panes 0 to 3, so 4 is the first index past the end; 99 and -7 lie far out on
  // either side.
  for (int pane : {4, 99, -7}) {
    rig.model.SelectPane(pane);
    const RECT r = rig.model.GetPaneRect(pane);
    EXPECT_TRUE(r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1) << pane;
    int server = 0, camera = 0;
    EXPECT_FALSE(rig.model.GetPaneCamera(pane, server, camera)) << pane;
    EXPECT_TRUE(rig.model.BuildScene(0).selectedFrames.empty()) << pane;
    rig.Draw();
  }
  rig.model.UpdateDropTarget(5000, -3);
  EXPECT_EQ(rig.model.GetDropTarget(), -1);

  // A camera name of 10,000 bytes: the OSD line is cut and stays in its pane.
  CRemoteServer copy;
  ASSERT_TRUE(rig.servers.GetServer(1, copy));
  copy.m_Cameras[0]->m_strName = std::string(10000, 'N').c_str();
  // GetServer handed out a copy, so the long name reaches the viewer only through UpdateServer.
  ASSERT_TRUE(rig.servers.UpdateServer(copy));
  rig.model.m_osdEnable = 1;
  // Without date and time, the lit pixels looked for below come from the camera's text.
  rig.model.m_osdDate = rig.model.m_osdTime = 0;
  const OverlayScene scene = rig.model.BuildScene(0);
  ASSERT_EQ(scene.lines.size(), 4u);
  for (const auto& l : scene.lines)
    for (const std::u16string& line : l.osd) EXPECT_LE(line.size(), 256u);
  const QImage img = rig.DrawScene(scene);
  const RECT p0 = rig.Pane(0), p1 = rig.Pane(1);
  EXPECT_GT(CRig::Lit(img, RECT{p0.right - 20, p0.top + 2, p0.right - 3, p0.top + 30}), 0) << "the name fills its pane";
  // Pane 1 has a short OSD line of its own at its left, so the check starts 60 pixels in, where
  // text running over from pane 0 would still show.
  EXPECT_EQ(CRig::Lit(img, RECT{p1.left + 60, p1.top + 2, p1.right - 3, p1.top + 40}), 0) << "and no more";
}

// The result of camera 2 must light the lower right quarter of pane 2 and leave the upper left
// quarter dark; the setting then clears the same rectangle.
TEST(Overlay, CountingResultInTheBottomRightCorner) {
  CRig rig(4, 1);
  rig.model.Attach(0);
  CLiveView::OnCameraEvent(60, 1, "In: 12 Out: 3", 1, 2, &rig.engine);
  const QImage img = rig.Draw();
  const RECT p = rig.Pane(2);
  const int midX = (p.left + p.right) / 2, midY = (p.top + p.bottom) / 2;
  EXPECT_GT(CRig::Lit(img, RECT{midX, midY, p.right - 2, p.bottom - 2}), 10);
  EXPECT_EQ(CRig::Lit(img, RECT{p.left + 3, p.top + 3, midX, midY}), 0);
  rig.model.m_display.showCountingResult = 0;
  EXPECT_EQ(CRig::Lit(rig.Draw(), RECT{midX, midY, p.right - 2, p.bottom - 2}), 0);
}
