// The playback engine against FFmpeg: 1, 4, 9 and 16 channels of H.264
// record files written by the recorder's own writer (704x480 and
// 1920x1080, 30 frames a second) played at 1x and 16x into an offscreen
// render target of 1280x960 in the matching layout. For each run, after a
// warm-up, a steady window: pictures decoded and shown per second, pictures
// dropped unseen, the drop mode reached and the process CPU per decoded
// picture; in the same run one "ffmpeg -threads 1 -i <clip> -vf scale=<pane>
// -pix_fmt bgra -f null -" per channel, CPU per frame, and the ratio.
// "Shown" counts every drawing, redraws included; "unseen" the pictures
// decoded but passed over (older than the clock behind a newer one, or
// flushed by a seek).
// Usage: player_bench [seconds of clip] [seconds of steady window]
//                     [only: WxH:channels:speed, e.g. 704x480:16:1]
// (the clips and record files go to /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QSize>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Replon/bench/BenchSupport.h"
#include "Replon/engine/H264Player.h"
#include "clientkit/render/D3DDevice.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"
#include "record/RecordFileWriter.h"

namespace {

using benchsupport::CpuSeconds;
using benchsupport::MakeRecording;
using benchsupport::Spawn;
using benchsupport::Wait;

// The offscreen window: presents are counted, nothing is shown.
class COffscreenWindow : public clientkit::IRenderWindow {
 public:
  QSize ClientSize() const override { return QSize(1280, 960); }
  void Present(const QImage&) override { ++presents; }
  std::atomic<int> presents{0};
};

struct Result {
  double decodedPerSec, shownPerSec, unseenPerSec, cpuPerPictureMs;
  int dropMode;
};

Result PlayEngine(const std::string& record, int frames, int channels, float speed, double seconds) {
  replon::CH264Player player;
  COffscreenWindow window;
  // The recording over and over, so that 16x does not reach the end.
  const int clipMs = frames * 33, repeats = 12;
  for (int ch = 0; ch < channels; ++ch) {
    std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
    for (int k = 0; k < repeats; ++k) src->AddFile(record, fopen(record.c_str(), "rb"), k * clipMs);
    src->ReadHeader(0);
    player.AttachChannel(ch, std::move(src), repeats * clipMs);
  }
  player.Start();
  player.AttachWindow(&window, 0, 0);
  const int layout = channels == 1 ? 2 : channels == 4 ? 3 : channels == 9 ? 4 : 5;
  player.SetLayout(layout);
  player.Play();
  if (speed != 1.0f) player.SetSpeed(speed);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // warm-up
  const int d0 = player.DecodedPictures(), s0 = player.ShownPictures(), u0 = player.UnseenPictures();
  const double c0 = CpuSeconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  const double cpu = CpuSeconds(RUSAGE_SELF) - c0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int decoded = player.DecodedPictures() - d0, shown = player.ShownPictures() - s0;
  const int unseen = player.UnseenPictures() - u0;
  Result r{decoded / wall, shown / wall, unseen / wall, decoded ? 1000.0 * cpu / decoded : 0.0, player.GetDropMode()};
  player.StopThread();
  return r;
}

// CPU per frame of one ffmpeg per channel, all at once.
double FfmpegCpuPerFrame(const std::string& clip, int frames, int channels) {
  const int n = channels == 1 ? 1 : channels == 4 ? 2 : channels == 9 ? 3 : 4;
  return benchsupport::FfmpegCpuPerFrame(clip, frames, channels, 1280 / n, 960 / n);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("VIGIL_SOUND_BACKEND", "null", 0);
  QGuiApplication app(argc, argv);
  const int clipSeconds = argc > 1 ? atoi(argv[1]) : 20;
  const double window = argc > 2 ? atof(argv[2]) : 5.0;
  const std::string only = argc > 3 ? argv[3] : "";
  for (auto [w, h] : {std::pair<int, int>{704, 480}, std::pair<int, int>{1920, 1080}}) {
    const std::string tag = std::to_string(w) + "x" + std::to_string(h);
    const std::string clip = "/tmp/player_bench_" + tag + ".h264";
    const std::string record = "/tmp/player_bench_" + tag + ".264";
    if (!only.empty() && only.compare(0, tag.size() + 1, tag + ":") != 0) continue;
    const int frames = MakeRecording(w, h, clipSeconds, clip, record);
    if (frames == 0) {
      fprintf(stderr, "cannot make the %s recording\n", tag.c_str());
      return 1;
    }
    for (int channels : {1, 4, 9, 16}) {
      const std::string prefix = tag + ":" + std::to_string(channels) + ":";
      if (!only.empty() && only.compare(0, prefix.size(), prefix) != 0) continue;
      const double ffmpeg = only.empty() ? FfmpegCpuPerFrame(clip, frames, channels) : 0.0;
      for (float speed : {1.0f, 16.0f}) {
        if (!only.empty() && only != prefix + std::to_string(static_cast<int>(speed))) continue;
        const Result r = PlayEngine(record, frames, channels, speed, window);
        printf(
            "%s %2d ch %4.0fx: decoded %7.1f/s shown %7.1f/s unseen %7.1f/s drop mode %d; "
            "CPU %.3f ms/picture, ffmpeg %.3f ms/frame, ratio %.2f\n",
            tag.c_str(), channels, speed, r.decodedPerSec, r.shownPerSec, r.unseenPerSec, r.dropMode, r.cpuPerPictureMs,
            ffmpeg, ffmpeg > 0 ? r.cpuPerPictureMs / ffmpeg : 0.0);
        fflush(stdout);
      }
    }
  }
  return 0;
}
