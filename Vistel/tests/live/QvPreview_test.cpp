// The preview: channel buffers, down-scaling, fisheye, snapshots, drawing
// through the view managers' snapshots, pause and resume.
#include "Vistel/live/QvPreview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include <thread>
#include <utility>

#include "Vistel/live/SoundDevice.h"
#include "Vistel/live/ViewMgr.h"
#include "Vistel/tests/live/LiveTestSupport.h"
#include "render/RenderTestSupport.h"
#include "support/QtApp.h"

using namespace vistel;
using namespace rendertest;

namespace {

// A sound device that records what reaches it.
class RecordingSound : public chimer::IPlaySound {
 public:
  BOOL Open() override { return ++opens, TRUE; }
  BOOL Close() override { return ++closes, TRUE; }
  BOOL Reset() override {
    log.push_back("reset");
    return TRUE;
  }
  void Play(const BYTE* data, int length, int channels, int bits, int rate) override {
    log.push_back("play " + std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)) + " " +
                  std::to_string(channels) + "/" + std::to_string(bits) + "/" + std::to_string(rate));
  }
  BOOL SetFormat(int, int, int) override { return TRUE; }
  int opens = 0, closes = 0;
  std::vector<std::string> log;
};

template <typename F>
bool Eventually(F f, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class Preview : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    SetSoundDeviceForTest(&sound);
  }
  void TearDown() override { SetSoundDeviceForTest(nullptr); }

  // One output in window, its view manager showing channel ch in 1x1.
  void Bind(CQvPreview& p, CViewMgr& v, CCountingWindow& win, int ch, bool start = false, bool attach = true) {
    v.SetPreview(&p);
    v.Resize(win.m_size.width(), win.m_size.height(), 0);
    v.SetLayoutIndex(0);
    v.NotifyVirtualCamera(livetest::Camera(10));
    v.AssignCameraToPane(0, 0, 0);
    v.SetCameraEntry(1, 10, ch);
    if (!attach) return;
    p.AttachWindow(0, &win, 0, start ? 1 : 0);
    if (!start) p.AllocateBuffers(kMaxChannels);
  }
  QRgb Centre(const CCountingWindow& win) { return win.last.pixel(win.last.width() / 2, win.last.height() / 2); }

  RecordingSound sound;
};

}  // namespace

