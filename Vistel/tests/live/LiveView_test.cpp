// The live engine against a scripted live peer: channels opened on the
// worker, the client form, the queue's limits, the viewer's messages,
// pictures reaching the panes in their colours, sound routing.
#include "Vistel/live/LiveView.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Vistel/live/SoundDevice.h"
#include "Vistel/tests/live/LiveTestSupport.h"
#include "base/QvClock.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/WaveOut.h"
#include "codec/CodecFixtures.h"
#include "formats/PacketType.h"
#include "render/RenderTestSupport.h"
#include "support/QtApp.h"
#include "support/ScriptedLivePeer.h"

using namespace vistel;
using clienttest::CScriptedLivePeer;
using clienttest::LiveCamera;
namespace ck = clientkit;

namespace {

// One solid red JPEG (64 x 48), made once.
const codectest::Bytes& RedJpeg() {
  static codectest::Bytes jpeg = [] {
    const std::string path = codectest::TempDir() + "/live_red.jpg";
    codectest::Run({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=red:size=64x48:rate=1", "-frames:v", "1",
                    "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-f", "mjpeg", path});
    return codectest::ReadFile(path);
  }();
  return jpeg;
}

std::string Str(const codectest::Bytes& b) { return std::string(b.begin(), b.end()); }

LiveCamera MjpegCamera() {
  LiveCamera cam;
  cam.header = Str(codectest::StreamHeader("QVMJ", 64, 48));
  return cam;
}

std::string RedFrame() { return Str(codectest::Packet(kPACKET_TYPE_I, 100, RedJpeg())); }

// Play and Reset write to one log, so a test can check the order of resets and sound as well as
// their content.
class RecordingSound : public chimer::IPlaySound {
 public:
  BOOL Open() override { return TRUE; }
  BOOL Close() override { return TRUE; }
  BOOL Reset() override {
    std::lock_guard<std::mutex> g(mu);
    log.push_back("reset");
    return TRUE;
  }
  void Play(const BYTE* data, int length, int, int, int) override {
    std::lock_guard<std::mutex> g(mu);
    log.push_back(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
  }
  BOOL SetFormat(int, int, int) override { return TRUE; }
  std::mutex mu;
  std::vector<std::string> log;
};

// For WM_LIVE_CONNECT_RESULT lParam is 1 when the channel opened and 0 when it failed.
struct Message {
  UINT msg;
  int channel;
  int lParam;
};

// Each test holds its engine as a local, so the engine is gone before TearDown destroys the
// message window and takes the sound device away, and before the peer and the output window go
// with the fixture.
class Engine : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    SetSoundDeviceForTest(&sound);
    wnd = ck::CreateMessageWindow(loop, [this](ck::HWND, UINT msg, ck::WPARAM w, ck::LPARAM l) -> ck::LRESULT {
      // A posted message lands here only when the loop dispatches, so Count sees it only after
      // Pump or PumpUntil has run.
      messages.push_back({msg, static_cast<int>(w), static_cast<int>(l)});
      return 0;
    });
  }
  void TearDown() override {
    ck::DestroyMessageWindow(wnd);
    SetSoundDeviceForTest(nullptr);
  }
  // An engine with one output on win, started, reporting to wnd.
  void Open(CLiveView& e, bool start = true, int width = 160, int height = 120) {
    win = std::make_unique<rendertest::CCountingWindow>(width, height);
    e.Initialize(1);
    // Without Start the worker carries nothing out, and a test can look at the queue as the
    // requests pile up.
    if (start) e.Start();
    e.SetNotifyWindow(wnd);
    ASSERT_EQ(e.SetDisplayWindow(win.get(), wnd, 0, 0), 1);
  }
  // With post 0 the call waits and returns the result: 0 for an opened channel, else a code such
  // as 600 or 606. With post 1 the result comes later as WM_LIVE_CONNECT_RESULT.
  int Connect(CLiveView& e, int channel, const std::string& name, int post = 0) {
    return e.Connect(77, channel, CScriptedLivePeer::Url(name).c_str(), peer.Port(), post, 0, 0, 1);
  }
  // Dispatches messages for ms.
  void Pump(int ms) {
    // Waits read the real steady clock, so a manual clock set by a test cannot freeze them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      loop.DispatchPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Returns true as soon as f holds and false once ms have passed. f is tried before each
  // dispatch, so it may run many times, and one that sends a frame sends one on each try.
  template <typename F>
  bool PumpUntil(F f, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop.DispatchPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // A negative lParam matches any value, so a count for a particular value works for zero and up
  // only.
  int Count(UINT msg, int channel, int lParam = -1) {
    int n = 0;
    for (const Message& m : messages)
      if (m.msg == msg && m.channel == channel && (lParam < 0 || m.lParam == lParam)) ++n;
    return n;
  }
  QRgb Centre() { return win->last.isNull() ? 0 : win->last.pixel(win->last.width() / 2, win->last.height() / 2); }

  RecordingSound sound;
  CScriptedLivePeer peer;
  ck::CMessageLoop loop;
  ck::HWND wnd = 0;
  std::vector<Message> messages;
  std::unique_ptr<rendertest::CCountingWindow> win;
};

}  // namespace

// The camera is tied together in three steps: the record with key 10 on server 1 enters the list,
// list position 0 goes to pane 3, and SetCameraEntry links server 1, key 10 to channel 5, the one
// Connect opens.
TEST_F(Engine, ARedCameraShowsRedInItsPane) {
  ASSERT_FALSE(RedJpeg().empty()) << "ffmpeg made no picture";
  peer.SetCamera("red", MjpegCamera());
  CLiveView e;
  Open(e);
  CViewMgr* v = e.GetViewMgr(0);
  v->SetLayoutIndex(1);  // 2x2: the camera in pane 3, the others empty
  v->NotifyVirtualCamera(livetest::Camera(10));
  v->AssignCameraToPane(1, 0, 3);
  v->SetCameraEntry(1, 10, 5);
  ASSERT_EQ(Connect(e, 5, "red"), 0);
  EXPECT_TRUE(e.IsChannelOpen(5));
  EXPECT_FALSE(e.IsTwoPointZero(5));
  EXPECT_EQ(e.GetVideoWidth(5), 64);
  ASSERT_TRUE(peer.WaitStreams(1));
  // The stream is open but no frame has been sent yet.
  EXPECT_FALSE(e.CheckVideoArrived(5));
  const QRgb red = qRgb(254, 0, 0);
  // Decoding and drawing run behind the test, so a frame goes out on each try until the window
  // shows it.
  ASSERT_TRUE(PumpUntil([&] {
    peer.SendFrame(0, RedFrame());
    // In 2x2 on a 160 x 120 window each pane is 80 x 60. Pane 3 begins at (80, 60), so its middle
    // is (120, 90); (40, 30) below is the middle of pane 0.
    const QRgb pane3 = win->last.isNull() ? 0 : win->last.pixel(120, 90);
    // The tolerance is for JPEG and the colour conversion, which do not give back the exact red.
    return rendertest::Near(pane3, red, 24);
  })) << rendertest::Hex(win->last.pixel(120, 90))
      << " after " << e.FrameCount(5) << " decoded, " << win->presents << " shown";
  EXPECT_EQ(win->last.pixel(40, 30) & 0xFFFFFF, 0u) << "an empty pane stays black";
  EXPECT_GT(e.FrameCount(5), 0);
  EXPECT_TRUE(e.CheckVideoArrived(5));
  // Asked twice on purpose: reading the arrival does not clear it.
  EXPECT_TRUE(e.CheckVideoArrived(5));
  Pump(50);
  // Many frames may have come by now, but only the first posts the message.
  EXPECT_EQ(Count(WM_LIVE_VIDEO_ARRIVED, 5), 1);
  // Three bytes a pixel: 64 * 48 * 3 = 9216. A row is 192 bytes, a multiple of four, so it needs
  // no padding.
  std::vector<BYTE> rgb(64 * 48 * 3);
  int w = 64, h = 48;
  ASSERT_EQ(e.GetSnapshot(5, rgb.data(), &w, &h), 1);
  // The snapshot's bytes are in the order blue, green, red, so red is at index 2.
  EXPECT_TRUE(rendertest::Near(qRgb(rgb[2], rgb[1], rgb[0]), red, 24));
  EXPECT_EQ(e.Disconnect(5, 0), 1);
  EXPECT_FALSE(e.IsChannelOpen(5));
  EXPECT_TRUE(peer.WaitEnded(0));
}

TEST_F(Engine, ServerTypeAndVersionChooseTheClientForm) {
  peer.SetCamera("f", MjpegCamera());
  struct Case {
    const char* type;
    int version[4];
    bool v2;
  } cases[] = {{"Sentrio", {2, 3, 9, 9}, false}, {"Sentrio", {2, 4, 0, 0}, true}, {"Sentrio", {2, 8, 0, 0}, true},
               {"Halvane", {3, 1, 9, 9}, false}, {"Halvane", {3, 2, 0, 0}, true}, {"Other", {9, 9, 9, 9}, false}};
  CLiveView e;
  Open(e);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.version[1]));
    // The type and version must be in place before Connect, which chooses the form from them.
    ASSERT_TRUE(e.SetServerInfo(2, c.type, c.version));
    ASSERT_EQ(Connect(e, 2, "f"), 0);
    EXPECT_EQ(e.IsTwoPointZero(2), c.v2);
    // Each round reconnects channel 2, so the last request in the peer's log belongs to this
    // round's client.
    const auto requests = peer.Requests();
    EXPECT_NE(requests.back().find(c.v2 ? "QVSP/2.0" : "QVSP/1.0"), std::string::npos);
  }
  const int v[4] = {2, 4, 0, 0};
  e.SetServerInfo(3, "Sentrio", v);
  EXPECT_TRUE(e.CompareServerVersion(3, ">=", 2, 4, 0, 0));
  EXPECT_TRUE(e.CompareServerVersion(3, "==", 2, 4, 0, 0));
  EXPECT_TRUE(e.CompareServerVersion(3, ">", 2, 3, 99, 99));
  EXPECT_TRUE(e.CompareServerVersion(3, "<", 2, 4, 0, 1));
  // The two versions do differ, so the false shows that "!=" is not an operator the comparison
  // takes.
  EXPECT_FALSE(e.CompareServerVersion(3, "!=", 2, 4, 0, 1));
  // Channels run from 0 to 127; 128 is the first one outside.
  EXPECT_FALSE(e.SetServerInfo(128, "Sentrio", v));
}

