// The viewer's video grid against the real recorder: a recorded range
// opened on the instance's engine plays in the grid; every picture drawn is
// FFmpeg's decode of the recorded frames, in order, and the frame the grid
// shows has each picture in its pane with its OSD line at the pane's top
// left.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "Replon/app/InstanceTables.h"
#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/viewer/GridFixture.h"
#include "recorder/RecorderRig.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

CDateTime TimeOf(const RecordTime& t, int addSeconds) {
  CDateTime d(t.year, t.month, t.day, t.hour, t.minute, t.second);
  return d + CDateTimeSpan(0, 0, 0, addSeconds);
}

// Of a recording, the pictures a tick of 33 ms can show: a tick shows the
// latest picture due, so of pictures stamped closer together (a burst the
// recorder read after a stall) one.
size_t TickShowable(const std::vector<int32_t>& times) {
  size_t n = 0;
  int32_t last = 0;
  for (int32_t t : times) {
    if (n > 0 && t - last < 33) continue;
    ++n;
    last = t;
  }
  return n;
}

using playertest::FrameMean;
using playertest::MagentaRows;
using playertest::PictureMean;
using playertest::Rgb;

}  // namespace

TEST(GridRecorderRig, ARecordedRangePlaysInTheGrid) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  for (int c = 1; c <= 3; ++c) rig.AddCamera(c, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1, 2})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  std::vector<RecordedFile> files[3];
  const int w = 160, h = 120;
  std::vector<std::string> reference[3];
  size_t showable[3] = {0, 0, 0};
  RecordTime first{}, last{};
  for (int r = 0; r < 3; ++r) {
    files[r] = rectest::ChannelFiles(rig.Store(), r, false);
    ASSERT_FALSE(files[r].empty()) << "camera " << r;
    if (r == 0 || files[r].front().entry.start < first) first = files[r].front().entry.start;
    if (r == 0 || last < files[r].back().entry.end) last = files[r].back().entry.end;
    std::vector<std::string> pictures;
    for (const RecordedFile& f : files[r]) {
      for (std::string& p : f.Pictures()) pictures.push_back(std::move(p));
    }
    reference[r] = playertest::FfmpegPictures(rig.root.Dir(), rig.TheClip(), pictures, w, h);
    ASSERT_EQ(reference[r].size(), pictures.size());
    showable[r] = TickShowable(playertest::PictureTimes(files[r], playertest::StartMs(files[r].front())));
    // FFmpeg's chroma planes come Cb, Cr; the decoder's Cr, Cb.
    const size_t y = static_cast<size_t>(w) * h, c = y / 4;
    for (std::string& pic : reference[r]) pic = pic.substr(0, y) + pic.substr(y + c, c) + pic.substr(y, c);
  }
  // A second run serves the first one's recordings.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  const std::string address = "127.0.0.1";
  replon::CQVPPClient client;
  client.SetPort(rig.daemon.playbackPort);
  replon::QvppLoginInfo login;
  ASSERT_EQ(0, client.Login("qvpp://" + address + "/", "viewer", "secret", login));

  clienttest::EnsureQtApp();
  gridtest::CViewerStandIn viewer;
  viewer.osd.translucent = 0;
  struct OsdBackground {
    clientkit::COLORREF saved = clientkit::CameraOsdFormat().m_crBkColor;
    OsdBackground() { clientkit::CameraOsdFormat().m_crBkColor = clientkit::RGB(255, 0, 255); }
    ~OsdBackground() { clientkit::CameraOsdFormat().m_crBkColor = saved; }
  } magenta;
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  // The grid and its route outlive the engine, which draws as it closes.
  replon::CQvScreenWnd grid;
  replon::CGridRoute route;
  replon::CH264Player player;
  const int instance = static_cast<int>(replon::g_ViewerEngines.size());
  replon::g_ViewerEngines.push_back(&player);
  struct Unregister {
    int instance;
    ~Unregister() { replon::g_ViewerEngines[instance] = nullptr; }
  } unregister{instance};
  {
    grid.Place(QRect(0, 0, 640, 480));
    grid.Model().SetOwner(&viewer);
    grid.Attach(instance);
    route.Set({&grid.Model(), &grid.Overlay()}, {&grid.Model(), &grid.Overlay()});
    player.Renderer().m_pfnDrawOverlay = &replon::CGridRoute::DrawCallback;
    player.Renderer().m_pDrawContext = &route;
    ASSERT_TRUE(player.Renderer().Create(&grid, 0));

    std::mutex mu;
    std::vector<std::string> shown[16];
    player.SetShowHook([&](int ch, const BYTE* pic, int pw, int ph, int32_t) {
      std::lock_guard<std::mutex> lock(mu);
      shown[ch].push_back(std::string(reinterpret_cast<const char*>(pic), static_cast<size_t>(pw) * ph * 3 / 2));
    });
    // The engine's decoders, kept to let each finish what the tick gave it:
    // the moved clock would otherwise outrun a starved decoder and the
    // tick pass over pictures decoded late, whatever the engine's pace.
    std::array<std::atomic<clientkit::CAVDecoder*>, replon::kPlayerChannels> decoders{};
    player.SetDecoderFactory([&decoders](int ch, const std::string& tag) {
      std::unique_ptr<clientkit::CAVDecoder> d = replon::CH264Player::CreateDecoder(ch, tag);
      decoders[static_cast<size_t>(ch)] = d.get();
      return d;
    });
    player.SetServerInfo(true, address, rig.daemon.playbackPort);
    player.SetSessionNo(login.sessionNo);
    replon::PlaybackRequest req;
    req.begin = TimeOf(first, 0);
    req.end = TimeOf(last, 1);
    req.cameraMask = 0x7;
    player.OpenPlayback(req);
    player.RunCommands();
    ASSERT_EQ(3, player.GetOpenChannelCount());
    player.SetLayout(3);  // three channels: 2x2
    player.Play();
    player.RunCommands();
    int screenshots = 0;
    for (int i = 0; i < 2000 && player.GetEngineState() == 2; ++i) {
      clock.Advance(33);
      player.OnTick();
      player.RunCommands();
      if (player.GetEngineState() != 2) continue;
      for (auto& d : decoders) {
        if (d.load() != nullptr) d.load()->CallWorker(clientkit::kDecoderRequestDrain);
      }
      if (i % 40 != 39) continue;
      // The frame the grid holds now: each pane's picture stretched to its
      // 320x240 cell, and the OSD line over the cell's top left.
      const QImage f = grid.LastFrame();
      ASSERT_FALSE(f.isNull());
      ++screenshots;
      std::lock_guard<std::mutex> lock(mu);
      for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch) + " at tick " + std::to_string(i));
        ASSERT_FALSE(shown[ch].empty());
        const QPoint cell((ch % 2) * 320, (ch / 2) * 240);
        const Rgb want = PictureMean(shown[ch].back(), w, h, QRect(8, 30, 144, 80));
        const Rgb got = FrameMean(f, QRect(cell + QPoint(16, 60), QSize(288, 160)));
        EXPECT_NEAR(got.r, want.r, 4);
        EXPECT_NEAR(got.g, want.g, 4);
        EXPECT_NEAR(got.b, want.b, 4);
        EXPECT_GT(MagentaRows(f, QRect(cell + QPoint(2, 2), QSize(40, 30))), 8);
        EXPECT_TRUE(f.pixel(cell + QPoint(2, 2)) == qRgb(255, 0, 255));
      }
      EXPECT_EQ(MagentaRows(f, QRect(322, 242, 40, 30)), 0) << "the empty pane has an OSD";
    }
    EXPECT_EQ(player.GetEngineState(), 0) << "the run did not end";
    EXPECT_GE(screenshots, 3);
    // Every picture drawn is FFmpeg's, in the recorded order; a tick shows
    // the latest one due, so those stamped closer together than a tick are
    // passed over, never the last.
    std::lock_guard<std::mutex> lock(mu);
    for (int ch = 0; ch < 3; ++ch) {
      SCOPED_TRACE(ch);
      const int camera = player.GetChannelSlot(ch)->Camera();
      const std::vector<std::string>& ref = reference[camera];
      size_t next = 0;
      for (size_t k = 0; k < shown[ch].size(); ++k) {
        while (next < ref.size() && ref[next] != shown[ch][k]) ++next;
        ASSERT_LT(next, ref.size()) << "picture " << k << " is not FFmpeg's next";
      }
      EXPECT_EQ(next, ref.size() - 1) << "the last picture was not drawn";
      // Each a tick after the one before is the latest due on a tick of its
      // own; the range's first and last ticks may fall short.
      EXPECT_GE(shown[ch].size() + 2, showable[camera])
          << ref.size() << " recorded, " << player.UnseenPictures() << " passed over in all";
    }
  }
}