TEST_F(Preview, WidePicturesAreScaledNarrowOnesCopied) {
  CQvPreview p(1, kMaxChannels);
  p.AllocateBuffers(kMaxChannels);
  struct Case {
    int w, h, storedW, storedH;
  } cases[] = {{2592, 1944, 2048, 1536}, {1920, 1080, 1920, 1080}, {2048, 1536, 2048, 1536}, {4096, 1000, 2048, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto pic = Picture(c.w, c.h, kBlue, true);  // YV12, as decoded
    p.PutVideoFrame(1, pic.data(), c.w, c.h, 1);
    int w = 0, h = 0;
    ASSERT_EQ(p.GetSnapshot(1, 0, nullptr, &w, &h), 1);
    EXPECT_EQ(w, c.storedW);
    EXPECT_EQ(h, c.storedH);
    std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
    ASSERT_EQ(p.GetSnapshot(1, 0, rgb.data(), &w, &h), 1);
    // Blue, green, red order: blue either way, chroma exchanged on the way.
    const size_t mid = (static_cast<size_t>(h / 2) * w + w / 2) * 3;
    EXPECT_TRUE(Near(qRgb(rgb[mid + 2], rgb[mid + 1], rgb[mid]), kBlue.rgb))
        << Hex(qRgb(rgb[mid + 2], rgb[mid + 1], rgb[mid]));
  }
  // Without the exchange the planes are kept as given.
  const auto asIs = Picture(64, 48, kRed);
  p.PutVideoFrame(2, asIs.data(), 64, 48, 0);
  int w = 64, h = 48;
  std::vector<BYTE> rgb(64 * 48 * 3);
  ASSERT_EQ(p.GetSnapshot(2, 0, rgb.data(), &w, &h), 1);
  EXPECT_TRUE(Near(qRgb(rgb[2], rgb[1], rgb[0]), kRed.rgb));
}

TEST_F(Preview, SnapshotSizesAndRefusals) {
  CQvPreview p(1, kMaxChannels);
  int w = 5, h = 6;
  // Before the tables exist: dropped, nothing answered.
  const auto pic = Picture(64, 48, kGreen, true);
  p.PutVideoFrame(0, pic.data(), 64, 48, 1);
  EXPECT_EQ(p.GetSnapshot(0, 0, nullptr, &w, &h), 0);
  p.AllocateBuffers(kMaxChannels);
  EXPECT_EQ(p.GetSnapshot(0, 0, nullptr, &w, &h), 1);
  EXPECT_EQ(w, 0);
  p.PutVideoFrame(0, pic.data(), 64, 48, 1);
  p.PutVideoFrame(-1, pic.data(), 64, 48, 1);
  p.PutVideoFrame(128, pic.data(), 64, 48, 1);
  p.PutVideoFrame(0, pic.data(), 0, 48, 1);  // no size: kept
  ASSERT_EQ(p.GetSnapshot(0, 0, nullptr, &w, &h), 1);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  std::vector<BYTE> small(63 * 48 * 3);
  w = 63;
  h = 48;
  EXPECT_EQ(p.GetSnapshot(0, 0, small.data(), &w, &h), 0);
  EXPECT_EQ(w, 63);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(p.GetSnapshot(128, 0, nullptr, &w, &h), 0);
  EXPECT_EQ(p.GetSnapshot(-1, 0, nullptr, &w, &h), 0);
  p.ClearChannel(0);
  ASSERT_EQ(p.GetSnapshot(0, 0, nullptr, &w, &h), 1);
  EXPECT_EQ(w, 0);
}

TEST_F(Preview, FisheyeSetsUpOnTheStoredSizeAndResetsOnAChange) {
  CQvPreview p(1, kMaxChannels);
  p.AllocateBuffers(kMaxChannels);
  EXPECT_EQ(p.IsImmerVisionEnabled(4), 0);
  EXPECT_EQ(p.SetImmerVisionMode(4, 1), 1);
  EXPECT_EQ(p.SetImmerVisionMode(128, 1), 0);
  const auto big = Picture(2592, 1944, kGrey, true);
  p.PutVideoFrame(4, big.data(), 2592, 1944, 1);
  ASSERT_EQ(p.IsImmerVisionEnabled(4), 1) << "set up for the stored 2048 x 1536";
  EXPECT_FALSE(p.PostProcess(4)->IsSizeChanged(2048, 1536));
  // Further pictures of the size are de-warped in place.
  p.PutVideoFrame(4, big.data(), 2592, 1944, 1);
  EXPECT_EQ(p.IsImmerVisionEnabled(4), 1);
  int type = -1;
  EXPECT_EQ(p.GetImmerVisionViewType(4, &type), 1);
  EXPECT_EQ(p.SetImmerVisionPosition(4, 10.0f, 5, 90, 0, 2), 1);
  // Another stored size: torn down.
  const auto other = Picture(640, 480, kGrey, true);
  p.PutVideoFrame(4, other.data(), 640, 480, 1);
  EXPECT_EQ(p.IsImmerVisionEnabled(4), 0);
  EXPECT_EQ(p.GetImmerVisionViewType(4, &type), 0);
  EXPECT_EQ(p.SetImmerVisionPosition(4, 10.0f, 5, 90, 0, 2), 0) << "only while set up";
  int values[15] = {};
  EXPECT_EQ(p.GetImmerVisionViewPosition(4, values), 1);
  EXPECT_EQ(p.SetImmerVisionViewPosition(4, values), 1);
  EXPECT_EQ(p.GetImmerVisionViewPosition(200, values), 0);
}

TEST_F(Preview, DrawsNothingBeforeASnapshotThenTheColourOfTheChannel) {
  CCountingWindow win(160, 120);
  CQvPreview p(1, kMaxChannels);
  p.AttachWindow(0, &win, 0, 0);
  p.AllocateBuffers(kMaxChannels);
  const auto red = Picture(64, 48, kRed, true);  // YV12: luma, Cr, Cb
  p.PutVideoFrame(3, red.data(), 64, 48, 1);
  p.Render();
  EXPECT_EQ(win.presents, 0) << "no view manager yet";
  CViewMgr v;
  Bind(p, v, win, 3, false, false);
  p.Render();
  ASSERT_EQ(win.presents, 1);
  EXPECT_EQ(p.LayoutIndexOf(0), 0);
  EXPECT_TRUE(Near(Centre(win), kRed.rgb)) << Hex(Centre(win));
  EXPECT_FALSE(p.IsPending(0, 3));
  // A size change gets a new buffer, and the next snapshot carries it.
  const auto bigger = Picture(128, 96, kGreen, true);
  p.PutVideoFrame(3, bigger.data(), 128, 96, 1);
  EXPECT_TRUE(p.IsPending(0, 3));
  p.Render();
  EXPECT_EQ(v.GetVirtualCameraAt(0)->Width, 128u);
  EXPECT_TRUE(Near(Centre(win), kGreen.rgb)) << Hex(Centre(win));
  // Sound: reset only when asked; the device opened with the tables.
  EXPECT_EQ(sound.opens, 1);
  const BYTE pcm[2] = {'a', 'b'};
  p.PlayAudio(pcm, 2, 1, 16, 8000, 1);
  p.PlayAudio(pcm, 2, 2, 8, 16000, 0);
  EXPECT_EQ(sound.log, std::vector<std::string>({"reset", "play ab 1/16/8000", "play ab 2/8/16000"}));
}

TEST_F(Preview, PauseHoldsDrawingAndResumeShowsTheNewestPicture) {
  CViewMgr v;
  int closesAfter = 0;
  {
    // The window outlives the preview, whose thread presents to it.
    CCountingWindow win(160, 120);
    CQvPreview p(1, kMaxChannels);
    const auto red = Picture(64, 48, kRed, true);
    const auto blue = Picture(64, 48, kBlue, true);
    Bind(p, v, win, 0, true);  // the first attachment starts the thread
    p.PutVideoFrame(0, red.data(), 64, 48, 1);
    ASSERT_TRUE(Eventually([&] { return p.RenderedTicks() > 2 && !p.IsPending(0, 0); }));
    EXPECT_EQ(p.CallWorker(kPreviewPause), 0u);
    const uint64_t held = p.RenderedTicks();
    p.PutVideoFrame(0, blue.data(), 64, 48, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(p.RenderedTicks(), held);
    EXPECT_TRUE(p.IsPending(0, 0)) << "kept for later";
    EXPECT_EQ(p.CallWorker(kPreviewResume), 0u);
    ASSERT_TRUE(Eventually([&] { return !p.IsPending(0, 0); }));
    ASSERT_TRUE(Eventually([&] { return p.RenderedTicks() > held + 1; }));
    EXPECT_TRUE(Near(Centre(win), kBlue.rgb)) << Hex(Centre(win));
    p.KeepSoundDevice();
    closesAfter = sound.closes;
  }
  EXPECT_EQ(sound.closes, closesAfter) << "kept open when asked";
  { CQvPreview q(1, kMaxChannels); }
  EXPECT_EQ(sound.closes, closesAfter + 1);
}

namespace {

// A counting window that can ask for a frame, as the screen window does
// when its overlay changes.
class AskingWindow : public CCountingWindow {
 public:
  using CCountingWindow::CCountingWindow;
  bool TakeRedrawRequest() override { return std::exchange(ask, false); }
  bool ask = false;
};

}  // namespace

TEST_F(Preview, IdleTicksPresentNothingAndEachChangePresentsOnce) {
  AskingWindow win(160, 120);
  CQvPreview p(1, kMaxChannels);
  CViewMgr v;
  Bind(p, v, win, 2);
  const auto red = Picture(64, 48, kRed, true);
  const auto blue = Picture(64, 48, kBlue, true);
  p.PutVideoFrame(2, red.data(), 64, 48, 1);
  p.Render();
  ASSERT_EQ(win.presents, 1);
  const struct {
    const char* what;
    std::function<void()> change;
    QRgb centre;
  } cases[] = {
      {"nothing", [] {}, kRed.rgb},
      {"a new picture in the pane", [&] { p.PutVideoFrame(2, blue.data(), 64, 48, 1); }, kBlue.rgb},
      {"a picture of a channel no pane shows", [&] { p.PutVideoFrame(5, red.data(), 64, 48, 1); }, kBlue.rgb},
      {"the window's overlay", [&] { win.ask = true; }, kBlue.rgb},
      {"an asked redraw", [&] { p.Redraw(0); }, kBlue.rgb},
      {"an asked redraw of every output", [&] { p.Redraw(-1); }, kBlue.rgb},
      {"a redraw of another output", [&] { p.Redraw(1); }, kBlue.rgb},
      {"the layout", [&] { v.SetLayoutIndex(1); }, 0xFF000000},
      {"a cleared channel", [&] { p.ClearChannel(2); }, 0xFF000000},
  };
  const int expected[] = {0, 1, 0, 1, 1, 1, 0, 1, 1};
  static_assert(sizeof expected / sizeof *expected == sizeof cases / sizeof *cases, "one count a case");
  for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
    const int before = win.presents;
    cases[i].change();
    for (int tick = 0; tick < 10; ++tick) p.Render();
    EXPECT_EQ(win.presents - before, expected[i]) << cases[i].what;
    if (expected[i] != 0) {
      EXPECT_TRUE(Near(Centre(win), cases[i].centre)) << cases[i].what << " " << Hex(Centre(win));
    }
  }
  EXPECT_EQ(p.RenderedTicks(), 1u + 10u * (sizeof cases / sizeof *cases)) << "every tick looked";
  EXPECT_EQ(p.PresentedFrames(), static_cast<uint64_t>(win.presents));
}

// Pictures that come closer together than a tick are each drawn, in order;
// a third before the tick replaces the second, as live shows the newest; a
// picture of a new size is never followed by an older one; a snapshot
// takes the newest, drawn or not.
TEST_F(Preview, PicturesComingWithinOneTickAreDrawnInOrder) {
  const auto red = Picture(64, 48, kRed, true), blue = Picture(64, 48, kBlue, true);
  const auto green = Picture(64, 48, kGreen, true), bigGreen = Picture(128, 96, kGreen, true);
  struct Put {
    const std::vector<BYTE>* picture;
    int w, h;
  };
  const struct {
    const char* what;
    std::vector<Put> puts;
    std::vector<QRgb> drawn;
  } cases[] = {
      {"one", {{&red, 64, 48}}, {kRed.rgb}},
      {"two", {{&red, 64, 48}, {&blue, 64, 48}}, {kRed.rgb, kBlue.rgb}},
      {"three", {{&red, 64, 48}, {&blue, 64, 48}, {&green, 64, 48}}, {kRed.rgb, kGreen.rgb}},
      {"a new size", {{&red, 64, 48}, {&bigGreen, 128, 96}}, {kGreen.rgb}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCountingWindow win(160, 120);
    CQvPreview p(1, kMaxChannels);
    CViewMgr v;
    Bind(p, v, win, 2);
    for (const Put& put : c.puts) p.PutVideoFrame(2, put.picture->data(), put.w, put.h, 1);
    std::vector<BYTE> rgb(128 * 96 * 3);
    int w = c.puts.back().w, h = c.puts.back().h;
    ASSERT_EQ(p.GetSnapshot(2, 0, rgb.data(), &w, &h), 1);
    const size_t mid = (static_cast<size_t>(h / 2) * w + w / 2) * 3;
    const QRgb newest = qRgb(rgb[mid + 2], rgb[mid + 1], rgb[mid]);
    EXPECT_TRUE(Near(newest, c.drawn.back())) << "snapshot " << Hex(newest);
    std::vector<QRgb> drawn;
    for (int tick = 0; tick < 6; ++tick) {
      const int before = win.presents;
      p.Render();
      if (win.presents != before) drawn.push_back(Centre(win));
    }
    ASSERT_EQ(drawn.size(), c.drawn.size());
    for (size_t k = 0; k < drawn.size(); ++k)
      EXPECT_TRUE(Near(drawn[k], c.drawn[k])) << "draw " << k << ": " << Hex(drawn[k]);
  }
}

namespace {

// A counting window that notes when each frame was presented.
class TimingWindow : public CCountingWindow {
 public:
  using CCountingWindow::CCountingWindow;
  void Present(const QImage& frame) override {
    CCountingWindow::Present(frame);
    std::lock_guard<std::mutex> lock(mu);
    times.push_back(std::chrono::steady_clock::now());
  }
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> times;
};

}  // namespace

// Pictures 50 ms apart are each shown for about 50 ms. A fixed 33 ms tick
// would show every other one for two of its steps (66 ms) and the next for
// one.
TEST_F(Preview, EachPictureIsDrawnAsItComesNotOnATicksStep) {
  constexpr int kPictures = 24;
  constexpr auto kGap = std::chrono::milliseconds(50);
  // The window and the view manager outlive the preview's thread.
  TimingWindow win(160, 120);
  CViewMgr v;
  std::vector<std::chrono::steady_clock::time_point> times;
  uint64_t behind = 0;
  {
    CQvPreview p(1, kMaxChannels);
    Bind(p, v, win, 0, true);
    const auto red = Picture(64, 48, kRed, true), blue = Picture(64, 48, kBlue, true);
    auto due = std::chrono::steady_clock::now() + kGap;
    for (int i = 0; i < kPictures; ++i) {
      std::this_thread::sleep_until(due);
      p.PutVideoFrame(0, (i % 2 ? blue : red).data(), 64, 48, 1);
      // A step after this one at the soonest: a sender kept off the
      // processor sends no burst.
      due = std::max(due, std::chrono::steady_clock::now()) + kGap;
    }
    ASSERT_TRUE(Eventually([&] { return !p.IsPending(0, 0); }));
    behind = p.ReplacedBehind();
    std::lock_guard<std::mutex> lock(win.mu);
    times = win.times;
  }
  // Pictures a step apart, each due within the pacer's most delay, are
  // replaced unseen only while the drawing thread is kept off the loaded
  // machine, after the one ahead of them was due.
  ASSERT_GE(times.size() + behind, static_cast<size_t>(kPictures - 2))
      << "every picture shown; " << behind << " replaced while the thread was behind";
  // The first present may be the empty window's; holds between pictures.
  int longHolds = 0;
  std::string holds;
  const size_t shown = kPictures - 2;
  const size_t first = times.size() > shown ? times.size() - shown : 0;
  for (size_t i = first + 1; i < times.size(); ++i) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
    holds += std::to_string(ms) + " ";
    if (ms >= 62) ++longHolds;
  }
  // A stall of the loaded machine may stretch one or two, and the picture
  // before each one replaced while the thread was behind is held two steps.
  EXPECT_LE(longHolds, 2 + static_cast<int>(behind)) << "holds (ms): " << holds;
}

// Pictures that come unevenly (50 ms, then 16: a key picture that decodes
// long and the one right behind it) are shown an even step apart, each
// within the jitter room after it came; drawn as they come, they would be
// held 50 and 16 ms by turns.
TEST_F(Preview, UnevenArrivalsAreShownAtAnEvenStep) {
  // The first half second teaches the pacer the stream: on a loaded
  // machine, whose own delays come with the arrivals, it takes that long.
  constexpr int kPictures = 60, kLearn = 16;
  TimingWindow win(160, 120);
  CViewMgr v;
  std::vector<std::chrono::steady_clock::time_point> puts, times;
  uint64_t behind = 0;
  {
    CQvPreview p(1, kMaxChannels);
    Bind(p, v, win, 0, true);
    const auto red = Picture(64, 48, kRed, true), blue = Picture(64, 48, kBlue, true);
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    for (int i = 0; i < kPictures; ++i) {
      std::this_thread::sleep_until(due);
      puts.push_back(std::chrono::steady_clock::now());
      p.PutVideoFrame(0, (i % 2 ? blue : red).data(), 64, 48, 1);
      // As in the test above: no burst after the sender was kept off.
      due = std::max(due, std::chrono::steady_clock::now()) + std::chrono::milliseconds(i % 2 ? 50 : 16);
    }
    ASSERT_TRUE(Eventually([&] { return !p.IsPending(0, 0); }));
    behind = p.ReplacedBehind();
    std::lock_guard<std::mutex> lock(win.mu);
    times = win.times;
  }
  // Any two arrivals take 66 ms, more than the pacer's most delay: a
  // picture is replaced unseen only while the drawing thread is behind, or
  // by a pacer that holds one past the next ones' arrival.
  ASSERT_GE(times.size() + behind, static_cast<size_t>(kPictures - 2))
      << "every picture shown; " << behind << " replaced while the thread was behind";
  int uneven = 0;
  std::string holds;
  for (size_t i = kLearn; i < times.size(); ++i) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
    holds += std::to_string(ms) + " ";
    if (ms < 25 || ms > 42) ++uneven;
    // Shown at most the jitter room (and the machine's delay) after the
    // newest picture that had come by then.
    const auto newest = std::upper_bound(puts.begin(), puts.end(), times[i]);
    ASSERT_NE(newest, puts.begin());
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - *std::prev(newest)).count();
    EXPECT_LE(late, 60) << "present " << i << " after its picture came";
  }
  // A stall of the loaded machine may put a few out of step.
  EXPECT_LE(uneven, 6) << "holds (ms): " << holds;
}

