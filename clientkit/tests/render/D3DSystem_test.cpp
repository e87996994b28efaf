#include "clientkit/render/D3DSystem.h"
#include "clientkit/render/D3DOverlay.h"
#include "clientkit/render/RenderWidget.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <cstring>
#include <functional>

#include "render/RenderTestSupport.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

extern "C" {
#include <libswscale/swscale.h>
}

using namespace clientkit;
using namespace rendertest;

namespace {

class D3DSystemTest : public testing::Test {
 protected:
  void SetUp() override { clienttest::EnsureQtApp(); }
  // The list is static state set from a test's own local data, so it is cleared here before
  // another test can meet it.
  void TearDown() override { CD3DDeviceList::SetReportedDevicesForTest(nullptr); }

  // Four 64 x 48 channels in four panes with gaps between them.
  void ComposeFour(CD3DSystem& sys, CCountingWindow& win) {
    // A failed ASSERT returns from this helper only, not from the test that called it, so callers
    // check the number of presents afterwards.
    ASSERT_TRUE(sys.Initialize(&win, 0));
    const Yuv colours[4] = {kRed, kGreen, kBlue, kGrey};
    for (int ch = 0; ch < 4; ++ch) {
      ASSERT_TRUE(sys.CreatePictureSurface(ch, 64, 48));
      const auto pic = Picture(64, 48, colours[ch]);
      sys.UploadPicture(ch, pic.data(), static_cast<int>(pic.size()));
    }
    sys.Render(4, channels, panes, sources, nullptr, nullptr, FALSE);
  }

  const int channels[4] = {0, 1, 2, 3};
  // Each pane is 140 x 100 with gaps of 20 between them, which leaves room to test the pixels just
  // outside every edge.
  const RECT panes[4] = {{10, 10, 150, 110}, {170, 10, 310, 110}, {10, 130, 150, 230}, {170, 130, 310, 230}};
  const RECT sources[4] = {{0, 0, 64, 48}, {0, 0, 64, 48}, {0, 0, 64, 48}, {0, 0, 64, 48}};
};

void CountReset(int, void* ctx) { ++*static_cast<int*>(ctx); }

// Logs 1 for the first frame on a new target and 0 for later ones, and checks that the callback
// runs while the scene is open, since overlay drawing fails outside one.
void CountDraw(int, CSoftDevice* device, BOOL first, void* ctx) {
  auto* log = static_cast<std::vector<int>*>(ctx);
  log->push_back(first ? 1 : 0);
  ASSERT_TRUE(device->InScene());
}

}  // namespace

