// The tests' virtual display with its window manager: it manages the
// screen once ready, lists the windows mapped on it bottom first, and
// restacks one the way a click on it would raise it. Without one, it takes
// a program that comes just as the last one leaves.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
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
  if (!display.Ready()) {
    ASSERT_FALSE(display.Installed()) << "the display or its window manager did not start";
    GTEST_SKIP() << "no Xvfb or openbox here";
  }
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

// A host started as the one before it leaves (as a test does, one host
// after another on one display) gets the display: the server does not
// reset under it when its last client goes. Each round, one client is
// connected and ended while six others connect at once.
TEST(ManagedDisplay, AProgramComingAsTheLastOneLeavesGetsThePlainDisplay) {
  CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  // In the shell: D the display, "last" the client that leaves.
  const char rounds[] =
      "for round in $(seq 60); do"
      "  xprop -display $D -root -spy >last 2>&1 & last=$!;"
      "  for i in $(seq 600); do [ -s last ] && break; sleep 0.05; done;"
      "  kill $last;"
      "  for i in 1 2 3 4 5 6; do xprop -display $D -root >/dev/null 2>&1 || echo refused & done;"
      "  wait;"
      "done";
  const std::string command =
      "t=$(mktemp -d) && cd \"$t\" && D=" + display.Display() + " sh -c '" + rounds + "'; cd / && rm -rf \"$t\"";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
  }
  EXPECT_EQ("", out) << "of 360 programs";
}

}  // namespace
