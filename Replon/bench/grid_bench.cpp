// The viewer's video grid against FFmpeg: 4, 9 and 16 channels of H.264
// record files written by the recorder's own writer (704x480 and 1920x1080,
// 30 frames a second) played at 1x into a 1280x960 grid window (offscreen
// platform, shown, its overlays drawn over every frame) in the matching
// layout, with the OSD lines on and off, and on with the viewer's
// statistics holder taking every shown picture's figures (the engine then
// copies each picture before it is shown). For each run, after a warm-up, a
// steady window: pictures shown per second, pictures dropped (decoded but
// passed over unseen), frames presented to the window, and the process CPU
// per shown picture and per decoded one (a loaded machine drops pictures it
// has already paid to decode); in the same run one "ffmpeg -threads 1 -i <clip> -vf
// scale=<cell> -f null -" per channel, CPU per frame, and the ratio.
// Usage: grid_bench [seconds of clip] [seconds of steady window]
// (the clips and record files go to /tmp)
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Replon/bench/BenchSupport.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/engine/H264Player.h"
#include "Replon/viewer/OsdStatistics.h"
#include "Replon/viewer/QvScreenWnd.h"
#include "clientkit/platform/MessageBus.h"

namespace {

using benchsupport::CpuSeconds;
using benchsupport::MakeRecording;

class CBenchViewer : public replon::IGridOwner {
 public:
  explicit CBenchViewer(bool osd) { m_osd.enabled = osd ? 1 : 0; }
  replon::GridOsdSwitches OsdSwitches() override { return m_osd; }
  bool CameraStats(int index, replon::GridCameraStats& out) override {
    out.name = "Camera " + std::to_string(index + 1);
    out.timeValid = true;
    const time_t now = time(nullptr);
    localtime_r(&now, &out.time);
    return true;
  }

 private:
  replon::GridOsdSwitches m_osd;
};

struct Result {
  double shownPerSec, droppedPerSec, presentsPerSec, cpuPerShownMs, cpuPerDecodedMs;
};

int Dimension(int channels) { return channels == 4 ? 2 : channels == 9 ? 3 : 4; }

Result PlayGrid(QApplication& app, clientkit::CMessageLoop& loop, const std::string& record, int frames, int channels,
                bool osd, bool statistics, double seconds) {
  replon::CH264Player player;
  replon::CQvOSD holder(true, nullptr);
  if (statistics) player.SetOsdCallback(&replon::CQvOSD::OnFrameStatistics, &holder);
  const int instance = static_cast<int>(replon::g_ViewerEngines.size());
  replon::g_ViewerEngines.push_back(&player);
  CBenchViewer viewer(osd);
  replon::CQvScreenWnd grid;
  grid.Place(QRect(0, 0, 1280, 960));
  grid.Model().SetOwner(&viewer);
  grid.Attach(instance);
  grid.show();
  replon::CGridRoute route;
  route.Set({&grid.Model(), &grid.Overlay()}, {&grid.Model(), &grid.Overlay()});
  player.Renderer().m_pfnDrawOverlay = &replon::CGridRoute::DrawCallback;
  player.Renderer().m_pDrawContext = &route;
  // The recording over and over, so that the run never ends.
  const int clipMs = frames * 33, repeats = 12;
  for (int ch = 0; ch < channels; ++ch) {
    std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
    for (int k = 0; k < repeats; ++k) src->AddFile(record, fopen(record.c_str(), "rb"), k * clipMs);
    src->ReadHeader(0);
    player.AttachChannel(ch, std::move(src), repeats * clipMs);
  }
  player.Start();
  player.AttachWindow(&grid, grid.Hwnd(), 0);
  player.SetLayout(channels == 4 ? 3 : channels == 9 ? 4 : 5);
  player.Play();
  auto pump = [&app, &loop](double s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(s * 1000));
    while (std::chrono::steady_clock::now() < end) {
      loop.DispatchPending();  // the grid's repaint requests
      app.processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  pump(1.5);  // warm-up
  const int s0 = player.ShownPictures(), u0 = player.UnseenPictures(), p0 = grid.PresentedFrames();
  const int d0 = player.DecodedPictures();
  const double c0 = CpuSeconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  pump(seconds);
  const double cpu = CpuSeconds(RUSAGE_SELF) - c0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int shown = player.ShownPictures() - s0, unseen = player.UnseenPictures() - u0;
  const int presents = grid.PresentedFrames() - p0, decoded = player.DecodedPictures() - d0;
  player.StopThread();
  player.SetOsdCallback(nullptr, nullptr);
  player.Renderer().m_pfnDrawOverlay = nullptr;
  player.Renderer().ReleaseAll();
  replon::g_ViewerEngines[instance] = nullptr;
  app.processEvents();
  return Result{shown / wall, unseen / wall, presents / wall, shown ? 1000.0 * cpu / shown : 0.0,
                decoded ? 1000.0 * cpu / decoded : 0.0};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("VIGIL_SOUND_BACKEND", "null", 0);
  QApplication app(argc, argv);
  clientkit::CMessageLoop loop;
  const int clipSeconds = argc > 1 ? atoi(argv[1]) : 20;
  const double window = argc > 2 ? atof(argv[2]) : 5.0;
  for (auto [w, h] : {std::pair<int, int>{704, 480}, std::pair<int, int>{1920, 1080}}) {
    const std::string tag = std::to_string(w) + "x" + std::to_string(h);
    const std::string clip = "/tmp/grid_bench_" + tag + ".h264";
    const std::string record = "/tmp/grid_bench_" + tag + ".264";
    const int frames = MakeRecording(w, h, clipSeconds, clip, record);
    if (frames == 0) {
      fprintf(stderr, "cannot make the %s recording\n", tag.c_str());
      return 1;
    }
    for (int channels : {4, 9, 16}) {
      const int n = Dimension(channels);
      const double ffmpeg = benchsupport::FfmpegCpuPerFrame(clip, frames, channels, 1280 / n, 960 / n);
      const struct {
        bool osd, statistics;
        const char* name;
      } modes[] = {{true, true, "on+stats"}, {true, false, "on"}, {false, false, "off"}};
      for (const auto& m : modes) {
        const Result r = PlayGrid(app, loop, record, frames, channels, m.osd, m.statistics, window);
        printf(
            "%s %2d ch OSD %-8s: shown %6.1f/s dropped %6.1f/s presented %5.1f/s; CPU %.3f ms/shown, "
            "%.3f ms/decoded; ffmpeg %.3f ms/frame; ratio %.2f shown, %.2f decoded\n",
            tag.c_str(), channels, m.name, r.shownPerSec, r.droppedPerSec, r.presentsPerSec, r.cpuPerShownMs,
            r.cpuPerDecodedMs, ffmpeg, ffmpeg > 0 ? r.cpuPerShownMs / ffmpeg : 0.0,
            ffmpeg > 0 ? r.cpuPerDecodedMs / ffmpeg : 0.0);
        fflush(stdout);
      }
    }
    unlink(clip.c_str());
    unlink(record.c_str());
  }
  return 0;
}