TEST_F(D3DSystemTest, PanesLandInTheirRectangles) {
  CD3DSystem sys;
  CCountingWindow win(320, 240);
  ComposeFour(sys, win);
  ASSERT_EQ(win.presents, 1);
  const QImage& f = win.last;
  const QRgb expected[4] = {kRed.rgb, kGreen.rgb, kBlue.rgb, kGrey.rgb};
  for (int i = 0; i < 4; ++i) {
    const RECT& r = panes[i];
    // The centre and the four corner pixels. Right and bottom are exclusive, so pane 0, which ends
    // at 150, is lit up to 149.
    const QPoint inside[5] = {{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                              {r.left, r.top},
                              {int(r.right) - 1, r.top},
                              {r.left, int(r.bottom) - 1},
                              {int(r.right) - 1, int(r.bottom) - 1}};
    for (const QPoint& p : inside)
      EXPECT_TRUE(Near(f.pixel(p), expected[i])) << i << " at " << p.x() << "," << p.y() << " " << Hex(f.pixel(p));
    // One pixel beyond each edge. These must be exactly black, while the pixels inside are only
    // compared closely, because their colour has been through a conversion from luma and chroma.
    const QPoint outside[4] = {{int(r.left) - 1, (r.top + r.bottom) / 2},
                               {int(r.right), (r.top + r.bottom) / 2},
                               {(r.left + r.right) / 2, int(r.top) - 1},
                               {(r.left + r.right) / 2, int(r.bottom)}};
    for (const QPoint& p : outside) EXPECT_EQ(f.pixel(p), 0xFF000000u) << i << " at " << p.x() << "," << p.y();
  }
}

TEST_F(D3DSystemTest, PanesOutsideTheBackBufferAreClippedOrSkipped) {
  CD3DSystem sys;
  CCountingWindow win(100, 80);
  ASSERT_TRUE(sys.Initialize(&win, 0));
  ASSERT_TRUE(sys.CreatePictureSurface(0, 32, 32));
  const auto pic = Picture(32, 32, kRed);
  sys.UploadPicture(0, pic.data(), static_cast<int>(pic.size()));
  const int chans[4] = {0, 0, 0, -1};
  // On the 100 x 80 window the first pane is cut to 60..99 by 40..79, the second lies wholly
  // outside and the third keeps only 0..9 each way. The last covers the whole window but has
  // channel -1, so it must leave the others visible.
  const RECT paneRects[4] = {{60, 40, 160, 140}, {-500, -500, -10, -10}, {-20, -20, 10, 10}, {0, 0, 100, 80}};
  // The third source reaches far beyond the 32 x 32 picture on all sides and must be cut to it,
  // along with its pane.
  const RECT srcs[4] = {{0, 0, 32, 32}, {0, 0, 32, 32}, {-100, -100, 900, 900}, {0, 0, 32, 32}};
  sys.Render(4, chans, paneRects, srcs, nullptr, nullptr, FALSE);
  const QImage& f = win.last;
  EXPECT_TRUE(Near(f.pixel(99, 79), kRed.rgb));
  EXPECT_TRUE(Near(f.pixel(60, 40), kRed.rgb));
  EXPECT_TRUE(Near(f.pixel(0, 0), kRed.rgb));
  EXPECT_TRUE(Near(f.pixel(9, 9), kRed.rgb));
  EXPECT_EQ(f.pixel(30, 30), 0xFF000000u);
  EXPECT_EQ(f.pixel(59, 39), 0xFF000000u);
}

TEST_F(D3DSystemTest, AspectSurfacesAreTheSmallestFourByThreeThatHold) {
  const struct {
    int w, h, aw, ah;
  } cases[] = {{720, 480, 720, 540}, {704, 576, 768, 576}, {640, 480, 640, 480}, {352, 240, 352, 264}};
  CD3DSystem sys(4);
  for (const auto& c : cases) {
    ASSERT_TRUE(sys.CreateAspectSurface(1, c.w, c.h));
    // The surface is fetched again in each round, because creating one for the same channel
    // replaces the last.
    const CVideoSurface* s = sys.AspectSurface(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Width(), c.aw) << c.w << "x" << c.h;
    EXPECT_EQ(s->Height(), c.ah) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(sys.CreateAspectSurface(1, 0, 480));
  EXPECT_FALSE(sys.CreatePictureSurface(1, 720, 0));
  EXPECT_FALSE(sys.CreatePictureSurface(4, 720, 480));  // no such channel
}

TEST_F(D3DSystemTest, AspectPanesShowThePictureInsideItsFourByThreeSurface) {
  CD3DSystem sys(1);
  CCountingWindow win(160, 120);
  ASSERT_TRUE(sys.Initialize(&win, 0));
  ASSERT_TRUE(sys.CreatePictureSurface(0, 64, 32));  // aspect surface 64 x 48
  const auto pic = Picture(64, 32, kBlue);
  sys.UploadPicture(0, pic.data(), static_cast<int>(pic.size()));
  const int ch[1] = {0};
  const RECT pane[1] = {{0, 0, 160, 120}};
  const RECT src[1] = {{0, 0, 64, 48}};
  // The picture's 32 rows go to rows 8 to 39 of the 48. The pane enlarges by 2.5, so the black
  // bands are 20 pixels high: rows 0 to 19 and 100 to 119.
  const RECT aspect[1] = {{0, 8, 64, 40}};  // letterboxed
  const BOOL flags[1] = {TRUE};
  sys.Render(1, ch, pane, src, aspect, flags, FALSE);
  EXPECT_TRUE(Near(win.last.pixel(80, 60), kBlue.rgb));
  EXPECT_EQ(win.last.pixel(80, 5), 0xFF000000u);    // the black band above
  EXPECT_EQ(win.last.pixel(80, 114), 0xFF000000u);  // and below
}

TEST_F(D3DSystemTest, AnUploadOfTheWrongSizeChangesNothing) {
  CD3DSystem sys(1);
  ASSERT_TRUE(sys.CreatePictureSurface(0, 16, 8));
  const auto red = Picture(16, 8, kRed);
  sys.UploadPicture(0, red.data(), static_cast<int>(red.size()));
  const CVideoSurface* s = sys.PictureSurface(0);
  ASSERT_NE(s, nullptr);
  // Counted by the pitch, which may exceed the width: 8 luma rows, then two chroma planes of 4
  // rows at half the pitch, together pitch * 8 * 3 / 2.
  const size_t bytes = static_cast<size_t>(s->Pitch()) * 8 * 3 / 2;
  const std::vector<BYTE> before(s->View().bits, s->View().bits + bytes);
  auto blue = Picture(16, 8, kBlue);
  blue.push_back(0);
  // The exact size is 16 * 8 * 3 / 2 = 192 bytes. With the byte added above, the counts tried are
  // 193, 191, 0 and -1, and each must leave the red picture as it was.
  for (int n : {static_cast<int>(blue.size()), static_cast<int>(blue.size()) - 2, 0, -1}) {
    sys.UploadPicture(0, blue.data(), n);
    EXPECT_EQ(0, memcmp(before.data(), s->View().bits, bytes)) << n;
  }
  // The right count does change the surface, which shows that the comparisons above would have
  // noticed a write.
  sys.UploadPicture(0, blue.data(), static_cast<int>(blue.size()) - 1);
  EXPECT_NE(0, memcmp(before.data(), s->View().bits, bytes));
}

TEST_F(D3DSystemTest, OddAndTinyPicturesUploadWithinTheirBytesOrNotAtAll) {
  const struct {
    int w, h;
    int shown;  // 1: red, 0: nothing (no whole byte count), -1: no chroma rows
  } cases[] = {{32, 17, 1}, {2, 2, 1}, {2, 1, -1}, {34, 18, 1}, {33, 17, 0}, {1, 1, 0}};
  for (const bool rgb : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (rgb ? " rgb" : " yv12"));
      CD3DSystem sys(1);
      CCountingWindow win(64, 64);
      ASSERT_TRUE(sys.Initialize(&win, 0));
      // Set before the surface is created, because that is when a failure moves the system over to
      // RGB surfaces.
      sys.FailSurfaceCreationForTest(rgb, false);
      ASSERT_TRUE(sys.CreatePictureSurface(0, c.w, c.h));
      // The decoder's planes for odd sizes: chroma rounded up.
      const size_t bytes = static_cast<size_t>(c.w) * c.h * 3 / 2;
      std::vector<BYTE> pic(bytes, kRed.y);
      std::fill(pic.begin() + c.w * c.h, pic.begin() + c.w * c.h + (bytes - c.w * c.h) / 2, kRed.cb);
      std::fill(pic.begin() + c.w * c.h + (bytes - c.w * c.h) / 2, pic.end(), kRed.cr);
      // An odd number of pixels has no whole byte count: 33 x 17 = 561 would need 841.5. The
      // division gives 841, so 842 is passed, which must be turned away and leave the pane black.
      sys.UploadPicture(0, pic.data(), static_cast<int>(bytes * 2 == size_t(c.w) * c.h * 3 ? bytes : bytes + 1));
      const int ch[1] = {0};
      const RECT pane[1] = {{0, 0, 64, 64}};
      const RECT src[1] = {{0, 0, c.w, c.h}};
      sys.Render(1, ch, pane, src, nullptr, nullptr, FALSE);
      // For the 2 x 1 picture, marked -1, no colour is expected; it only has to pass through
      // upload and render.
      if (c.shown == 1) {
        EXPECT_TRUE(Near(win.last.pixel(32, 16), kRed.rgb, 12)) << Hex(win.last.pixel(32, 16));
      } else if (c.shown == 0) {
        EXPECT_EQ(win.last.pixel(32, 16), 0xFF000000u);
      }
    }
  }
}