// A picture that came while the one before was still undrawn is drawn
// right after it (a moment later, for the window to paint the first), not
// when the thread next looks for changes of its own.
TEST_F(Preview, APictureQueuedBehindAnotherIsDrawnRightAfterIt) {
  TimingWindow win(160, 120);
  CViewMgr v;
  std::chrono::steady_clock::time_point put;
  std::vector<std::chrono::steady_clock::time_point> times;
  {
    CQvPreview p(1, kMaxChannels);
    Bind(p, v, win, 0, true);
    const auto red = Picture(64, 48, kRed, true), blue = Picture(64, 48, kBlue, true);
    // The empty window's first frame is out of the way.
    ASSERT_TRUE(Eventually([&] { return p.RenderedTicks() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t before = 0;
    {
      std::lock_guard<std::mutex> lock(win.mu);
      before = win.times.size();
    }
    put = std::chrono::steady_clock::now();
    p.PutVideoFrame(0, red.data(), 64, 48, 1);
    p.PutVideoFrame(0, blue.data(), 64, 48, 1);
    ASSERT_TRUE(Eventually([&] {
      std::lock_guard<std::mutex> lock(win.mu);
      return win.times.size() >= before + 2;
    }));
    std::lock_guard<std::mutex> lock(win.mu);
    times.assign(win.times.begin() + static_cast<long>(before), win.times.end());
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(times[1] - put).count();
  EXPECT_LT(ms, 150) << "the second picture came " << ms << " ms after it was put";
  EXPECT_TRUE(Near(Centre(win), kBlue.rgb)) << Hex(Centre(win));
}

// A picture left undrawn when the tables are made again (its flags to draw
// cleared) does not keep the thread drawing in a loop: it waits for the
// next picture, looking a few times a second.
TEST_F(Preview, AnUndrawnPictureWithNothingToDrawItOnLetsTheThreadSleep) {
  CCountingWindow win(160, 120);
  CViewMgr v;
  CQvPreview p(1, kMaxChannels);
  Bind(p, v, win, 0, true);
  const auto red = Picture(64, 48, kRed, true);
  ASSERT_EQ(p.CallWorker(kPreviewPause), 0u);
  p.PutVideoFrame(0, red.data(), 64, 48, 1);
  p.AllocateBuffers(kMaxChannels);
  ASSERT_EQ(p.CallWorker(kPreviewResume), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t before = p.RenderedTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_LE(p.RenderedTicks() - before, 20u) << "draws in a second";
}

namespace {

// The view manager's snapshot, with a picture of a channel put by another
// thread's hand while the first one is taken (after the draw read the
// channels' sizes): a decoder delivering a first picture mid-draw.
struct LateFirstPicture {
  CViewMgr* view;
  CQvPreview* preview;
  int channel;
  const std::vector<BYTE>* picture;
  int calls = 0;
  static int Snapshot(LayoutSnapshot* out, const unsigned* widths, const unsigned* heights, int force, int output,
                      void* user) {
    auto* self = static_cast<LateFirstPicture*>(user);
    if (self->calls++ == 0) self->preview->PutVideoFrame(self->channel, self->picture->data(), 64, 48, 1);
    return CViewMgr::SnapshotCallback(out, widths, heights, force, output, self->view);
  }
};

}  // namespace

// A channel's first picture (a new size) is shown in every pane of every
// output that shows the channel, whenever it comes: also while a draw is
// between reading the sizes and taking the snapshots, and on an output
// after the first. A pane whose layout kept the size it had before the
// picture (none) stays black while the channel plays.
TEST_F(Preview, AFirstPictureIsShownOnEveryOutputWhenEverItComes) {
  const auto red = Picture(64, 48, kRed, true);
  {
    SCOPED_TRACE("put while the draw takes its snapshot");
    CCountingWindow win(160, 120);
    CQvPreview p(1, kMaxChannels);
    CViewMgr v;
    Bind(p, v, win, 2);
    LateFirstPicture late{&v, &p, 2, &red};
    p.RegisterViewMgr(&LateFirstPicture::Snapshot, &late, 0);
    for (int tick = 0; tick < 6; ++tick) p.Render();
    EXPECT_EQ(late.calls, 6);
    EXPECT_EQ(v.GetVirtualCameraAt(0)->Width, 64u);
    EXPECT_TRUE(Near(Centre(win), kRed.rgb)) << Hex(Centre(win));
  }
  {
    SCOPED_TRACE("two outputs");
    CCountingWindow win0(160, 120), win1(160, 120);
    CQvPreview p(2, kMaxChannels);
    CViewMgr v0, v1;
    Bind(p, v0, win0, 2);
    v1.SetPreview(&p);
    v1.Resize(160, 120, 1);
    v1.SetLayoutIndex(0);
    v1.NotifyVirtualCamera(livetest::Camera(10));
    v1.AssignCameraToPane(0, 0, 0);
    v1.SetCameraEntry(1, 10, 2);
    p.AttachWindow(1, &win1, 0, 0);
    p.Render();  // both layouts taken before the channel has a picture
    p.PutVideoFrame(2, red.data(), 64, 48, 1);
    for (int tick = 0; tick < 6; ++tick) p.Render();
    EXPECT_TRUE(Near(Centre(win0), kRed.rgb)) << Hex(Centre(win0));
    EXPECT_TRUE(Near(Centre(win1), kRed.rgb)) << "the second output " << Hex(Centre(win1));
  }
}

namespace {

// A picture of colour c in a pool's buffer, as a decoder hands one over.
clientkit::CDecodedPicture Handed(clientkit::CPicturePool& pool, int w, int h, const Yuv& c) {
  BYTE* bits = nullptr;
  clientkit::CDecodedPicture p = pool.Take(w, h, &bits);
  const auto planes = Picture(w, h, c);  // luma, Cb, Cr
  std::copy(planes.begin(), planes.end(), bits);
  return p;
}

}  // namespace

// A handed-over picture is drawn from where it lies, on every output, and
// its memory goes back to its maker only once a newer picture is drawn in
// its place (never while a window may still draw it again).
TEST_F(Preview, AHandedOverPictureIsDrawnInPlaceAndLetGoOnceReplaced) {
  CCountingWindow win(160, 120);
  CQvPreview p(1, kMaxChannels);
  CViewMgr v;
  Bind(p, v, win, 3);
  auto pool = clientkit::CPicturePool::Make();
  clientkit::CDecodedPicture red = Handed(*pool, 64, 48, kRed);
  const BYTE* redBits = red.luma;
  p.PutVideoPicture(3, red);
  red.Reset();
  p.Render();
  ASSERT_EQ(win.presents, 1);
  EXPECT_TRUE(Near(Centre(win), kRed.rgb)) << Hex(Centre(win));
  const clientkit::SImageView* shown = p.RenderSystem(0)->PictureView(3);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->bits, redBits) << "drawn where the decoder left it, not copied";
  EXPECT_EQ(pool->Idle(), 0u) << "held while the window shows it";
  // The window asks for a frame again: the same picture, still held.
  p.Redraw(0);
  p.Render();
  EXPECT_TRUE(Near(Centre(win), kRed.rgb)) << Hex(Centre(win));
  EXPECT_EQ(pool->Idle(), 0u);
  p.PutVideoPicture(3, Handed(*pool, 64, 48, kGreen));
  p.Render();
  EXPECT_TRUE(Near(Centre(win), kGreen.rgb)) << Hex(Centre(win));
  EXPECT_EQ(pool->Idle(), 1u) << "the red one's buffer came back";
  int w = 64, h = 48;
  std::vector<BYTE> rgb(64 * 48 * 3);
  ASSERT_EQ(p.GetSnapshot(3, 0, rgb.data(), &w, &h), 1);
  EXPECT_TRUE(Near(qRgb(rgb[2], rgb[1], rgb[0]), kGreen.rgb));
}

// A handed-over picture to be scaled down or de-warped is written into the
// channel's own buffer: the decoder's frame is never written.
TEST_F(Preview, AHandedOverPictureToScaleOrDewarpIsWrittenIntoABufferOfTheChannels) {
  CQvPreview p(1, kMaxChannels);
  p.AllocateBuffers(kMaxChannels);
  auto pool = clientkit::CPicturePool::Make();
  const clientkit::CDecodedPicture wide = Handed(*pool, 2592, 1944, kBlue);
  const std::vector<BYTE> before(wide.luma, wide.luma + 2592 * 1944 * 3 / 2);
  p.PutVideoPicture(1, wide);
  int w = 0, h = 0;
  ASSERT_EQ(p.GetSnapshot(1, 0, nullptr, &w, &h), 1);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 1536);
  std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
  ASSERT_EQ(p.GetSnapshot(1, 0, rgb.data(), &w, &h), 1);
  const size_t mid = (static_cast<size_t>(h / 2) * w + w / 2) * 3;
  EXPECT_TRUE(Near(qRgb(rgb[mid + 2], rgb[mid + 1], rgb[mid]), kBlue.rgb));
  // Fisheye: set up on the first, de-warping the next in place.
  EXPECT_EQ(p.SetImmerVisionMode(4, 1), 1);
  const clientkit::CDecodedPicture grey = Handed(*pool, 640, 480, kGrey);
  p.PutVideoPicture(4, grey);
  ASSERT_EQ(p.IsImmerVisionEnabled(4), 1);
  p.PutVideoPicture(4, grey);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), wide.luma)) << "the wide picture was written";
  const auto plainGrey = Picture(640, 480, kGrey);
  std::vector<BYTE> now(plainGrey.size());
  grey.CopyTo(now.data());
  EXPECT_TRUE(now == plainGrey) << "the de-warped picture was written";
}

