// The live view's snapshot of a camera whose encoder sends one, three or
// eight slices a picture, against the real vigil daemon on loopback: each
// snapshot is one of the pictures ffmpeg decodes from the camera's own
// stream, through a colour conversion (PSNR at least 45 dB against a
// floating-point BT.601 conversion of ffmpeg's picture), in the stream's
// order, and libavcodec conceals nothing on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/tests/codec/PictureCompare.h"
#include "recorder/RecorderRig.h"
#include "render/RenderTestSupport.h"
#include "support/QtApp.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;

namespace {

template <typename F>
bool PumpUntil(ck::CMessageLoop& loop, F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class SlicedSnapshot : public testing::TestWithParam<int> {};

TEST_P(SlicedSnapshot, EachLiveSnapshotIsOneOfFfmpegsPicturesInOrder) {
  clienttest::EnsureQtApp();
  const int slices = GetParam();
  CRecorderRig rig(30, slices);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int w = 160, h = 120;
  std::vector<codectest::Bytes> ref;
  for (const codectest::Bytes& yuv : codectest::FfmpegPictures(rig.TheClip().mp4, w, h))
    ref.push_back(codectest::ReferenceBgr(yuv, w, h));
  ASSERT_GT(ref.size(), 100u);
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  codectest::LavConcealWatch watch;
  ck::CMessageLoop loop;
  SetSoundDeviceForTest(nullptr);
  // The window outlives the engine, whose preview thread presents to it.
  rendertest::CCountingWindow display(320, 240);
  CLiveView engine;
  engine.Initialize(1);
  engine.Start();
  ASSERT_EQ(engine.SetDisplayWindow(&display, 0, 0, 0), 1);
  CRemoteServerMgr mgr;
  {
    CRemoteServer record("127.0.0.1");
    record.m_nServerId = 1;
    record.m_nPort = rig.daemon.livePort;
    mgr.AddServer(record);
  }
  int result = -1;
  ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
  ASSERT_EQ(result, 0) << rig.daemon.Output();
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_FALSE(cameras.empty());
  DWORD session = 0;
  mgr.GetSessionNo(1, session);
  std::string type, uri;
  int version[4] = {};
  mgr.GetServerVersion(1, type, version);
  mgr.GetCameraText(1, cameras[0], uri);
  CViewMgr* v = engine.GetViewMgr(0);
  v->SetLayoutIndex(0);
  v->NotifyVirtualCamera(new GridInfo{cameras[0]});
  v->GetVirtualCameraAt(0)->ServerKey = 1;
  v->AssignCameraToPane(0, 0, 0);
  v->SetCameraEntry(1, cameras[0], 0);
  engine.SetServerInfo(0, type.c_str(), version);
  engine.Connect(static_cast<int>(session), 0, uri.c_str(), rig.daemon.livePort, 0, 0, 0, 1);

  int sw = 0, sh = 0;
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return engine.GetSnapshot(0, nullptr, &sw, &sh) == 1 && sw > 0; }, 30000))
      << rig.daemon.Output();
  ASSERT_EQ(sw, w);
  ASSERT_EQ(sh, h);
  // Snapshots a few pictures apart: each nearest one of ffmpeg's, and the
  // next one's nearest no earlier (the stream runs forward).
  const size_t n = static_cast<size_t>(w) * h * 3;
  size_t last = 0;
  int distinct = 0;
  for (int k = 0; k < 12; ++k) {
    std::vector<BYTE> snap(n);
    int gw = w, gh = h;
    ASSERT_EQ(engine.GetSnapshot(0, snap.data(), &gw, &gh), 1);
    const std::pair<size_t, double> best = codectest::Nearest(ref, snap.data(), n);
    ASSERT_LT(best.first, ref.size());
    EXPECT_GE(best.second, 45.0) << "snapshot " << k << " nearest picture " << best.first;
    EXPECT_GE(best.first, last) << "snapshot " << k;
    distinct += best.first != last;
    last = best.first;
    PumpUntil(
        loop, [] { return false; }, 250);
  }
  EXPECT_GE(distinct, 6) << "the pictures move";
  engine.Disconnect(0, 0);
  EXPECT_EQ(watch.Concealed(), 0);
}

INSTANTIATE_TEST_SUITE_P(Slices, SlicedSnapshot, testing::Values(1, 3, 8),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "slices"; });

}  // namespace