TEST_F(D3DSystemTest, AFailedYv12SurfaceSwitchesToRgbForGoodWithTrueColours) {
  CD3DSystem sys(2);
  CCountingWindow win(128, 64);
  ASSERT_TRUE(sys.Initialize(&win, 0));
  sys.FailSurfaceCreationForTest(true, false);
  ASSERT_TRUE(sys.CreatePictureSurface(0, 32, 32));
  EXPECT_FALSE(sys.YuvMode());
  // Creation would work again from here on, yet the second channel must still get an RGB surface:
  // the switch is made once for the whole system and not tried again.
  sys.FailSurfaceCreationForTest(false, false);
  ASSERT_TRUE(sys.CreatePictureSurface(1, 32, 32));
  EXPECT_EQ(sys.PictureSurface(0)->Format(), SurfaceFormat::XRGB32);
  EXPECT_EQ(sys.PictureSurface(1)->Format(), SurfaceFormat::XRGB32);
  const auto red = Picture(32, 32, kRed), green = Picture(32, 32, kGreen);
  sys.UploadPicture(0, red.data(), static_cast<int>(red.size()));
  sys.UploadPicture(1, green.data(), static_cast<int>(green.size()));
  const int ch[2] = {0, 1};
  const RECT pane[2] = {{0, 0, 64, 64}, {64, 0, 128, 64}};
  const RECT src[2] = {{0, 0, 32, 32}, {0, 0, 32, 32}};
  sys.Render(2, ch, pane, src, nullptr, nullptr, FALSE);
  EXPECT_TRUE(Near(win.last.pixel(32, 32), kRed.rgb, 2)) << Hex(win.last.pixel(32, 32));
  EXPECT_TRUE(Near(win.last.pixel(96, 32), kGreen.rgb, 2)) << Hex(win.last.pixel(96, 32));
}

TEST_F(D3DSystemTest, NoSurfaceAtAllShowsTheMessageBox) {
  // This object is not handed to the system, so it has to exist before the failing call in order
  // to record the message.
  clienttest::CRecordingUiServices ui;
  CD3DSystem sys(1);
  // The first flag makes the YV12 surface fail, the second the RGB surface tried after it, so no
  // format is left.
  sys.FailSurfaceCreationForTest(true, true);
  EXPECT_FALSE(sys.CreatePictureSurface(0, 32, 32));
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(ui.Calls()[0], "MessageBox|Error|Failed to create back buffer surface.|16");
}