TEST_F(Engine, AReconnectClosesTheOldClientFirst) {
  peer.SetCamera("r", MjpegCamera());
  CLiveView e;
  Open(e);
  ASSERT_EQ(Connect(e, 0, "r"), 0);
  ASSERT_TRUE(peer.WaitStreams(1));
  ASSERT_EQ(Connect(e, 0, "r"), 0);
  EXPECT_TRUE(peer.WaitEnded(0)) << "the first media connection is closed";
  // The count includes streams that have ended: the closed first one and the open second one.
  EXPECT_EQ(peer.StreamCount(), 2u);
  EXPECT_TRUE(e.IsChannelOpen(0));
}

// A header the engine rejects, too long or of an unknown kind, gives 606; a peer that closes
// during the setup gives 600. Either way the loss message is posted too, also for callers that got
// the code as a return value.
TEST_F(Engine, FailedOpensReport606And2124) {
  LiveCamera longHeader = MjpegCamera();
  longHeader.header = Str(codectest::StreamHeader("QVMJ", 64, 48)) + std::string(37, '\0');  // 101 bytes
  peer.SetCamera("long", longHeader);
  LiveCamera exact = MjpegCamera();
  // Padded with zeros to 100 bytes, the longest header still taken; the one above is 64 + 37 =
  // 101.
  exact.header.resize(100, '\0');
  peer.SetCamera("exact", exact);
  LiveCamera unknown = MjpegCamera();
  // The length stays right and only the first byte is spoilt, so the 606 comes from the content.
  unknown.header[0] = 'X';
  peer.SetCamera("unknown", unknown);
  LiveCamera closing = MjpegCamera();
  closing.closeDuringSetup = true;
  peer.SetCamera("closing", closing);
  CLiveView e;
  Open(e);
  EXPECT_EQ(Connect(e, 1, "long"), 606);
  EXPECT_EQ(Connect(e, 2, "exact"), 0);
  EXPECT_EQ(Connect(e, 3, "unknown"), 606);
  EXPECT_EQ(Connect(e, 4, "closing"), 600);
  EXPECT_FALSE(e.IsChannelOpen(1));
  EXPECT_FALSE(e.IsChannelOpen(3));
  EXPECT_FALSE(e.IsChannelOpen(4));
  // Asynchronous: the result comes as 1225.
  Connect(e, 6, "long", 1);
  Connect(e, 7, "exact", 1);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_LIVE_CONNECT_RESULT, 7) == 1 && Count(WM_LIVE_CONNECT_RESULT, 6); }));
  // Leaves time for a second message to turn up, which the exact counts below would catch.
  Pump(100);
  EXPECT_EQ(Count(WM_LIVE_CONNECT_RESULT, 6, 0), 1);
  EXPECT_EQ(Count(WM_LIVE_CONNECT_RESULT, 7, 1), 1);
  for (int ch : {1, 3, 4, 6}) EXPECT_EQ(Count(WM_LIVE_CONNECTION_LOST, ch), 1) << ch;
  EXPECT_EQ(Count(WM_LIVE_CONNECTION_LOST, 2), 0);
}

