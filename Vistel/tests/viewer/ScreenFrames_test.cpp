// Frames presented to the video screen window from the render thread and
// painted on the UI thread: each one painted once, in order, however the
// two threads' turns fall; the viewer's picture following its window's size.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Vistel/tests/viewer/ViewerOnRig.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "clientkit/render/D3DRenderTarget.h"
#include "support/QtApp.h"

using namespace vistel;

namespace {

QImage Frame(QRgb colour) {
  QImage f(32, 24, QImage::Format_RGB32);
  f.fill(colour);
  return f;
}

}  // namespace

// Frames that come before the UI thread's turn: the one waiting and the
// newest are both painted, in order; one in between gives way to the newest.
TEST(ScreenFrames, AFrameThatComesBeforeThePaintIsPaintedAfterIt) {
  clienttest::EnsureQtApp();
  const struct {
    const char* what;
    std::vector<QRgb> presented;
    std::vector<QRgb> painted;
  } cases[] = {
      {"one", {0xFFFF0000}, {0xFFFF0000}},
      {"two", {0xFFFF0000, 0xFF0000FF}, {0xFFFF0000, 0xFF0000FF}},
      {"three", {0xFFFF0000, 0xFF0000FF, 0xFF00FF00}, {0xFFFF0000, 0xFF00FF00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CQvScreenWnd wnd;
    wnd.Place(QRect(0, 0, 32, 24));
    wnd.show();
    int notices = 0;
    wnd.SetFrameNotify([&notices] { ++notices; });
    for (QRgb colour : c.presented) wnd.Present(Frame(colour));
    EXPECT_EQ(notices, 1) << "one notice asked for at a time";
    std::vector<QRgb> painted;
    int last = 0;
    for (int turn = 0; turn < 5 && notices > 0; ++turn) {
      --notices;
      wnd.OnFrameNotice();
      if (wnd.LastPaintedNumber() == last) continue;
      EXPECT_GT(wnd.LastPaintedNumber(), last) << "in order";
      last = wnd.LastPaintedNumber();
      painted.push_back(wnd.grab().toImage().pixel(16, 12));
    }
    EXPECT_EQ(painted, c.painted);
    EXPECT_EQ(wnd.PaintedFrames(), static_cast<int>(c.painted.size()));
    EXPECT_EQ(wnd.LastFrame().pixel(0, 0), c.presented.back()) << "the newest is what a snapshot takes";
  }
}

// A hidden window paints nothing and keeps only the newest frame: shown, it
// paints that one first, not the first that came while it was hidden.
TEST(ScreenFrames, AHiddenWindowShowsTheNewestFrameFirst) {
  clienttest::EnsureQtApp();
  CQvScreenWnd wnd;
  wnd.Place(QRect(0, 0, 32, 24));
  wnd.SetFrameNotify([] {});
  for (QRgb colour : {0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u}) {
    wnd.Present(Frame(colour));
    wnd.OnFrameNotice();
  }
  EXPECT_EQ(wnd.PaintedFrames(), 0);
  wnd.show();
  wnd.OnFrameNotice();
  EXPECT_EQ(wnd.PaintedFrames(), 1);
  EXPECT_EQ(wnd.grab().toImage().pixel(16, 12), 0xFF00FF00u);
  wnd.OnFrameNotice();
  EXPECT_EQ(wnd.PaintedFrames(), 1) << "nothing older follows";
}

// A render thread drawing frames three at a time into the target's buffers
// while the UI thread paints them: a frame is painted after the next came,
// and let go while the render thread waits; the window holding two, the
// target draws into a third and lets the first go. A buffer is drawn
// into again only after the window let go of it, so each painted picture
// is one frame whole, and the race checker sees the paint's read come
// before the next write into that buffer.
TEST(ScreenFrames, TheRenderTargetDrawsIntoABufferOnlyOnceTheWindowLetItGo) {
  clienttest::EnsureQtApp();
  CQvScreenWnd wnd;
  wnd.Place(QRect(0, 0, 64, 48));
  wnd.show();
  // One notice a presented frame, as the window's posted events come: a
  // flag would let two frames share one notice and leave the last unpainted.
  std::atomic<int> notices{0};
  wnd.SetFrameNotify([&notices] { ++notices; });
  clientkit::CD3DRenderTarget target;
  const clientkit::D3DDeviceEntry device;
  ASSERT_EQ(target.Initialize(&wnd, &device, QPoint()), S_OK);
  constexpr int kFrames = 240;
  std::atomic<bool> done{false};
  std::thread render([&] {
    for (int n = 1; n <= kFrames; ++n) {
      target.BeginFrame();
      QImage* back = target.BackBuffer();
      // Written by hand, not by QImage::fill, so the race checker sees it.
      auto* bits = reinterpret_cast<QRgb*>(back->bits());
      std::fill(bits, bits + back->sizeInBytes() / 4, 0xFF000000u | static_cast<QRgb>(n));
      target.Present(FALSE);
      if (n % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    done = true;
  });
  int torn = 0, checked = 0;
  while (!done || notices > 0) {
    if (notices == 0) {
      std::this_thread::yield();
      continue;
    }
    --notices;
    const int before = wnd.PaintedFrames();
    wnd.OnFrameNotice();
    if (wnd.PaintedFrames() == before || wnd.PaintedFrames() % 8 != 0) continue;
    const QImage shot = wnd.grab().toImage();
    ++checked;
    if (shot.pixel(0, 0) != shot.pixel(63, 47)) ++torn;
  }
  render.join();
  EXPECT_GT(checked, 0);
  EXPECT_EQ(torn, 0) << "of " << checked;
  EXPECT_EQ(wnd.LastFrame().pixel(0, 0), 0xFF000000u | kFrames) << "the last frame is kept";
}

// The viewer's window grown by its page: the pane window fills it, and once
// the size has settled the engine lays its panes out and draws for it.
TEST(ScreenFrames, TheViewersPictureGrowsWithItsWindow) {
  viewertest::CViewerOnRig v(75, 1, 0);
  ASSERT_TRUE(v.created);
  CQvScreenWnd* screen = v.dlg.GetScreenWnd();
  ASSERT_NE(screen, nullptr);
  const auto paneSize = [&] {
    RECT r{};
    v.rig.vm->GetLayoutPaneRect(0, 0, &r);
    return QSize(r.right - r.left, r.bottom - r.top);
  };
  EXPECT_EQ(paneSize(), QSize(320, 240));
  v.dlg.GetWindow()->resize(632, 480);
  EXPECT_TRUE(viewertest::PumpUntil(v.loop, [&] { return screen->ClientSize() == QSize(632, 480); }));
  EXPECT_EQ(screen->size(), QSize(632, 480));
  EXPECT_TRUE(viewertest::PumpUntil(v.loop, [&] { return paneSize() == QSize(632, 480); }))
      << paneSize().width() << "x" << paneSize().height();
  EXPECT_TRUE(viewertest::PumpUntil(v.loop, [&] { return screen->LastFrame().size() == QSize(632, 480); }))
      << "the engine draws for the new size";
}