TEST_F(D3DSystemTest, ALostSurfaceReinitialisesResetsAndPresentsNothing) {
  CD3DSystem sys;
  CCountingWindow win(320, 240);
  int resets = 0;
  std::vector<int> draws;
  sys.m_pfnReset = CountReset;
  sys.m_pResetContext = &resets;
  sys.m_pfnDraw = CountDraw;
  sys.m_pDrawContext = &draws;
  ComposeFour(sys, win);
  sys.Render(4, channels, panes, sources, nullptr, nullptr, FALSE);
  ASSERT_EQ(win.presents, 2);
  // ComposeFour drew the first frame on the new target and the call above the second, hence 1 and
  // then 0.
  EXPECT_EQ(draws, (std::vector<int>{1, 0}));

  for (const bool atScene : {false, true}) {
    SCOPED_TRACE(atScene ? "lost at the scene" : "lost at a blit");
    // The counters run on through both rounds, so each round compares with its own starting
    // values.
    const int presents = win.presents, before = resets;
    // One operation fails with a lost surface. Render then gives up the frame, sets the device up
    // again and calls the reset callback once, all before it returns.
    sys.Device()->InjectFault(DDERR_SURFACELOST, 1);
    // Without panes the scene is the first to meet the lost surface.
    sys.Render(atScene ? 0 : 4, channels, panes, sources, nullptr, nullptr, FALSE);
    EXPECT_EQ(win.presents, presents);
    EXPECT_EQ(resets, before + 1);
    EXPECT_TRUE(sys.IsInitialized());
    // The surfaces are gone after the reset, but their sizes are remembered, so a channel comes
    // back with its next upload and needs no new CreatePictureSurface.
    EXPECT_EQ(sys.PictureSurface(0), nullptr);
    // The next upload makes the surface again from its stored size.
    const auto pic = Picture(64, 48, kRed);
    sys.UploadPicture(0, pic.data(), static_cast<int>(pic.size()));
    ASSERT_NE(sys.PictureSurface(0), nullptr);
    sys.Render(4, channels, panes, sources, nullptr, nullptr, FALSE);
    EXPECT_EQ(win.presents, presents + 1);
    EXPECT_TRUE(Near(win.last.pixel(80, 60), kRed.rgb));
    EXPECT_EQ(win.last.pixel(240, 60), 0xFF000000u);  // channel 1 not uploaded again
    EXPECT_EQ(draws.back(), 1);                       // a new target starts with a first frame
  }
}

TEST_F(D3DSystemTest, AMonitorIndexAtOrPastTheScreenCountFails) {
  CD3DSystem sys;
  CCountingWindow win(64, 64);
  const int screens = QGuiApplication::screens().size();
  ASSERT_GE(screens, 1);
  // Valid indexes run from 0 to the screen count less one, so the count itself is the first that
  // fails.
  EXPECT_FALSE(sys.Initialize(&win, screens));
  EXPECT_FALSE(sys.Initialize(&win, -1));
  EXPECT_TRUE(sys.Initialize(&win, screens - 1));
  EXPECT_FALSE(sys.Initialize(nullptr, 0));
}

TEST_F(D3DSystemTest, DeviceErrorsComeThroughTheReportedDeviceList) {
  D3DDeviceEntry hw;
  hw.kind = D3DDeviceKind::Hal;
  hw.primaryDriver = false;
  hw.monitor = 7;
  // Each entry below is a copy with one property changed, so that every case fails for a single
  // reason.
  hw.modes = {{1024, 768, 32}};
  D3DDeviceEntry soft;
  soft.kind = D3DDeviceKind::Software;
  soft.modes = {{1024, 768, 32}};
  D3DDeviceEntry softOther = soft, hwNoModes = hw, softNoWindow = soft, eightBit = soft;
  softOther.primaryDriver = false;
  hwNoModes.modes.clear();
  softNoWindow.canRenderWindowed = false;
  eightBit.displayBits = 8;
  const struct {
    std::vector<D3DDeviceEntry> list;
    HRESULT error;
  } cases[] = {
      {{}, static_cast<HRESULT>(0x81000002u)},
      {{softOther, hwNoModes}, static_cast<HRESULT>(0x81000003u)},
      {{softNoWindow}, static_cast<HRESULT>(0x81000004u)},
      {{eightBit}, static_cast<HRESULT>(0x8200000Eu)},
      {{hw, softOther, soft}, S_OK},
  };
  CCountingWindow win(64, 64);
  for (const auto& c : cases) {
    // Set before Initialize, which is where the devices are looked at and the error is stored.
    CD3DDeviceList::SetReportedDevicesForTest(&c.list);
    CD3DSystem sys;
    EXPECT_EQ(sys.Initialize(&win, 0), c.error == S_OK ? TRUE : FALSE);
    EXPECT_EQ(sys.LastError(), c.error) << std::hex << sys.LastError();
  }
}