// The 1x1 pane's picture lies inside the pane's frame, whole, and is made
// at the size it is shown at: 1:1 when the inner rectangle is the
// picture's size, the 2x2 averages at exactly half, scaled otherwise; the
// frame's ring is left to the frame (black here: no overlay draws it).
TEST_F(Preview, TheSinglePanesPictureFillsTheInsideOfItsFrameAtItsOwnSize) {
  constexpr int kW = 160, kH = 120, f = kPaneFrameWidth;
  // Luma noise on grey chroma: every channel of a pixel is its luma through
  // the limited range, so a pixel moved by a scaling pass shows.
  std::vector<BYTE> pic(kW * kH * 3 / 2, 128);
  unsigned seed = 7;
  for (int i = 0; i < kW * kH; ++i) {
    seed = seed * 1103515245u + 12345u;
    pic[static_cast<size_t>(i)] = static_cast<BYTE>(64 + ((seed >> 16) & 127));
  }
  auto shown = [](int y) { return std::clamp((y - 16) * 255 / 219, 0, 255); };
  auto luma = [&](int x, int y) { return static_cast<int>(pic[static_cast<size_t>(y) * kW + static_cast<size_t>(x)]); };
  auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
  enum class Made { kOneToOne, kHalf, kScaled };
  const struct {
    int innerW, innerH;
    Made made;
  } cases[] = {{kW, kH, Made::kOneToOne}, {kW / 2, kH / 2, Made::kHalf}, {200, 150, Made::kScaled}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.innerW) + "x" + std::to_string(c.innerH));
    CCountingWindow win(c.innerW + 2 * f, c.innerH + 2 * f);
    CQvPreview p(1, kMaxChannels);
    CViewMgr v;
    Bind(p, v, win, 3);
    p.PutVideoFrame(3, pic.data(), kW, kH, 1);
    p.Render();
    ASSERT_EQ(win.presents, 1);
    ASSERT_EQ(win.last.size(), QSize(c.innerW + 2 * f, c.innerH + 2 * f));
    long ring = 0, off = 0, dark = 0;
    long long sum = 0;
    for (int y = 0; y < win.last.height(); ++y)
      for (int x = 0; x < win.last.width(); ++x) {
        const QRgb got = win.last.pixel(x, y);
        const int ix = x - f, iy = y - f;
        if (ix < 0 || iy < 0 || ix >= c.innerW || iy >= c.innerH) {
          ring += (got & 0xFFFFFF) != 0;
          continue;
        }
        dark += qGreen(got) < 40;
        sum += qGreen(got);
        int want = -1;
        if (c.made == Made::kOneToOne) want = shown(luma(ix, iy));
        if (c.made == Made::kHalf)
          want = shown(avg(avg(luma(2 * ix, 2 * iy), luma(2 * ix, 2 * iy + 1)),
                           avg(luma(2 * ix + 1, 2 * iy), luma(2 * ix + 1, 2 * iy + 1))));
        if (want >= 0 && !Near(got, qRgb(want, want, want), 2)) ++off;
      }
    EXPECT_EQ(ring, 0) << "the picture reaches under the frame";
    EXPECT_EQ(dark, 0) << "the picture does not fill the inside of the frame";
    EXPECT_EQ(off, 0) << "pixels not the picture's own at this size";
    // Scaled, the picture keeps its brightness (luma 127.5 on average).
    EXPECT_NEAR(static_cast<double>(sum) / (c.innerW * c.innerH), shown(128), 3.0);
  }
}
