#include "Replon/render/D3DSystem2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/QvClock.h"
#include "render/RenderTestSupport.h"
#include "support/QtApp.h"

using namespace clientkit;
using namespace rendertest;
using replon::CD3DSystem2;

namespace {

// The decoder's order: luma, Cr, Cb.
std::vector<BYTE> Yv12(int w, int h, const Yuv& c) { return Picture(w, h, c, true); }

struct Counts {
  int lost = 0;
  int overlays = 0;
};

void OnLost(void* ctx) { ++static_cast<Counts*>(ctx)->lost; }

void OnOverlay(CSoftDevice* device, BOOL, void* ctx) {
  ++static_cast<Counts*>(ctx)->overlays;
  // A mark in the top-left corner shows the overlay was drawn.
  device->Painter()->fillRect(0, 0, 4, 4, Qt::white);
}

class PlayerRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    sys.m_pfnDeviceLost = OnLost;
    sys.m_pfnDrawOverlay = OnOverlay;
    sys.m_pDrawContext = &counts;
    sys.SetLostCallbackContext();
    ASSERT_TRUE(sys.Create(&win, 0));
  }
  void Upload(int ch, int w, int h, const Yuv& c) {
    ASSERT_TRUE(sys.CreateChannelSurface(ch, w, h));
    const auto pic = Yv12(w, h, c);
    sys.UploadFrame(ch, pic.data(), static_cast<int>(pic.size()), FALSE);
  }

  CCountingWindow win{640, 480};
  CD3DSystem2 sys;
  Counts counts;
};

}  // namespace

TEST_F(PlayerRendererTest, LayoutsPlaceTheirCells) {
  const struct {
    int layout, w, h, row, col;
    RECT expected;
  } cases[] = {
      {1, 320, 240, 0, 0, {160, 120, 480, 360}},  // never enlarged, centred
      {1, 704, 480, 0, 0, {0, 22, 640, 458}},     // 640 x 436: the height truncated
      {1, 1280, 480, 0, 0, {0, 120, 640, 360}},  {2, 320, 240, 0, 0, {0, 0, 640, 480}},
      {3, 320, 240, 1, 1, {320, 240, 640, 480}}, {4, 320, 240, 2, 1, {213, 320, 427, 480}},
      {5, 320, 240, 3, 3, {480, 360, 640, 480}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sys.CreateChannelSurface(0, c.w, c.h));
    sys.SetLayout(c.layout);
    sys.SetSelectedChannel(0);
    const RECT r = sys.CellDestination(c.row, c.col, 0);
    EXPECT_EQ(r.left, c.expected.left) << c.layout << " " << c.w;
    EXPECT_EQ(r.top, c.expected.top) << c.layout << " " << c.w;
    EXPECT_EQ(r.right, c.expected.right) << c.layout << " " << c.w;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.layout << " " << c.w;
  }
  sys.SetLayout(5);
  EXPECT_EQ(sys.CellChannel(2, 3), 11);
  sys.SetLayout(1);
  sys.SetSelectedChannel(7);
  EXPECT_EQ(sys.CellChannel(0, 0), 7);
}

TEST_F(PlayerRendererTest, SearchViewLayoutDrawsNothingUntilItsSizeIsSet) {
  Upload(0, 320, 240, kRed);
  sys.SetLayout(0);
  sys.Render(FALSE);
  EXPECT_EQ(win.last.pixel(320, 240), 0xFF000000u);
  sys.SetSearchViewSize(320, 240);
  sys.Render(FALSE);
  EXPECT_TRUE(Near(win.last.pixel(161, 121), kRed.rgb)) << Hex(win.last.pixel(161, 121));
  EXPECT_TRUE(Near(win.last.pixel(479, 359), kRed.rgb));
  EXPECT_EQ(win.last.pixel(159, 200), 0xFF000000u);
  EXPECT_EQ(win.last.pixel(480, 200), 0xFF000000u);
}