TEST_F(D3DSystemTest, SelectionPrefersTheMonitorsOwnHardwareThenOthersThenSoftware) {
  auto dev = [](D3DDeviceKind kind, HMONITOR monitor, const char* name) {
    D3DDeviceEntry e;
    e.kind = kind;
    e.monitor = monitor;
    // Software devices count only as primary drivers, as the case with softOther shows, so the
    // entries made here carry that mark.
    e.primaryDriver = kind == D3DDeviceKind::Software || kind == D3DDeviceKind::Reference;
    e.description = name;
    e.modes = {{800, 600, 32}};
    return e;
  };
  const std::vector<D3DDeviceEntry> all = {
      dev(D3DDeviceKind::Reference, 0, "ref"), dev(D3DDeviceKind::Software, 0, "soft"),
      dev(D3DDeviceKind::Hal, 2, "hal2"),      dev(D3DDeviceKind::TnLHal, 2, "tnl2"),
      dev(D3DDeviceKind::Hal, 1, "hal1"),      dev(D3DDeviceKind::Hal, 1, "hal1-last"),
  };
  const struct {
    HMONITOR monitor;
    size_t devices;  // the first n of the list
    const char* chosen;
  } cases[] = {
      {1, 6, "hal1-last"}, {2, 6, "tnl2"}, {3, 6, "tnl2"}, {3, 3, "hal2"}, {1, 2, "soft"}, {1, 1, "ref"},
  };
  for (const auto& c : cases) {
    // Cutting the list short takes away the better devices step by step, as the array runs from
    // the least wanted kind upwards.
    const std::vector<D3DDeviceEntry> list(all.begin(), all.begin() + c.devices);
    CD3DDeviceList::SetReportedDevicesForTest(&list);
    CD3DDeviceList devices;
    ASSERT_EQ(devices.Enumerate(), S_OK);
    HRESULT hr = E_FAIL;
    const D3DDeviceEntry* e = devices.Select(c.monitor, &hr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->description, c.chosen) << "monitor " << c.monitor << " of " << c.devices;
    EXPECT_TRUE(e->windowed);
  }
}