// The worker is never started, so nothing leaves the queue until the engine is destroyed, and the
// peer must see no request at all.
TEST_F(Engine, TheNinthQueuedConnectIsRefusedAndDestructionReleasesWaiters) {
  peer.SetCamera("q", MjpegCamera());
  auto e = std::make_unique<CLiveView>();
  e->Initialize(1);  // the worker does not run yet
  // All are posted, as a waiting connect would block here while the queue has room. Channels wrap
  // at 128, so the last request is for channel 0 again.
  for (int i = 0; i < 129; ++i) Connect(*e, i % 128, "q", 1);
  EXPECT_EQ(e->Worker().Pending(), kMaxPendingConnects);
  // A waiting caller is refused at once with 0.
  EXPECT_EQ(Connect(*e, 9, "q"), 0);
  EXPECT_EQ(e->Worker().Pending(), kMaxPendingConnects);
  // A disconnect always queues; one that meets a pending connect of its
  // channel cancels both.
  CLiveView* engine = e.get();
  // Disconnect blocks until it is answered, so it needs a thread of its own. It gets the raw
  // pointer because the reset below changes e while the call is still inside the engine.
  auto disconnect = std::async(std::launch::async, [engine] { return engine->Disconnect(3, 0); });
  // The timeout shows that the call is waiting: a full queue does not refuse a disconnect as it
  // does a connect.
  ASSERT_EQ(disconnect.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Destruction answers every waiting caller.
  e.reset();
  ASSERT_EQ(disconnect.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(disconnect.get(), 1);
  EXPECT_EQ(peer.Count("DESCRIBE"), 0u);
  Pump(50);
  EXPECT_TRUE(messages.empty()) << "dropped requests post nothing";
}

TEST_F(Engine, ADisconnectCancelsAPendingConnect) {
  peer.SetCamera("c", MjpegCamera());
  CLiveView e;
  Open(e, false);
  Connect(e, 5, "c", 1);
  Connect(e, 6, "c", 1);
  auto disconnect = std::async(std::launch::async, [&] { return e.Disconnect(5, 0); });
  // Two connects and the disconnect. Starting the worker before all three are queued could let
  // channel 5 open first, and there would be nothing left to cancel.
  ASSERT_TRUE(PumpUntil([&] { return e.Worker().Pending() == 3; }));
  e.Start();
  ASSERT_EQ(disconnect.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(disconnect.get(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_LIVE_CONNECT_RESULT, 6) == 1; }));
  Pump(50);
  // The cancelled connect posts no result, neither success nor failure.
  EXPECT_EQ(Count(WM_LIVE_CONNECT_RESULT, 5), 0);
  EXPECT_FALSE(e.IsChannelOpen(5));
  EXPECT_TRUE(e.IsChannelOpen(6));
  // Only channel 6 reached the peer; channel 5 was dropped before any request went out.
  EXPECT_EQ(peer.Count("DESCRIBE"), 1u);
}

// Streams are numbered in the order they connect, so stream 0 is channel 0 and stream 1 is channel
// 9.
TEST_F(Engine, LostConnectionsAreReportedOncePerChannel) {
  peer.SetCamera("l", MjpegCamera());
  CLiveView e;
  Open(e);
  ASSERT_EQ(Connect(e, 0, "l"), 0);
  ASSERT_EQ(Connect(e, 9, "l"), 0);
  ASSERT_TRUE(peer.WaitStreams(2));
  // One stops mid-frame, the other announces a frame past the limit.
  peer.SendRaw(0, std::string("\x40\x00\x00\x00partial", 11));
  // The length field says 0x40 = 64 bytes, low byte first, but only the 7 bytes of "partial"
  // follow before the close.
  peer.CloseStream(0);
  const uint32_t huge = 8u << 20;
  // Only the four length bytes go out, announcing 8 << 20 = 8388608 bytes. The loss must be
  // reported from the length alone, without waiting for a body.
  peer.SendRaw(1, std::string(reinterpret_cast<const char*>(&huge), 4));
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_LIVE_CONNECTION_LOST, 0) && Count(WM_LIVE_CONNECTION_LOST, 9); }));
  // Time for a repeated report to show up before the counts are checked.
  Pump(300);
  EXPECT_EQ(Count(WM_LIVE_CONNECTION_LOST, 0), 1);
  EXPECT_EQ(Count(WM_LIVE_CONNECTION_LOST, 9), 1);
  EXPECT_TRUE(e.IsChannelOpen(0)) << "open until the viewer acts";
  EXPECT_EQ(e.Disconnect(0, 0), 1);
  EXPECT_EQ(e.Disconnect(9, 0), 1);
}

