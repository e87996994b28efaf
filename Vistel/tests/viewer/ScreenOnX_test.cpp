// The video screen window on a real X server (Xvfb of the test's own, Qt's
// xcb platform): a presented frame is what the server shows in the window,
// pixel for pixel, and stays there; Qt's backing store draws nothing over
// it. The program's Qt is offscreen, so the window runs in a child: this
// program again, filtered to this test, with the display in its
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

#include "Vistel/viewer/QvScreenWnd.h"
#include "base/Sanitizers.h"
#include "clientkit/platform/X11Put.h"
#include "clientkit/render/D3DRenderTarget.h"
#include "support/QtApp.h"
#include "support/TestOnX.h"
#include "support/VirtualDisplay.h"

using namespace vistel;

namespace {

constexpr const char* kChild = "VISTEL_SCREEN_ON_X";
constexpr int kW = 64, kH = 48;

// Differs in every pixel, so a shift, a stride or a channel order shows.
QImage Frame(unsigned seed) {
  QImage f = clientkit::CD3DRenderTarget::MakeBackBuffer(QSize(kW, kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) f.setPixel(x, y, 0xFF000000u | ((seed + x * 3u + y * 1021u) & 0xFFFFFFu));
  return f;
}

// Whether the server holds frame in the window (only its colours count).
::testing::AssertionResult Shows(Display* dpy, unsigned long window, const QImage& frame) {
  XImage* image = XGetImage(dpy, window, 0, 0, kW, kH, AllPlanes, ZPixmap);
  if (!image) return ::testing::AssertionFailure() << "no image of the window";
  int wrong = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((XGetPixel(image, x, y) & 0xFFFFFFu) != (frame.pixel(x, y) & 0xFFFFFFu) && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
  XDestroyImage(image);
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, the first at " << firstX << "," << firstY;
}

void Pump(int ms) { clienttest::PumpQt(ms); }

void InTheChild() {
  clienttest::EnsureQtApp();
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  {
    CQvScreenWnd wnd;
    wnd.Place(QRect(0, 0, kW, kH));
    wnd.SetFrameNotify([] {});
    wnd.show();
    for (int i = 0; i < 1000 && !(wnd.windowHandle() && wnd.windowHandle()->isExposed()); ++i) Pump(10);
    ASSERT_TRUE(wnd.windowHandle() && wnd.windowHandle()->isExposed());
    Pump(200);
    QImage black(kW, kH, QImage::Format_RGB32);
    black.fill(0xFF000000u);
    EXPECT_TRUE(Shows(dpy, wnd.winId(), black)) << "before the first frame";

    for (unsigned seed : {0x203040u, 0x9080F0u}) {
      SCOPED_TRACE(seed);
      const QImage frame = Frame(seed);
      EXPECT_TRUE(clientkit::X11Put::Owns(frame.constBits())) << "the back buffer is the server's to read";
      wnd.Present(frame);
      wnd.OnFrameNotice();
      EXPECT_TRUE(wnd.Holds(frame)) << "put, and kept while it is the window's";
      ASSERT_TRUE(clientkit::X11Put::WaitRead(frame.constBits()));
      EXPECT_TRUE(Shows(dpy, wnd.winId(), frame)) << "once the server read the paint's put";
      // Qt's turns after the paint (its backing store's flush) leave it.
      Pump(300);
      EXPECT_TRUE(Shows(dpy, wnd.winId(), frame)) << "after Qt's own turns";
    }
    EXPECT_EQ(wnd.PaintedFrames(), 2);
  }
  XCloseDisplay(dpy);
}

}  // namespace

TEST(ScreenOnX, APresentedFrameIsWhatTheServerShowsInTheWindow) {
  if (std::getenv(kChild)) return InTheChild();
#if VIGIL_TSAN()
  // Under a real X server Qt starts its D-Bus thread, whose hand-overs go
  // through uninstrumented Qt code: ThreadSanitizer reports them.
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  clienttest::CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  EXPECT_EQ(clienttest::RunTestOnX(display, kChild, "ScreenOnX.APresentedFrameIsWhatTheServerShowsInTheWindow"), "");
}