TEST_F(D3DSystemTest, TheWidgetShowsThePresentedFrameLeftToRight) {
  CRenderWidget widget;
  widget.resize(63, 48);  // the back buffer rounds up to even sides
  // Set before Initialize, which must turn it back: a mirrored widget would show the panes on the
  // wrong side.
  widget.setLayoutDirection(Qt::RightToLeft);
  CD3DSystem sys(1);
  ASSERT_TRUE(sys.Initialize(&widget, 0));
  EXPECT_EQ(widget.layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(sys.BackBuffer()->size(), QSize(64, 48));
  ASSERT_TRUE(sys.CreatePictureSurface(0, 16, 16));
  const auto pic = Picture(16, 16, kGreen);
  sys.UploadPicture(0, pic.data(), static_cast<int>(pic.size()));
  const int ch[1] = {0};
  // The pane covers only the left half, so a mirrored frame would show green at 50 and black at
  // 10.
  const RECT pane[1] = {{0, 0, 32, 48}};
  const RECT src[1] = {{0, 0, 16, 16}};
  sys.Render(1, ch, pane, src, nullptr, nullptr, FALSE);
  const QImage shot = widget.grab().toImage();
  EXPECT_TRUE(Near(shot.pixel(10, 24), kGreen.rgb)) << Hex(shot.pixel(10, 24));
  EXPECT_EQ(shot.pixel(50, 24) & 0xFFFFFF, 0u);
}

TEST_F(D3DSystemTest, ShowFrameWithoutATargetFails) {
  CD3DSystem sys;
  EXPECT_EQ(sys.ShowFrame(FALSE), static_cast<HRESULT>(0x8200000Fu));
}

namespace {

// Processor time of the whole process in milliseconds, not time on the clock, so waiting does not
// count and work done on other threads does.
double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct BenchOverlay {
  CD3DOverlay* overlay;
  int panes;
  int columns;
};

// Draws two lines of text into each pane of a square grid. The column count serves both
// directions: with 4 columns a cell is 480 x 270, and pane 5 falls in column 1, row 1, at {480,
// 270, 960, 540}.
void DrawPaneText(int, CSoftDevice* device, BOOL, void* ctx) {
  auto* b = static_cast<BenchOverlay*>(ctx);
  const int cw = 1920 / b->columns, ch = 1080 / b->columns;
  for (int i = 0; i < b->panes; ++i) {
    const RECT r = {(i % b->columns) * cw, (i / b->columns) * ch, (i % b->columns + 1) * cw, (i / b->columns + 1) * ch};
    // Shared by both calls below: the first moves it down by a line, so the second text lands
    // beneath.
    POINT pt = {r.left + 4, r.top + 4};
    const std::u16string l1 = u"2026/12/17 04:31:07",
                         l2 = u"CAM" + std::u16string(1, char16_t(u'1' + i % 9)) + u" Gate 1080p";
    b->overlay->DrawTextLines(device, l1.c_str(), int(l1.size()), r, &pt, RGB(255, 255, 255), 0, 0, 96, TRUE);
    b->overlay->DrawTextLines(device, l2.c_str(), int(l2.size()), r, &pt, RGB(255, 255, 0), 0, 0, 96, TRUE);
  }
}

}  // namespace

// Not a timed test: run with --gtest_also_run_disabled_tests to get the
// figures (CPU per frame of Render against bare libswscale into the same
// rectangles, the floor).
TEST_F(D3DSystemTest, DISABLED_BenchmarkRenderAgainstBareScaling) {
  // The first 10 frames are drawn but not counted, so that work done once, such as building the
  // glyph texture, stays out of the figures.
  const int frames = 60, warmup = 10;
  for (int panes : {16, 64}) {
    const int columns = panes == 16 ? 4 : 8;
    CD3DSystem sys(panes);
    CCountingWindow win(1920, 1080);
    ASSERT_TRUE(sys.Initialize(&win, 0));
    CD3DOverlay overlay;
    BenchOverlay ctx = {&overlay, panes, columns};
    sys.m_pfnDraw = DrawPaneText;
    sys.m_pDrawContext = &ctx;
    std::vector<int> chans(panes);
    std::vector<RECT> rects(panes), srcs(panes);
    const auto pic = Picture(1920, 1080, kGrey);
    const int cw = 1920 / columns, chh = 1080 / columns;
    for (int i = 0; i < panes; ++i) {
      chans[i] = i;
      rects[i] = RECT{(i % columns) * cw, (i / columns) * chh, (i % columns + 1) * cw, (i / columns + 1) * chh};
      srcs[i] = RECT{0, 0, 1920, 1080};
      ASSERT_TRUE(sys.CreatePictureSurface(i, 1920, 1080));
      sys.UploadPicture(i, pic.data(), static_cast<int>(pic.size()));
    }
    // With the overlay, then without it to show its share.
    double renderMs = 0, bareRenderMs = 0;
    // The first pass adds to renderMs with the text drawn. The callback is then removed at the end
    // of the pass, so the second measures the same frames without it.
    for (double* total : {&renderMs, &bareRenderMs}) {
      for (int f = 0; f < frames + warmup; ++f) {
        const double t0 = CpuMs();
        sys.Render(panes, chans.data(), rects.data(), srcs.data(), nullptr, nullptr, FALSE);
        if (f >= warmup) *total += CpuMs() - t0;
      }
      sys.m_pfnDraw = nullptr;
    }
    // The floor: the same scalings by bare libswscale calls.
    std::vector<SwsContext*> ctxs(panes);
    QImage back(1920, 1080, QImage::Format_RGB32);
    const CVideoSurface* s = sys.PictureSurface(0);
    for (int i = 0; i < panes; ++i) {
      ctxs[i] = sws_getContext(1920, 1080, AV_PIX_FMT_YUV420P, cw, chh, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr,
                               nullptr, nullptr);
      const int* coef = sws_getCoefficients(SWS_CS_ITU601);
      // Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point,
      // leaves the picture unadjusted.
      sws_setColorspaceDetails(ctxs[i], coef, 1, coef, 1, 0, 1 << 16, 1 << 16);
    }
    double floorMs = 0;
    for (int f = 0; f < frames + warmup; ++f) {
      const double t0 = CpuMs();
      for (int i = 0; i < panes; ++i) {
        const SImageView& v = sys.PictureSurface(i)->View();
        const uint8_t* src[3] = {v.bits, v.CbPlane(), v.CrPlane()};
        const int ss[3] = {v.pitch, v.pitch / 2, v.pitch / 2};
        // Points at the pane's top left pixel inside the full frame. For pane 5 of 16 that is 270
        // rows of 7680 bytes plus 480 * 4, or 2075520. The stride stays that of the whole frame,
        // so each scaled row lands under the last.
        uint8_t* dst[1] = {back.bits() + rects[i].top * back.bytesPerLine() + rects[i].left * 4};
        const int ds[1] = {int(back.bytesPerLine())};
        sws_scale(ctxs[i], src, ss, 0, 1080, dst, ds);
      }
      if (f >= warmup) floorMs += CpuMs() - t0;
    }
    for (SwsContext* c : ctxs) sws_freeContext(c);
    (void)s;
    // The ratio can use the totals as they are, since both cover the same 60 frames.
    printf(
        "BENCH panes=%d render=%.2f ms/frame (without overlay %.2f) floor=%.2f ms/frame ratio=%.2f "
        "(budget at 30 fps: 33.3 ms)\n",
        panes, renderMs / frames, bareRenderMs / frames, floorMs / frames, renderMs / floorMs);
  }
}

namespace {

// A window that keeps what it is given by sharing, as the live screen
// window does, and every frame it was given.
class SharingWindow : public IRenderWindow {
 public:
  QSize ClientSize() const override { return QSize(64, 48); }
  // Storing a QImage shares its pixels, so every frame kept here still holds the buffer it was
  // drawn into.
  void Present(const QImage& frame) override { frames.push_back(frame); }
  std::vector<QImage> frames;
};

}  // namespace

TEST_F(D3DSystemTest, AFrameKeptBySharingIsNeverDrawnOverAndTwoBuffersServeASteadyWindow) {
  CD3DSystem sys(1);
  SharingWindow win;
  ASSERT_TRUE(sys.Initialize(&win, 0));
  ASSERT_TRUE(sys.CreatePictureSurface(0, 64, 48));
  const int ch = 0;
  const RECT pane{0, 0, 64, 48}, source{0, 0, 64, 48};
  const Yuv colours[4] = {kRed, kGreen, kBlue, kGrey};
  for (const Yuv& c : colours) {
    const auto pic = Picture(64, 48, c);
    sys.UploadPicture(0, pic.data(), static_cast<int>(pic.size()));
    sys.Render(1, &ch, &pane, &source, nullptr, nullptr, FALSE);
  }
  ASSERT_EQ(win.frames.size(), 4u);
  // All four frames are still held at this point, so each must show its own colour; a buffer drawn
  // into again would show a later one.
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(Near(win.frames[i].pixel(32, 24), colours[i].rgb)) << i << " " << Hex(win.frames[i].pixel(32, 24));
  EXPECT_TRUE(Near(sys.BackBuffer()->pixel(32, 24), kGrey.rgb)) << "the back buffer holds the last frame";

  // A window that lets go of the frame before last (it keeps only the
  // newest) is served by two buffers turn about.
  win.frames.erase(win.frames.begin(), win.frames.end() - 1);
  const uchar* buffers[4] = {};
  for (int i = 0; i < 4; ++i) {
    sys.Render(1, &ch, &pane, &source, nullptr, nullptr, FALSE);
    // The older frame goes only after the new one has arrived, so two are held during each Render
    // and one between them.
    win.frames.erase(win.frames.begin());
    ASSERT_EQ(win.frames.size(), 1u);
    // constBits returns the address without detaching; bits would first copy a shared image and so
    // give an address of its own.
    buffers[i] = win.frames.back().constBits();
  }
  // The addresses must alternate, A, B, A, B: the buffer in the window is left alone and the other
  // one is drawn into.
  EXPECT_EQ(buffers[0], buffers[2]);
  EXPECT_EQ(buffers[1], buffers[3]);
  EXPECT_NE(buffers[0], buffers[1]);
}

// Frames go into buffers that held earlier frames: what no picture covers
// this time (a gap, a pane whose channel lost its surface, a pane whose
// blit failed) is black, never an older frame's pixels.
TEST_F(D3DSystemTest, WhatNoPictureCoversIsBlackInABufferThatHeldAnOlderFrame) {
  CD3DSystem sys(2);
  SharingWindow win;
  ASSERT_TRUE(sys.Initialize(&win, 0));
  const int chans[2] = {0, 1};
  const RECT halves[2] = {{0, 0, 30, 48}, {34, 0, 64, 48}};  // a 4-pixel gap between
  const RECT src[2] = {{0, 0, 16, 16}, {0, 0, 16, 16}};
  const Yuv colours[2] = {kRed, kGreen};
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_TRUE(sys.CreatePictureSurface(ch, 16, 16));
    const auto pic = Picture(16, 16, colours[ch]);
    sys.UploadPicture(ch, pic.data(), static_cast<int>(pic.size()));
  }
  const struct {
    const char* what;
    std::function<void()> change;
    QRgb left, right;
  } cases[] = {
      {"both pictures", [] {}, kRed.rgb, kGreen.rgb},
      {"the right channel's surface gone", [&] { sys.ReleasePictureSurface(1); }, kRed.rgb, 0xFF000000},
      {"again, into the first frame's buffer", [] {}, kRed.rgb, 0xFF000000},
      {"the left blit refused", [&] { sys.Device()->InjectFault(DDERR_UNSUPPORTED, 1); }, 0xFF000000, 0xFF000000},
      {"the left picture back", [] {}, kRed.rgb, 0xFF000000},
  };
  for (const auto& c : cases) {
    c.change();
    sys.Render(2, chans, halves, src, nullptr, nullptr, FALSE);
    ASSERT_FALSE(win.frames.empty());
    // Letting the older frame go frees its buffer, so the next round draws into one that still
    // holds earlier pixels.
    if (win.frames.size() > 1) win.frames.erase(win.frames.begin());  // the window keeps only the newest
    const QImage& f = win.frames.back();
    EXPECT_TRUE(Near(f.pixel(15, 24), c.left)) << c.what << " " << Hex(f.pixel(15, 24));
    EXPECT_TRUE(Near(f.pixel(48, 24), c.right)) << c.what << " " << Hex(f.pixel(48, 24));
    for (int x = 30; x < 34; ++x) EXPECT_EQ(f.pixel(x, 10), 0xFF000000u) << c.what << " gap at " << x;
  }
}