TEST_F(Engine, AFloodIsDroppedNotQueuedWithoutBound) {
  peer.SetCamera("fl", MjpegCamera());
  CLiveView e;
  Open(e);
  ASSERT_EQ(Connect(e, 4, "fl"), 0);
  ASSERT_TRUE(peer.WaitStreams(1));
  std::string burst;
  // Each frame is preceded by its size as four bytes; the replace swaps the four zero bytes for
  // it. The 400 frames go out as one block, much faster than a camera would send them.
  for (int i = 0; i < 400; ++i)
    burst += std::string("\0\0\0\0", 4).replace(0, 4, [] {
      const uint32_t n = static_cast<uint32_t>(RedFrame().size());
      return std::string(reinterpret_cast<const char*>(&n), 4);
    }()) + RedFrame();
  // Sending can block while the receiver lags behind, so it runs beside the test, which has to go
  // on pumping.
  std::thread sender([&] { peer.SendRaw(0, burst); });
  ASSERT_TRUE(PumpUntil([&] { return e.FrameCount(4) > 0; }));
  const auto start = std::chrono::steady_clock::now();
  // With frames still coming in, the disconnect must finish in under 5 s, so it may not wait for
  // the whole backlog.
  EXPECT_EQ(e.Disconnect(4, 0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The streams close before the join, so that a send still under way has nothing left to wait
  // for.
  peer.CloseStreams();
  sender.join();
}

TEST_F(Engine, SoundOfTheAudioChannelOnlyWithAResetEvery20Seconds) {
  // Declared before the engine, so the engine reads this clock for its whole life and is destroyed
  // before the clock is.
  CQvManualClock clock(100000);
  CQvClockOverride over(&clock);
  CLiveView e;
  Open(e);
  BYTE a[] = {'a'}, b[] = {'b'};
  e.SetAudioChannel(2);
  CLiveView::OnAudioFrameProc(2, a, 1, 1, 16, 8000, &e);
  CLiveView::OnAudioFrameProc(3, b, 1, 1, 16, 8000, &e);
  clock.Advance(10000);
  CLiveView::OnAudioFrameProc(2, a, 1, 1, 16, 8000, &e);
  // 10000 + 10001 = 20001 ms since the reset before the first "a", just past the 20 s, so a reset
  // comes before this frame.
  clock.Advance(10001);
  CLiveView::OnAudioFrameProc(2, a, 1, 1, 16, 8000, &e);
  e.SetAudioChannel(3);
  CLiveView::OnAudioFrameProc(2, a, 1, 1, 16, 8000, &e);
  CLiveView::OnAudioFrameProc(3, b, 1, 1, 16, 8000, &e);
  CLiveView::OnAudioFrameProc(3, b, 1, 1, 16, 8000, &e);
  e.SetAudioChannel(-1);
  CLiveView::OnAudioFrameProc(3, b, 1, 1, 16, 8000, &e);
  // The first frame after a change of channel brings a reset, at the start and again for "b".
  // Frames of other channels, and those sent after the channel became -1, leave no trace.
  EXPECT_EQ(sound.log, std::vector<std::string>({"reset", "a", "a", "reset", "a", "reset", "b", "b"}));
  e.SetAudioChannel(200);  // not a channel: nothing changes
  EXPECT_EQ(e.GetAudioChannel(), -1);
}

// No window here: the sound device opens with the preview's tables.
// A channel whose pictures stop is overdue after three of its picture
// intervals, 1.5 s at least, and no more once the next one comes; a
// channel without a first picture never is.
TEST(EnginePictures, AChannelIsOverdueAfterThreeOfItsIntervalsWithoutAPicture) {
  CQvManualClock clock(100000);
  CQvClockOverride over(&clock);
  CLiveView e;
  auto now = [] { return ck::GetTickCount(); };
  // The clock moves on after each picture, so a picture that follows feed directly is on the beat.
  // The picture data may be null, as only the arrival counts here.
  auto feed = [&](int channel, int pictures, DWORD everyMs) {
    for (int i = 0; i < pictures; ++i) {
      CLiveView::OnVideoFrameProc(channel, nullptr, 64, 48, &e);
      clock.Advance(everyMs);
    }
  };
  // Ten seconds is far beyond the floor, so only the missing first picture keeps the channel from
  // being overdue.
  clock.Advance(10000);
  EXPECT_FALSE(e.IsPictureOverdue(3, now())) << "no first picture";
  const struct {
    int channel;
    DWORD everyMs, stillMs, lateMs;
  } cases[] = {
      {3, 40, 1400, 1600},    // 25 fps: the floor
      {4, 1000, 2900, 3100},  // 1 fps: three intervals
  };
  // At 40 ms three intervals are only 120 ms, so the 1500 ms floor decides: 1400 is in time and
  // 1600 late. At 1000 ms the limit is 3000, between 2900 and 3100. Each case has a channel of its
  // own, so the learned intervals do not mix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    feed(c.channel, 30, c.everyMs);
    CLiveView::OnVideoFrameProc(c.channel, nullptr, 64, 48, &e);
    clock.Advance(c.stillMs);
    EXPECT_FALSE(e.IsPictureOverdue(c.channel, now()));
    clock.Advance(c.lateMs - c.stillMs);
    EXPECT_TRUE(e.IsPictureOverdue(c.channel, now()));
    CLiveView::OnVideoFrameProc(c.channel, nullptr, 64, 48, &e);
    EXPECT_FALSE(e.IsPictureOverdue(c.channel, now())) << "the next picture";
  }
  EXPECT_FALSE(e.IsPictureOverdue(-1, now()));
  EXPECT_FALSE(e.IsPictureOverdue(128, now()));
}

// The viewer tells a camera without sound by its channel's count of sound
// frames: every channel's are counted, played or not.
TEST(EngineSound, EveryChannelsSoundFramesAreCounted) {
  // No audio channel is chosen and the engine is not even initialized, yet the frames are counted.
  CLiveView e;
  BYTE pcm[64] = {};
  EXPECT_EQ(e.AudioFrameCount(2), 0u);
  for (int i = 0; i < 3; ++i) CLiveView::OnAudioFrameProc(2, pcm, sizeof pcm, 1, 16, 8000, &e);
  CLiveView::OnAudioFrameProc(5, pcm, sizeof pcm, 1, 16, 8000, &e);
  EXPECT_EQ(e.AudioFrameCount(2), 3u);
  EXPECT_EQ(e.AudioFrameCount(5), 1u);
  EXPECT_EQ(e.AudioFrameCount(3), 0u);
  CLiveView::OnAudioFrameProc(-1, pcm, sizeof pcm, 1, 16, 8000, &e);
  EXPECT_EQ(e.AudioFrameCount(-1), 0u);
  EXPECT_EQ(e.AudioFrameCount(128), 0u);
}

TEST(EngineSound, OnlyTheAudioChannelReachesTheSoundLibrary) {
  chimer::IPlaySound* device = LoadSoundDevice(CHIMER_LIBRARY);
  ASSERT_NE(device, nullptr);
  // dlopen on a library already in the process gives the same copy, so the back-end set through
  // this handle is the one the device uses.
  void* lib = dlopen(CHIMER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // RTLD_LOCAL keeps the library's symbols to itself, so the function is fetched by its mangled
  // C++ name. A change to its name, namespace or parameter makes the lookup return null.
  auto setBackend = reinterpret_cast<void (*)(ck::IWaveOutBackend*)>(
      dlsym(lib, "_ZN9clientkit17SetWaveOutBackendEPNS_15IWaveOutBackendE"));
  ASSERT_NE(setBackend, nullptr);
  ck::CNullWaveOut null;
  setBackend(&null);
  SetSoundDeviceForTest(device);
  {
    // The inner scope destroys the engine before the wait for the device to close.
    CLiveView e;
    e.Initialize(1)->AllocateBuffers(kMaxChannels);
    e.SetAudioChannel(1);
    std::vector<BYTE> mine(320, 'm'), other(320, 'o');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (null.Written().size() < 3 && std::chrono::steady_clock::now() < end) {
      // The other channel's frame goes first each time, so sound that leaked through would show up
      // as "o" in the blocks.
      CLiveView::OnAudioFrameProc(0, other.data(), 320, 1, 16, 16000, &e);
      CLiveView::OnAudioFrameProc(1, mine.data(), 320, 1, 16, 16000, &e);
      // Finishing the blocks hands them back to the library, as a real device does once it has
      // played them. 320 bytes of 16-bit mono at 16000 Hz are 10 ms.
      null.CompleteBlocks();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(null.Written().size(), 3u);
    for (const auto& block : null.Written()) EXPECT_EQ(block.bytes, std::string(320, 'm'));
  }
  // The sound library closes its device on a thread of its own, once its
  // blocks are done: the back-end must outlive that.
  const auto closeBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (null.OpenDevices() > 0 && std::chrono::steady_clock::now() < closeBy) {
    null.CompleteBlocks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(null.OpenDevices(), 0);
  // The back-end is taken out while the library is still loaded, as setBackend points into it, and
  // before null goes out of scope.
  setBackend(nullptr);
  SetSoundDeviceForTest(nullptr);
  dlclose(lib);
}

TEST_F(Engine, CameraTables) {
  CLiveView e;
  EXPECT_EQ(e.GetCameraState(1, 2), RecordingStatus_NoRecord);
  CLiveView::OnCameraEvent(501, 0, "", 1, 2, &e);
  EXPECT_EQ(e.GetCameraState(1, 2), RecordingStatus_Recording);
  CLiveView::OnCameraEvent(503, 1, "", 1, 2, &e);
  EXPECT_EQ(e.GetCameraState(1, 2), RecordingStatus_MotionNoRecord);
  QvString text;
  // A recording state such as 503 sets the state only and leaves no event text.
  EXPECT_FALSE(e.GetCameraEventText(1, 2, text));
  CLiveView::OnCameraEvent(7, 1, "motion", 1, 2, &e);
  CLiveView::OnCameraEvent(60, 1, "pos text", 1, 2, &e);
  ASSERT_TRUE(e.GetCameraEventText(1, 2, text));
  // Event 60 came later but did not replace the text: it is kept apart and read through
  // GetCameraEvent60Text.
  EXPECT_EQ(text, "motion");
  EXPECT_EQ(e.GetCameraEvent60Text(1, 2), "pos text");
  CLiveView::OnCameraEvent(7, 0, "", 1, 2, &e);
  // An event that ends removes its text, and the call that finds none also empties the caller's
  // string, which still held "motion".
  EXPECT_FALSE(e.GetCameraEventText(1, 2, text));
  EXPECT_TRUE(text.empty());
  // With -1 as the camera, camera 2 of server 1 loses its state and its event 60 text.
  e.RemoveCameraState(1, -1);
  EXPECT_EQ(e.GetCameraState(1, 2), RecordingStatus_NoRecord);
  EXPECT_EQ(e.GetCameraEvent60Text(1, 2), "");
}

// Types 500 to 503 set the state even when active is 0, as with 501 in the second step. The steps
// share one engine, so a step's expected values depend on those before it: the last still sees
// "above" from 504.
TEST_F(Engine, RecordingStatesTakeEveryPushedStateWhateverActiveSays) {
  // One camera's pushed events in order, from no state at all.
  struct Step {
    int type;
    int active;
    const char* text;
    int state;          // GetCameraState afterwards
    const char* event;  // its event text afterwards; null: none
  } steps[] = {
      {500, 1, "no record", RecordingStatus_NoRecord, nullptr},
      {501, 0, "", RecordingStatus_Recording, nullptr},
      {500, 0, "", RecordingStatus_NoRecord, nullptr},
      {502, 1, "", RecordingStatus_EventNoRecord, nullptr},
      {500, 1, "", RecordingStatus_NoRecord, nullptr},
      {503, 0, "", RecordingStatus_MotionNoRecord, nullptr},
      // Next to the range: event texts, the state stays.
      {499, 1, "below", RecordingStatus_MotionNoRecord, "below"},
      {504, 1, "above", RecordingStatus_MotionNoRecord, "above"},
      {500, 1, "", RecordingStatus_NoRecord, "above"},
  };
  CLiveView e;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.type << "/" << s.active);
    CLiveView::OnCameraEvent(s.type, s.active, s.text, 1, 2, &e);
    EXPECT_EQ(e.GetCameraState(1, 2), s.state);
    QvString text;
    EXPECT_EQ(e.GetCameraEventText(1, 2, text), s.event != nullptr);
    if (s.event) {
      EXPECT_EQ(text, s.event);
    }
  }
  // Other cameras and servers keep no state.
  EXPECT_EQ(e.GetCameraState(1, 3), RecordingStatus_NoRecord);
  EXPECT_EQ(e.GetCameraState(2, 2), RecordingStatus_NoRecord);
  // Same camera number on another server: states are kept by the pair of server and camera, so
  // server 1's camera 2 stays as it was.
  CLiveView::OnCameraEvent(501, 1, "", 2, 2, &e);
  EXPECT_EQ(e.GetCameraState(2, 2), RecordingStatus_Recording);
  EXPECT_EQ(e.GetCameraState(1, 2), RecordingStatus_NoRecord);
}

TEST_F(Engine, ChannelsOutsideTheTableAreRefusedEverywhere) {
  CLiveView e;
  // Before Initialize there is no output, so even index 0 has no layout.
  EXPECT_EQ(e.GetLayoutIndex(0), kNoLayout);
  Open(e);
  // The two values just outside 0 to 127.
  for (int ch : {-1, 128}) {
    SCOPED_TRACE(ch);
    EXPECT_NE(e.Connect(77, ch, "qvsp://127.0.0.1/live#x", peer.Port(), 0, 0, 0, 1), 0);
    e.Connect(77, ch, "qvsp://127.0.0.1/live#x", peer.Port(), 1, 0, 0, 1);
    // Closing a channel that cannot exist counts as done and returns 1, so a caller needs no check
    // of its own.
    EXPECT_EQ(e.Disconnect(ch, 0), 1);
    EXPECT_EQ(e.CloseChannel(ch, 1, 0), 1);
    EXPECT_FALSE(e.CheckVideoArrived(ch));
    // A negative channel gives -1 and one past the end gives 0.
    EXPECT_EQ(e.GetVideoWidth(ch), ch < 0 ? -1 : 0);
    EXPECT_EQ(e.GetVideoHeight(ch), ch < 0 ? -1 : 0);
    EXPECT_EQ(e.GetChannelReceiver(ch), nullptr);
    EXPECT_EQ(e.GetBitrate(ch), 0.0f);
    e.SetAudioChannel(ch);
    int w = 0, h = 0;
    EXPECT_EQ(e.GetSnapshot(ch, nullptr, &w, &h), 0);
    EXPECT_EQ(e.InitImmerVision(ch), 0);
    EXPECT_EQ(e.IsImmerVisionEnabled(ch), 0);
    int out = 0;
    // As unsigned, -1 becomes 4294967295, so here both values are simply too large.
    EXPECT_EQ(e.GetImmerVisionSubView(static_cast<unsigned>(ch), &out), 0);
    EXPECT_FALSE(e.IsChannelOpen(ch));
    EXPECT_FALSE(e.CompareServerVersion(ch, "==", 0, 0, 0, 0));
    // These callbacks return nothing to check; they must just come back without using the null
    // data or a table entry.
    CLiveView::OnVideoFrameProc(ch, nullptr, 64, 48, &e);
    CLiveView::OnAudioFrameProc(ch, nullptr, 0, 1, 16, 8000, &e);
  }
  EXPECT_EQ(e.GetLayoutIndex(1), kNoLayout);
  EXPECT_EQ(e.GetLayoutIndex(-1), kNoLayout);
  ck::RECT r;
  EXPECT_FALSE(e.GetPaneRect(5, 0, &r));
  e.MovePane(0, -1, 200);
  // -1 switches sound off and 128 is ignored, so the audio channel is -1 after both rounds.
  EXPECT_EQ(e.GetAudioChannel(), -1);
  Pump(100);
  // A failed open on a real channel posts a loss; these refused ones must not, even after time for
  // the posted connects to run.
  EXPECT_EQ(Count(WM_LIVE_CONNECTION_LOST, -1) + Count(WM_LIVE_CONNECTION_LOST, 128), 0);
}
