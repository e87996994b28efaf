// Pictures put to a real X server (Xvfb of the test's own) and read back
// from the window: what the server shows is the buffer, row for row.
#include "clientkit/platform/X11Put.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "clientkit/tests/support/VirtualDisplay.h"

namespace {

using clientkit::X11Put;

constexpr int kW = 200, kH = 120, kPitch = (kW * 4 + 64 + 63) & ~63;  // padded rows, as the back buffer's

void Paint(uint32_t* bits, uint32_t seed) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kPitch / 4; ++x)
      bits[y * (kPitch / 4) + x] = x < kW ? ((seed + x * 7u + y * 131u) & 0xFFFFFFu) : 0x00FF00FFu;
}

// The pixels the server holds for the window, XRGB.
std::vector<uint32_t> ReadBack(Display* dpy, Window w) {
  std::vector<uint32_t> out;
  XImage* image = XGetImage(dpy, w, 0, 0, kW, kH, AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
  XDestroyImage(image);
  return out;
}

std::vector<uint32_t> Shown(const uint32_t* bits) {
  std::vector<uint32_t> out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) out.push_back(bits[y * (kPitch / 4) + x] & 0xFFFFFFu);
  return out;
}

TEST(X11Put, FramesInSharedAndPlainMemoryReachTheWindowAsDrawnFromAnyThreadsBuffersAndAGoneWindowIsRefused) {
  clienttest::CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  ::setenv("DISPLAY", display.Display().c_str(), 1);
  ASSERT_TRUE(X11Put::Open());
  EXPECT_TRUE(X11Put::Open());
  EXPECT_TRUE(X11Put::IsOpen());

  // The window belongs to another connection, as Qt's windows do.
  Display* dpy = XOpenDisplay(display.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kW, kH, 0, 0, 0);
  XMapWindow(dpy, w);
  XSync(dpy, False);

  auto* shared = static_cast<uint32_t*>(X11Put::Allocate(static_cast<size_t>(kPitch) * kH));
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(X11Put::Owns(shared));
  // Drawn again right after each wait: the server has read the put before.
  for (uint32_t seed : {0x102030u, 0x405060u}) {
    Paint(shared, seed);
    ASSERT_TRUE(X11Put::Put(w, shared, kPitch, kW, kH));
    ASSERT_TRUE(X11Put::WaitRead(shared));
    EXPECT_EQ(ReadBack(dpy, w), Shown(shared)) << "segment, seed " << seed;
  }

  std::vector<uint32_t> plain(static_cast<size_t>(kPitch / 4) * kH);
  EXPECT_FALSE(X11Put::Owns(plain.data()));
  Paint(plain.data(), 0x7080A0u);
  ASSERT_TRUE(X11Put::Put(w, plain.data(), kPitch, kW, kH));
  ASSERT_TRUE(X11Put::WaitRead(plain.data()));
  EXPECT_EQ(ReadBack(dpy, w), Shown(plain.data()));

  // Buffers made and let go of on other threads (the render target's, the
  // window's last share) while the window's thread puts.
  std::vector<std::thread> others;
  std::atomic<int> had{0};
  for (int t = 0; t < 2; ++t)
    others.emplace_back([&had] {
      for (int i = 0; i < 20; ++i)
        if (void* bits = X11Put::Allocate(static_cast<size_t>(kPitch) * kH)) {
          ++had;
          X11Put::Free(bits);
        }
    });
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(X11Put::Put(w, shared, kPitch, kW, kH));
  for (std::thread& t : others) t.join();
  EXPECT_EQ(had.load(), 40);
  EXPECT_TRUE(X11Put::WaitRead(shared));
  EXPECT_TRUE(X11Put::WaitRead(shared)) << "nothing outstanding";
  EXPECT_EQ(ReadBack(dpy, w), Shown(shared));

  X11Put::Black(w, kW, kH);
  EXPECT_EQ(ReadBack(dpy, w), std::vector<uint32_t>(kW * kH, 0u));

  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  EXPECT_TRUE(X11Put::Put(w, shared, kPitch, kW, kH));
  EXPECT_FALSE(X11Put::WaitRead(shared)) << "refused; the process goes on";
  X11Put::Free(shared);
  EXPECT_FALSE(X11Put::Owns(shared));
  XCloseDisplay(dpy);
}

}  // namespace