TEST_F(PlayerRendererTest, BothSurfaceFormatsShowTrueColours) {
  for (const bool rgb : {false, true}) {
    CD3DSystem2 r;
    CCountingWindow w(320, 240);
    ASSERT_TRUE(r.Create(&w, 0));
    r.FailSurfaceCreationForTest(rgb, false);
    r.SetLayout(3);
    const Yuv colours[4] = {kRed, kGreen, kBlue, kGrey};
    for (int ch = 0; ch < 4; ++ch) {
      ASSERT_TRUE(r.CreateChannelSurface(ch, 32, 24));
      const auto pic = Yv12(32, 24, colours[ch]);
      r.UploadFrame(ch, pic.data(), static_cast<int>(pic.size()), FALSE);
    }
    EXPECT_EQ(r.IsPlanar(), !rgb);
    r.Render(FALSE);
    const QPoint centres[4] = {{80, 60}, {240, 60}, {80, 180}, {240, 180}};
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_TRUE(Near(w.last.pixel(centres[ch]), colours[ch].rgb))
          << (rgb ? "rgb " : "yv12 ") << ch << " " << Hex(w.last.pixel(centres[ch]));
  }
}

TEST_F(PlayerRendererTest, OddSizedPicturesKeepTheirColours) {
  const struct {
    int w, h;
  } cases[] = {{32, 17}, {34, 15}, {16, 3}, {2, 1}};  // 2 x 1 has no chroma rows: only its bounds count
  sys.SetLayout(2);
  for (const bool rgb : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (rgb ? " rgb" : " yv12"));
      CD3DSystem2 r;
      CCountingWindow w(64, 64);
      ASSERT_TRUE(r.Create(&w, 0));
      r.SetLayout(2);
      r.FailSurfaceCreationForTest(rgb, false);
      ASSERT_TRUE(r.CreateChannelSurface(0, c.w, c.h));
      // An odd height moves the second chroma plane on by a quarter row.
      const size_t luma = size_t(c.w) * c.h, chroma = size_t(c.w / 2) * (c.h / 2), shift = (c.h & 1) ? c.w / 4 : 0;
      std::vector<BYTE> pic(luma + chroma + shift + chroma, kBlue.y);
      std::fill(pic.begin() + luma, pic.begin() + luma + chroma + shift, kBlue.cr);
      std::fill(pic.end() - chroma, pic.end(), kBlue.cb);
      r.UploadFrame(0, pic.data(), static_cast<int>(pic.size()) - 1, FALSE);
      r.Render(FALSE);
      EXPECT_EQ(w.last.pixel(32, 32), 0xFF000000u);  // one byte short: dropped
      r.UploadFrame(0, pic.data(), static_cast<int>(pic.size()), FALSE);
      r.Render(FALSE);
      if (c.h > 1) {
        EXPECT_TRUE(Near(w.last.pixel(32, 16), kBlue.rgb, 12)) << Hex(w.last.pixel(32, 16));
      }
    }
  }
}

TEST_F(PlayerRendererTest, PaddedRowsAreSkippedAndShortPicturesDropped) {
  sys.SetLayout(2);
  ASSERT_TRUE(sys.CreateChannelSurface(0, 32, 40));  // 8 rows of padding to 48
  const int luma = 32 * 40, pad = 32 * 8, chroma = 16 * 20, chromaPad = 32 * 8 / 4;
  std::vector<BYTE> pic(luma + pad + chroma + chromaPad + chroma, 0);
  std::fill(pic.begin(), pic.begin() + luma, kBlue.y);
  std::fill(pic.begin() + luma + pad, pic.begin() + luma + pad + chroma, kBlue.cr);
  std::fill(pic.end() - chroma, pic.end(), kBlue.cb);
  sys.UploadFrame(0, pic.data(), static_cast<int>(pic.size()), TRUE);
  sys.Render(FALSE);
  EXPECT_TRUE(Near(win.last.pixel(320, 240), kBlue.rgb)) << Hex(win.last.pixel(320, 240));
  // A picture shorter than its size says changes nothing.
  const auto red = Yv12(32, 40, kRed);
  sys.UploadFrame(0, red.data(), static_cast<int>(red.size()) - 1, FALSE);
  sys.UploadFrame(0, red.data(), static_cast<int>(red.size()), TRUE);  // padding it does not carry
  sys.Render(FALSE);
  EXPECT_TRUE(Near(win.last.pixel(320, 240), kBlue.rgb));
  sys.UploadFrame(0, red.data(), static_cast<int>(red.size()), FALSE);
  sys.Render(FALSE);
  EXPECT_TRUE(Near(win.last.pixel(320, 240), kRed.rgb));
}

