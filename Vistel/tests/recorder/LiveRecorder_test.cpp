// The live engine against the real vigil daemon on loopback, recording two
// fake Vivotek cameras: the viewer's part is played on the message bus.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/net/ServerInfo.h"
#include "clientkit/platform/MessageBus.h"
#include "recorder/RecorderRig.h"
#include "render/RenderTestSupport.h"
#include "support/QtApp.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;

namespace {

const char* kUrl = "qvsp://127.0.0.1/";

// Keeps the login connection, as the text-session client would.
class KeptSession : public ck::ITextSessionLink {
 public:
  ~KeptSession() override {
    if (socket > 0) ::close(socket);
  }
  bool IsRunning() const override { return false; }
  bool IsEnded() const override { return false; }
  void Close() override {}
  void Assign(ck::SOCKET s) override {
    if (socket > 0) ::close(socket);
    socket = s;
  }
  void SetHasTextSession(int) override {}
  BOOL Create() override { return TRUE; }
  void LogoutAndClose() override {}
  ck::SOCKET socket = 0;
};

// The preview's thread presents while the test's thread looks: the last
// frame is kept and read under a lock.
class CLockedWindow : public rendertest::CCountingWindow {
 public:
  using CCountingWindow::CCountingWindow;
  void Present(const QImage& frame) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    CCountingWindow::Present(frame);
  }
  // The last frame presented and how many there were.
  QImage Last(int* presented = nullptr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (presented != nullptr) *presented = presents;
    return last;
  }

 private:
  std::mutex m_mutex;
};

struct Message {
  UINT msg;
  int channel;
  int lParam;
};

class LiveRecorder : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    wnd = ck::CreateMessageWindow(loop, [this](ck::HWND, UINT msg, ck::WPARAM w, ck::LPARAM l) -> ck::LRESULT {
      messages.push_back({msg, static_cast<int>(w), static_cast<int>(l)});
      return 0;
    });
  }
  void TearDown() override { ck::DestroyMessageWindow(wnd); }
  template <typename F>
  bool PumpUntil(F f, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop.DispatchPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
  }
  int Count(UINT msg, int channel, int lParam = -1) {
    int n = 0;
    for (const Message& m : messages)
      if (m.msg == msg && m.channel == channel && (lParam < 0 || m.lParam == lParam)) ++n;
    return n;
  }
  // Pixels of a pane of the last frame that are not black (-1: no frame).
  int Lit(const ck::RECT& r, int step = 3, int margin = 2) {
    const QImage last = win.Last();
    if (last.isNull()) return -1;
    int lit = 0;
    for (int y = r.top + margin; y < r.bottom - margin; y += step)
      for (int x = r.left + margin; x < r.right - margin; x += step) lit += last.pixel(x, y) & 0xFFFFFF ? 1 : 0;
    return lit;
  }
  // True when a pane of the last frame holds a picture (not all black).
  bool PaneShows(const ck::RECT& r) { return Lit(r) > 20; }
  bool PaneBlack(const ck::RECT& r) { return Lit(r, 1, 0) == 0; }
  // What a pane that shows channel ch is at: the channel's frames, the
  // preview's picture of it, the size its layout knows, what was presented.
  std::string PaneState(CLiveView& e, CViewMgr& v, int pane, int ch, const ck::RECT& r) {
    int w = 0, h = 0, presented = 0;
    e.Preview()->ChannelSize(ch, &w, &h);
    float zoom[3];
    const bool sized = v.GetPaneZoom(pane, zoom) != FALSE;
    win.Last(&presented);
    return "pane " + std::to_string(pane) + " (channel " + std::to_string(ch) +
           "): " + std::to_string(e.FrameCount(ch)) + " frames decoded, the preview's picture " + std::to_string(w) +
           "x" + std::to_string(h) + ", " + (sized ? "its size known to the layout" : "no size known to the layout") +
           ", " + std::to_string(Lit(r)) + " pixels lit of " + std::to_string(presented) + " frames presented; ";
  }

  ck::CMessageLoop loop;
  ck::HWND wnd = 0;
  std::vector<Message> messages;
  CLockedWindow win{320, 240};
};

}  // namespace

