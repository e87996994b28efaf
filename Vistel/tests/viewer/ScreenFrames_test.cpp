// Frames presented to the video screen window from the render thread and
// painted on the UI thread: each one painted once, in order, however the
// two threads' turns fall; the viewer's picture following its window's size.
#include <QImage>
#include <gtest/gtest.h>

#include <vector>

#include "Vistel/tests/viewer/ViewerOnRig.h"
#include "Vistel/viewer/QvScreenWnd.h"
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