TEST_F(PlayerRendererTest, ZoomKeepsTheCentreAndStaysInsideThePicture) {
  ASSERT_TRUE(sys.CreateChannelSurface(0, 704, 480));
  sys.SetLayout(2);
  sys.ZoomIn(0);
  EXPECT_EQ(sys.ZoomLevel(0), 1);
  EXPECT_EQ(sys.PanOf(0).x, 32);
  EXPECT_EQ(sys.PanOf(0).y, 22);
  EXPECT_TRUE(sys.IsZoomed(0));
  float st[3];
  sys.GetZoomState(0, st);
  EXPECT_FLOAT_EQ(st[0], 32.0f / 704);
  EXPECT_FLOAT_EQ(st[1], 22.0f / 480);
  EXPECT_FLOAT_EQ(st[2], 1.0f / 1.1f);
  for (int i = 0; i < 30; ++i) sys.ZoomIn(0);
  EXPECT_EQ(sys.ZoomLevel(0), 22);
  const POINT top = sys.PanOf(0);
  sys.ZoomIn(0);
  EXPECT_EQ(sys.ZoomLevel(0), 22);
  EXPECT_EQ(sys.PanOf(0).x, top.x);
  // Pan clamps to [0, w - trunc(w / 8)] x [0, h - trunc(h / 8)].
  sys.BeginPan(0);
  sys.Pan(0, 100000, 100000);
  EXPECT_EQ(sys.PanOf(0).x, 704 - 88);
  EXPECT_EQ(sys.PanOf(0).y, 480 - 60);
  sys.Pan(0, -100000, -100000);
  EXPECT_EQ(sys.PanOf(0).x, 0);
  EXPECT_EQ(sys.PanOf(0).y, 0);
  // 64 window pixels at 8x over a 640-wide cell of a 704-wide picture.
  sys.BeginPan(0);
  sys.Pan(0, 64, 0);
  EXPECT_EQ(sys.PanOf(0).x, 9);
  for (int i = 0; i < 30; ++i) sys.ZoomOut(0);
  EXPECT_EQ(sys.ZoomLevel(0), 0);
  EXPECT_EQ(sys.PanOf(0).x, 0);
  sys.ZoomOut(0);
  EXPECT_EQ(sys.ZoomLevel(0), 0);
  EXPECT_FALSE(sys.IsZoomed(0));
}

TEST_F(PlayerRendererTest, ZoomStateWithoutZoomIsTheWholePicture) {
  ASSERT_TRUE(sys.CreateChannelSurface(2, 704, 480));
  sys.ZoomIn(2);
  sys.ZoomIn(5);  // a channel of size 0 x 0
  float st[3] = {9, 9, 9};
  const int channels[] = {16, -1, 5, 2};
  sys.SetNoZoom(2, TRUE);
  for (int ch : channels) {
    st[0] = st[1] = st[2] = 9;
    sys.GetZoomState(ch, st);
    EXPECT_EQ(st[0], 0.0f) << ch;
    EXPECT_EQ(st[1], 0.0f) << ch;
    EXPECT_EQ(st[2], 1.0f) << ch;
  }
  EXPECT_FALSE(sys.IsZoomed(2));
  sys.SetNoZoom(2, FALSE);
  EXPECT_TRUE(sys.IsZoomed(2));
  EXPECT_EQ(sys.DestroyChannelSurface(2), 1);
  EXPECT_FALSE(sys.IsZoomed(2));
  EXPECT_EQ(sys.PanOf(2).x, 0);
}