// A picture shown where it lies (planes apart, rows wider than the
// picture, as a decoder's frame) draws the same pixels as its upload, in
// either surface format, whole and zoomed.
TEST_F(D3DSystemTest, AShownPictureDrawsWhatItsUploadDraws) {
  // The rows are wider than the picture, 96 for 64 in luma and 64 for 32 in chroma, so code that
  // took the width for the pitch would read the wrong bytes.
  const int w = 64, h = 48, pitch = 96, chromaPitch = 64;
  std::vector<BYTE> luma(static_cast<size_t>(pitch) * h), cb(static_cast<size_t>(chromaPitch) * h / 2), cr(cb.size());
  std::vector<BYTE> plain(static_cast<size_t>(w) * h * 3 / 2);  // luma, Cb, Cr
  // Every plane gets a slope instead of one flat value, so a shift by a pixel, or Cb and Cr
  // exchanged, changes the result.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plain[y * w + x] = luma[y * pitch + x] = static_cast<BYTE>(16 + (x * 3 + y * 2) % 220);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      plain[w * h + y * (w / 2) + x] = cb[y * chromaPitch + x] = static_cast<BYTE>(60 + x * 4);
      // The second chroma plane starts after the luma and one quarter of its size: 3072 * 5 / 4 =
      // 3840, which is 3072 + 768.
      plain[w * h * 5 / 4 + y * (w / 2) + x] = cr[y * chromaPitch + x] = static_cast<BYTE>(200 - y * 3);
    }
  CDecodedPicture shown;
  shown.luma = luma.data();
  shown.cb = cb.data();
  shown.cr = cr.data();
  shown.lumaPitch = pitch;
  shown.chromaPitch = chromaPitch;
  shown.width = w;
  shown.height = h;
  // Whoever holds a copy of the picture holds a share in this pointer, so its use count tells
  // whether the system has let go.
  shown.keep = std::make_shared<int>(0);
  for (bool rgb : {false, true}) {
    SCOPED_TRACE(rgb ? "RGB surfaces" : "YV12 surfaces");
    for (RECT src : {RECT{0, 0, w, h}, RECT{10, 6, 42, 30}}) {
      CCountingWindow upWin(160, 120), showWin(160, 120);
      // Two systems, set up alike, differ only in how the picture reaches them: one copies it in,
      // the other is given the planes.
      CD3DSystem up(1), show(1);
      ASSERT_TRUE(up.Initialize(&upWin, 0));
      ASSERT_TRUE(show.Initialize(&showWin, 0));
      up.FailSurfaceCreationForTest(rgb, false);
      show.FailSurfaceCreationForTest(rgb, false);
      ASSERT_TRUE(up.CreatePictureSurface(0, w, h));
      up.UploadPicture(0, plain.data(), static_cast<int>(plain.size()));
      // Creating any surface while YV12 fails is enough to change the mode. Its size, 8 x 8, has
      // nothing to do with the picture shown next.
      if (rgb) ASSERT_TRUE(show.CreatePictureSurface(0, 8, 8));  // leaves YV12 for good
      show.ShowPicture(0, shown);
      const int ch = 0;
      const RECT pane = {8, 8, 152, 112};
      up.Render(1, &ch, &pane, &src, nullptr, nullptr, FALSE);
      show.Render(1, &ch, &pane, &src, nullptr, nullptr, FALSE);
      // Checked first, since comparing the two frames would prove nothing had none been presented.
      ASSERT_EQ(showWin.presents, 1);
      if (!rgb) EXPECT_EQ(show.PictureView(0)->bits, luma.data()) << "read in place";
      EXPECT_TRUE(upWin.last == showWin.last);
    }
  }
  // A new upload or a release lets the shown picture go.
  CCountingWindow win(160, 120);
  CD3DSystem sys(1);
  ASSERT_TRUE(sys.Initialize(&win, 0));
  sys.ShowPicture(0, shown);
  // One share belongs to the local variable and one to the copy inside the system. The systems of
  // the loop above are already destroyed and hold none.
  EXPECT_EQ(shown.keep.use_count(), 2);
  sys.ReleasePictureSurface(0);
  EXPECT_EQ(shown.keep.use_count(), 1);
  EXPECT_EQ(sys.PictureView(0), nullptr);
}
