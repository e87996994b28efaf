// The tests' virtual display with its window manager: it manages the
// screen once ready, lists the windows mapped on it bottom first, and
// restacks one the way a click on it would raise it.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "clientkit/tests/support/VirtualDisplay.h"

namespace {

using clienttest::CVirtualDisplay;

// Waits (at most 30 s) until the manager stacks the windows as want.
bool WaitStacking(const CVirtualDisplay& display, const std::vector<unsigned long>& want) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    if (display.StackingOrder() == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

TEST(ManagedDisplay, TheManagerStacksTheMappedWindowsAndRaisesOneAskedTo) {
  CVirtualDisplay display(CVirtualDisplay::kWindowManager);
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb or openbox here";
  EXPECT_TRUE(display.StackingOrder().empty());
  Display* dpy = XOpenDisplay(display.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  const Window first = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0);
  const Window second = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 50, 50, 200, 100, 0, 0, 0);
  XMapWindow(dpy, first);
  XSync(dpy, False);
  ASSERT_TRUE(WaitStacking(display, {first}));
  XMapWindow(dpy, second);
  XSync(dpy, False);
  EXPECT_TRUE(WaitStacking(display, {first, second}));
  XRaiseWindow(dpy, first);
  XSync(dpy, False);
  EXPECT_TRUE(WaitStacking(display, {second, first}));
  XCloseDisplay(dpy);
}

// Without the manager nothing is managed: the list stays empty.
TEST(ManagedDisplay, APlainDisplayHasNoManager) {
  CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  Display* dpy = XOpenDisplay(display.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  XMapWindow(dpy, XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0));
  XSync(dpy, False);
  EXPECT_TRUE(display.StackingOrder().empty());
  EXPECT_EQ(display.ActiveWindow(), 0ul);
  XCloseDisplay(dpy);
}

}  // namespace