TEST_F(PlayerRendererTest, ZoomedChannelsShowTheirVisiblePart) {
  // Left half red, right half blue; zoomed far in at the right edge.
  ASSERT_TRUE(sys.CreateChannelSurface(0, 64, 48));
  auto pic = Yv12(64, 48, kRed);
  const auto blue = Yv12(64, 48, kBlue);
  for (int y = 0; y < 48; ++y)
    for (int x = 32; x < 64; ++x) pic[y * 64 + x] = blue[y * 64 + x];
  for (size_t plane = 0; plane < 2; ++plane)
    for (int y = 0; y < 24; ++y)
      for (int x = 16; x < 32; ++x) {
        const size_t at = 64 * 48 + plane * 32 * 24 + y * 32 + x;
        pic[at] = blue[at];
      }
  sys.UploadFrame(0, pic.data(), static_cast<int>(pic.size()), FALSE);
  sys.SetLayout(2);
  for (int i = 0; i < 10; ++i) sys.ZoomIn(0);
  sys.BeginPan(0);
  sys.Pan(0, 100000, 0);
  sys.Render(FALSE);
  EXPECT_TRUE(Near(win.last.pixel(100, 240), kBlue.rgb)) << Hex(win.last.pixel(100, 240));
  sys.Pan(0, -100000, 0);
  sys.Render(FALSE);
  EXPECT_TRUE(Near(win.last.pixel(540, 240), kRed.rgb)) << Hex(win.last.pixel(540, 240));
}

