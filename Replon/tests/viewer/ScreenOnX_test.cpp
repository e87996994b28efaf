// The playback grid's window on a real X server (Xvfb of the test's own,
// Qt's xcb platform): the renderer's frame is what the server shows in the
// window, put from the buffer it was drawn in, and stays there through Qt's
// own turns; the renderer draws its next frame elsewhere while the window
// holds one. The program's Qt is offscreen, so the window runs in a child:
// this program again, filtered to this test, with the display in its
// environment.
#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Replon/render/D3DSystem2.h"
#include "Replon/viewer/QvScreenWnd.h"
#include "base/Sanitizers.h"
#include "clientkit/platform/X11Put.h"
#include "render/RenderTestSupport.h"
#include "support/QtApp.h"
#include "support/TestOnX.h"
#include "support/VirtualDisplay.h"

using namespace replon;
using namespace rendertest;

namespace {

constexpr const char* kChild = "REPLON_SCREEN_ON_X";
constexpr int kW = 64, kH = 48;

// How many pixels of the window's top-left kW x kH are not colour.
int Differing(Display* dpy, unsigned long window, QRgb colour) {
  XImage* image = XGetImage(dpy, window, 0, 0, kW, kH, AllPlanes, ZPixmap);
  if (!image) return kW * kH;
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!Near(0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFFu), colour)) ++wrong;
  XDestroyImage(image);
  return wrong;
}

void Pump(int ms) { clienttest::PumpQt(ms); }

void InTheChild() {
  clienttest::EnsureQtApp();
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  {
    CQvScreenWnd wnd;
    ASSERT_TRUE(wnd.PutsOnScreen());
    wnd.Place(QRect(0, 0, kW, kH));
    wnd.show();
    for (int i = 0; i < 1000 && !(wnd.windowHandle() && wnd.windowHandle()->isExposed()); ++i) Pump(10);
    ASSERT_TRUE(wnd.windowHandle() && wnd.windowHandle()->isExposed());
    Pump(200);
    EXPECT_EQ(Differing(dpy, wnd.winId(), 0xFF000000u), 0) << "black before the first frame";

    CD3DSystem2 renderer;
    ASSERT_TRUE(renderer.Create(&wnd, 0));
    renderer.SetLayout(2);
    ASSERT_TRUE(renderer.CreateChannelSurface(0, 32, 24));
    QImage held;
    for (const Yuv& c : {kRed, kGreen, kBlue}) {
      SCOPED_TRACE(c.rgb);
      const auto pic = Picture(32, 24, c, true);
      renderer.QueueFrame(0, pic.data(), static_cast<int>(pic.size()), FALSE);
      renderer.Render(FALSE);
      const QImage* back = renderer.BackBuffer();
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(clientkit::X11Put::Owns(back->constBits())) << "drawn in memory the server reads";
      EXPECT_TRUE(wnd.Holds(*back)) << "shared with the window, not copied";
      if (!held.isNull()) {
        EXPECT_NE(held.constBits(), back->constBits()) << "drawn into the buffer the window held";
      }
      held = *back;
      wnd.repaint();
      ASSERT_TRUE(clientkit::X11Put::WaitRead(back->constBits()));
      EXPECT_EQ(Differing(dpy, wnd.winId(), c.rgb), 0) << "once the server read the paint's put";
      // Qt's turns after the paint (its backing store's flush) leave it.
      Pump(300);
      EXPECT_EQ(Differing(dpy, wnd.winId(), c.rgb), 0) << "after Qt's own turns";
      EXPECT_TRUE(Near(wnd.LastFrame().pixel(kW / 2, kH / 2), c.rgb));
    }
    held = QImage();
    renderer.ReleaseAll();
  }
  XCloseDisplay(dpy);
}

}  // namespace

TEST(ScreenOnX, TheRenderersFrameIsWhatTheServerShowsInTheWindow) {
  if (std::getenv(kChild)) return InTheChild();
#if VIGIL_TSAN()
  // Under a real X server Qt starts its D-Bus thread, whose hand-overs go
  // through uninstrumented Qt code: ThreadSanitizer reports them.
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  clienttest::CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  EXPECT_EQ(clienttest::RunTestOnX(display, kChild, "ScreenOnX.TheRenderersFrameIsWhatTheServerShowsInTheWindow"), "");
}