TEST_F(LiveRecorder, TwoCamerasPlayInTheirPanesAndLossIsReportedOnce) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.AddCamera(2, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();

  ck::CQVSPClient client;
  client.SetPort(rig.daemon.livePort);
  KeptSession text;
  ck::SQvspLoginInfo info;
  ASSERT_EQ(client.UserLogin(kUrl, "viewer", "secret", info, &text), 0) << rig.daemon.Output();
  ck::CServerInfo server;
  server.SetServerInfo(info.szServerType.c_str(), info.szVersion.c_str());
  EXPECT_EQ(server.Type(), "Sentrio");
  EXPECT_TRUE(server.CompareVersion("==", 2, 8, 0, 0)) << info.szVersion;
  ASSERT_GE(info.vCameraIDs.size(), 2u);
  const int version[4] = {server.Number(0), server.Number(1), server.Number(2), server.Number(3)};
  const int forced[4] = {2, 3, 9, 9};

  SetSoundDeviceForTest(nullptr);  // no sound library here: video goes on
  CLiveView e;
  e.Initialize(1);
  e.Start();
  e.SetNotifyWindow(wnd);
  ASSERT_EQ(e.SetDisplayWindow(&win, wnd, 0, 0), 1);
  CViewMgr* v = e.GetViewMgr(0);
  v->SetLayoutIndex(1);
  // Camera 0 in pane 0, camera 1 in pane 3; panes 1 and 2 stay empty.
  const int panes[2] = {0, 3};
  for (int i = 0; i < 2; ++i) {
    v->NotifyVirtualCamera(new GridInfo{static_cast<int>(info.vCameraIDs[i])});
    v->GetVirtualCameraAt(i)->ServerKey = 1;
    v->AssignCameraToPane(1, i, panes[i]);
    v->SetCameraEntry(1, static_cast<int>(info.vCameraIDs[i]), i);
  }
  auto url2 = [&](int i) { return std::string(kUrl) + "live#" + std::to_string(info.vCameraIDs[i]) + "_Original"; };
  const int session = static_cast<int>(info.dwUserSession);
  for (int i = 0; i < 2; ++i) {
    e.SetServerInfo(i, info.szServerType, version);
    e.Connect(session, i, url2(i).c_str(), rig.daemon.livePort, 1, 0, 0, 1);
  }
  // The same camera 0 once more on channel 2, its server taken for 2.3.9.9.
  e.SetServerInfo(2, info.szServerType, forced);
  e.Connect(session, 2, (std::string(kUrl) + "live#0").c_str(), rig.daemon.livePort, 1, 0, 0, 1);
  ASSERT_TRUE(PumpUntil(
      [&] {
        return Count(WM_LIVE_CONNECT_RESULT, 0) && Count(WM_LIVE_CONNECT_RESULT, 1) && Count(WM_LIVE_CONNECT_RESULT, 2);
      },
      30000));
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Count(WM_LIVE_CONNECT_RESULT, ch, 1), 1) << ch;
  EXPECT_TRUE(e.IsTwoPointZero(0));
  EXPECT_TRUE(e.IsTwoPointZero(1));
  EXPECT_FALSE(e.IsTwoPointZero(2));

  ASSERT_TRUE(
      PumpUntil([&] { return e.CheckVideoArrived(0) && e.CheckVideoArrived(1) && e.CheckVideoArrived(2); }, 30000));
  ck::RECT r[4];
  for (int p = 0; p < 4; ++p) v->GetLayoutPaneRect(1, p, &r[p]);
  ASSERT_TRUE(PumpUntil([&] { return PaneShows(r[0]) && PaneShows(r[3]); }, 30000))
      << PaneState(e, *v, 0, 0, r[0]) << PaneState(e, *v, 3, 1, r[3]);
  EXPECT_TRUE(PaneBlack(r[1]));
  EXPECT_TRUE(PaneBlack(r[2]));
  EXPECT_TRUE(PumpUntil([&] { return e.FrameCount(2) > 10; }, 30000)) << "the 1.0 client plays too";
  EXPECT_EQ(e.GetVideoWidth(0), 160);
  Pump(100);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Count(WM_LIVE_VIDEO_ARRIVED, ch), 1) << ch;

  // The recorder goes away: one 2124 for each open channel.
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  ASSERT_TRUE(PumpUntil(
      [&] {
        return Count(WM_LIVE_CONNECTION_LOST, 0) && Count(WM_LIVE_CONNECTION_LOST, 1) &&
               Count(WM_LIVE_CONNECTION_LOST, 2);
      },
      20000));
  Pump(500);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Count(WM_LIVE_CONNECTION_LOST, ch), 1) << ch;

  // Back again: a reconnect plays.
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();
  KeptSession text2;
  ck::SQvspLoginInfo again;
  ASSERT_EQ(client.UserLogin(kUrl, "viewer", "secret", again, &text2), 0);
  const int before = Count(WM_LIVE_CONNECT_RESULT, 0, 1);
  e.Connect(static_cast<int>(again.dwUserSession), 0, url2(0).c_str(), rig.daemon.livePort, 1, 0, 0, 1);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_LIVE_CONNECT_RESULT, 0, 1) > before; }, 30000));
  const int frames = e.FrameCount(0);
  EXPECT_TRUE(PumpUntil([&] { return e.FrameCount(0) > frames + 10; }, 30000));
  EXPECT_TRUE(PumpUntil([&] { return e.CheckVideoArrived(0); }, 10000));
  Pump(100);
  EXPECT_EQ(Count(WM_LIVE_VIDEO_ARRIVED, 0), 2) << "announced once per client";
  e.Uninitialize();
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}