TEST_F(PlayerRendererTest, AChannelWithoutSurfaceStaysBlackAndTheOverlayIsDrawn) {
  sys.SetLayout(3);
  Upload(0, 64, 48, kGreen);
  sys.Render(FALSE);
  EXPECT_EQ(counts.overlays, 1);
  EXPECT_TRUE(Near(win.last.pixel(160, 120), kGreen.rgb));
  EXPECT_EQ(win.last.pixel(480, 120), 0xFF000000u);
  EXPECT_EQ(win.last.pixel(480, 360), 0xFF000000u);
  EXPECT_EQ(win.last.pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(PlayerRendererTest, ACellWhoseSurfaceWentIsBlackOnTheNextTurn) {
  struct Case {
    int layout;
    int gone;               // the channel whose surface goes
    QPoint goneAt, keptAt;  // a point in its cell, and in channel 0's (or -1)
  } cases[] = {
      {2, 0, {320, 240}, {-1, -1}},
      {3, 1, {480, 120}, {160, 120}},
      {4, 1, {320, 80}, {106, 80}},
      {5, 1, {240, 60}, {80, 60}},
  };
  for (const Case& c : cases) {
    sys.SetLayout(c.layout);
    Upload(0, 64, 48, kGreen);
    Upload(1, 64, 48, kRed);
    sys.Render(FALSE);
    ASSERT_NE(win.last.pixel(c.goneAt), 0xFF000000u) << c.layout;
    sys.DestroyChannelSurface(c.gone);
    sys.Render(FALSE);
    EXPECT_EQ(win.last.pixel(c.goneAt), 0xFF000000u) << c.layout;
    if (c.keptAt.x() >= 0) {
      EXPECT_TRUE(Near(win.last.pixel(c.keptAt), kGreen.rgb)) << c.layout;
    }
    EXPECT_EQ(win.last.pixel(1, 1), 0xFFFFFFFFu) << c.layout;  // the overlay
  }
  // An odd window: the back buffer is a column and a row wider than the
  // cells, which stay black.
  CCountingWindow odd{641, 481};
  CD3DSystem2 r;
  ASSERT_TRUE(r.Create(&odd, 0));
  r.SetLayout(3);
  ASSERT_TRUE(r.CreateChannelSurface(3, 64, 48));
  const auto pic = Yv12(64, 48, kRed);
  r.UploadFrame(3, pic.data(), static_cast<int>(pic.size()), FALSE);
  r.Render(FALSE);
  ASSERT_GE(odd.last.width(), 642);
  EXPECT_TRUE(Near(odd.last.pixel(600, 400), kRed.rgb));
  EXPECT_EQ(odd.last.pixel(641, 400), 0xFF000000u);
  EXPECT_EQ(odd.last.pixel(600, 481), 0xFF000000u);
}

TEST_F(PlayerRendererTest, LostSurfacesReleaseAndTheNextUploadRecreates) {
  sys.SetLayout(2);
  Upload(0, 64, 48, kRed);
  sys.Render(FALSE);
  ASSERT_EQ(win.presents, 1);
  sys.Device()->InjectFault(DDERR_SURFACELOST, 1);
  sys.Render(FALSE);
  EXPECT_EQ(win.presents, 1);
  EXPECT_EQ(counts.lost, 1);
  EXPECT_FALSE(sys.IsInitialised());
  sys.Render(FALSE);  // nothing while released
  EXPECT_EQ(win.presents, 1);
  const auto pic = Yv12(64, 48, kBlue);
  sys.UploadFrame(0, pic.data(), static_cast<int>(pic.size()), FALSE);
  EXPECT_TRUE(sys.IsInitialised());
  ASSERT_NE(sys.ChannelSurface(0), nullptr);
  sys.Render(FALSE);
  EXPECT_EQ(win.presents, 2);
  EXPECT_TRUE(Near(win.last.pixel(320, 240), kBlue.rgb));
}

TEST_F(PlayerRendererTest, UnsupportedBlitsResetAtMostOnceInTenSeconds) {
  // Far past any reset an earlier test may have made.
  CQvManualClock clock(QvClock().MonotonicMs() + 1000000);
  QvSetClock(&clock);
  sys.SetLayout(2);
  Upload(0, 64, 48, kRed);
  sys.Device()->InjectFault(DDERR_UNSUPPORTED, 1);
  sys.Render(FALSE);
  EXPECT_EQ(counts.lost, 1);
  EXPECT_EQ(win.presents, 0);
  const auto pic = Yv12(64, 48, kRed);
  sys.UploadFrame(0, pic.data(), static_cast<int>(pic.size()), FALSE);
  clock.Advance(5000);
  sys.Device()->InjectFault(DDERR_UNSUPPORTED, 1);
  sys.Render(FALSE);
  EXPECT_EQ(counts.lost, 1);  // within 10 s: the turn goes on without that blit
  EXPECT_EQ(win.presents, 1);
  EXPECT_TRUE(sys.IsInitialised());
  clock.Advance(5001);
  sys.Device()->InjectFault(DDERR_UNSUPPORTED, 1);
  sys.Render(FALSE);
  EXPECT_EQ(counts.lost, 2);
  QvSetClock(nullptr);
}

TEST_F(PlayerRendererTest, CreateFailsForAMonitorItDidNotFind) {
  CD3DSystem2 r;
  EXPECT_FALSE(r.Create(&win, 99));
  EXPECT_FALSE(r.Create(&win, -1));
  EXPECT_FALSE(r.IsInitialised());
  const auto pic = Yv12(16, 16, kRed);
  r.UploadFrame(0, pic.data(), static_cast<int>(pic.size()), FALSE);  // no window: nothing
  EXPECT_FALSE(r.IsInitialised());
  EXPECT_TRUE(sys.Reattach(&win, 0));
  EXPECT_EQ(counts.lost, 1);
  EXPECT_FALSE(sys.Reattach(&win, 99));
}

TEST_F(PlayerRendererTest, ZoomFromAnotherThreadWhileRendering) {
  sys.SetLayout(3);
  for (int ch = 0; ch < 4; ++ch) Upload(ch, 64, 48, kGrey);
  std::atomic<bool> stop{false};
  std::thread caller([&] {
    for (int i = 0; !stop; ++i) {
      const int ch = i % 4;
      sys.ZoomIn(ch);
      sys.BeginPan(ch);
      sys.Pan(ch, i % 7 - 3, i % 5 - 2);
      sys.SetNoZoom(ch, i % 3 == 0);
      sys.SetSearchViewSize(64 + i % 8, 48);
      float st[3];
      sys.GetZoomState(ch, st);
      EXPECT_GE(st[0], 0.0f);
      EXPECT_LT(st[0], 1.0f);
      if (i % 40 == 39) sys.ResetZoom(ch);
    }
  });
  for (int turn = 0; turn < 40; ++turn) {
    sys.SetLayout(turn % 2 ? 3 : 0);
    sys.Render(FALSE);
  }
  stop = true;
  caller.join();
  EXPECT_EQ(win.presents, 40);
}

TEST_F(PlayerRendererTest, AQueuedPictureIsShownOnTheNextTurnUnlessSomethingLaterCame) {
  // What follows the hand-over before the turn, and the colour the turn
  // shows: the queued picture (green) only when nothing newer for its
  // channel came between.
  enum Then { kNothing, kNewerQueued, kUploaded, kCleared, kResized, kReleased };
  const struct {
    Then then;
    Yuv shown;
  } cases[] = {
      {kNothing, kGreen},
      {kNewerQueued, kBlue},
      {kUploaded, kRed},
      {kCleared, Yuv{0, 128, 128, 0xFF000000u}},
      {kResized, Yuv{0, 128, 128, 0xFF000000u}},
      {kReleased, kBlue},
  };
  sys.SetLayout(2);
  for (const auto& c : cases) {
    Upload(0, 64, 48, kRed);
    sys.Render(FALSE);
    ASSERT_TRUE(Near(win.last.pixel(320, 240), kRed.rgb)) << c.then;
    {
      auto green = Yv12(64, 48, kGreen);
      sys.QueueFrame(0, green.data(), static_cast<int>(green.size()), FALSE);
      std::fill(green.begin(), green.end(), BYTE(0));  // the caller's bytes are its own again
    }
    EXPECT_TRUE(sys.IsQueued(0)) << c.then;
    // Handed over, not yet drawn: the surface on screen is untouched.
    EXPECT_TRUE(Near(win.last.pixel(320, 240), kRed.rgb)) << c.then;
    const auto blue = Yv12(64, 48, kBlue);
    const auto red = Yv12(64, 48, kRed);
    switch (c.then) {
      case kNothing: break;
      case kNewerQueued: sys.QueueFrame(0, blue.data(), static_cast<int>(blue.size()), FALSE); break;
      case kUploaded: sys.UploadFrame(0, red.data(), static_cast<int>(red.size()), FALSE); break;
      case kCleared: sys.ClearChannelSurface(0); break;
      case kResized: ASSERT_TRUE(sys.CreateChannelSurface(0, 32, 24)); break;
      case kReleased:
        // Lost devices take the waiting picture with them; the next one
        // brings the devices back.
        sys.ReleaseAll();
        EXPECT_FALSE(sys.IsQueued(0));
        sys.QueueFrame(0, blue.data(), static_cast<int>(blue.size()), FALSE);
        EXPECT_TRUE(sys.IsInitialised());
        break;
    }
    sys.Render(FALSE);
    EXPECT_FALSE(sys.IsQueued(0)) << c.then;
    EXPECT_TRUE(Near(win.last.pixel(320, 240), c.shown.rgb)) << c.then << " " << std::hex << win.last.pixel(320, 240);
    sys.Render(FALSE);  // taken once: the next turn shows the same
    EXPECT_TRUE(Near(win.last.pixel(320, 240), c.shown.rgb)) << c.then;
  }
  // A short picture is not queued; the one waiting stays.
  const auto green = Yv12(64, 48, kGreen);
  Upload(0, 64, 48, kRed);
  sys.QueueFrame(0, green.data(), static_cast<int>(green.size()), FALSE);
  sys.QueueFrame(0, green.data(), static_cast<int>(green.size()) - 1, FALSE);
  sys.Render(FALSE);
  EXPECT_TRUE(Near(win.last.pixel(320, 240), kGreen.rgb));
}

TEST_F(PlayerRendererTest, QueuedPicturesKeepTheSurfaceFormat) {
  // Once surfaces are RGB, the queue's are too: the colours stay true.
  sys.FailSurfaceCreationForTest(true, false);
  sys.SetLayout(2);
  ASSERT_TRUE(sys.CreateChannelSurface(0, 64, 48));
  ASSERT_FALSE(sys.IsPlanar());
  for (const Yuv& c : {kRed, kGreen, kBlue}) {
    const auto pic = Yv12(64, 48, c);
    sys.QueueFrame(0, pic.data(), static_cast<int>(pic.size()), FALSE);
    sys.Render(FALSE);
    EXPECT_TRUE(Near(win.last.pixel(320, 240), c.rgb)) << std::hex << c.rgb;
  }
}
