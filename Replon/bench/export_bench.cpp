// The player's exports and fast search against FFmpeg on one recorder-
// written H.264 range (1920x1080, 30 frames a second): the Video 1 AVI
// against "ffmpeg -threads 1 -i <clip> -c:v msvideo1", the ASF against
// "-c:v wmv2", the quick AVI against "-c copy", and the fast search (speed
// 8, the motion detector over the whole picture) against a decode-only
// "-f null -". For each: frames, wall seconds, frames a second and CPU
// seconds, and the ratio of CPU seconds (ours / ffmpeg's).
// Usage: export_bench [seconds of clip, 60]   (files go to /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Replon/bench/BenchSupport.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/EncoderFactory.h"

namespace {

using benchsupport::CpuSeconds;

// Both times are in seconds.
struct Run {
  int frames = 0;
  double wall = 0, cpu = 0;
};

// The CPU ratio is printed as 0 when ffmpeg's CPU time is 0, which avoids the division.
void Print(const char* what, const Run& ours, const Run& ffmpeg) {
  printf(
      "%-12s ours %5d frames %7.2f s %7.1f f/s CPU %7.2f s | ffmpeg %5d frames %7.2f s %7.1f f/s CPU %7.2f s | "
      "CPU ratio %.2f\n",
      what, ours.frames, ours.wall, ours.frames / ours.wall, ours.cpu, ffmpeg.frames, ffmpeg.wall,
      ffmpeg.frames / ffmpeg.wall, ffmpeg.cpu, ffmpeg.cpu > 0 ? ours.cpu / ffmpeg.cpu : 0.0);
  fflush(stdout);
}

// The frame count is the caller's, not a measured one. The times cover the whole process, its
// start included, and a failed run is reported on stderr but still returns its figures.
Run Ffmpeg(const std::vector<std::string>& args, int frames) {
  const double c0 = CpuSeconds(RUSAGE_CHILDREN);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-y", "-threads", "1"};
  all.insert(all.end(), args.begin(), args.end());
  if (!benchsupport::Wait(benchsupport::Spawn(all))) fprintf(stderr, "ffmpeg failed\n");
  Run r;
  r.frames = frames;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu = CpuSeconds(RUSAGE_CHILDREN) - c0;
  return r;
}

// Start is not called here; the callers invoke RunCommands themselves, which lets them choose what
// falls inside the timed part.
std::unique_ptr<replon::CH264Player> OpenPlayer(const std::string& record, int endMs) {
  std::unique_ptr<replon::CH264Player> player(new replon::CH264Player);
  player->SetEncoderFactory(replon::CreateVideoEncoder);
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  src->AddFile(record, fopen(record.c_str(), "rb"), 0);
  src->ReadHeader(0);
  // The player takes over the source, so its file and header have to be set up before this call;
  // src is empty afterwards.
  player->AttachChannel(0, std::move(src), endMs);
  return player;
}

// Marks the whole recording with two cue points and exports that range. main passes mode 0 for
// both the .avi and the .asf file, so only the path tells those two apart; the quick AVI uses mode
// 1.
Run Export(const std::string& record, int frames, const std::string& out, int mode) {
  // One step past the last packet: 1800 frames give 59400, while the last packet is at 1799 * 33 =
  // 59367.
  const int endMs = frames * 33;
  std::unique_ptr<replon::CH264Player> player = OpenPlayer(record, endMs);
  player->Seek(0, TRUE);
  player->SetCuePoint(true);
  player->Seek(endMs, TRUE);
  player->SetCuePoint(false);
  player->Seek(0, TRUE);
  // Runs the seeks and cue points before the clocks are read, so that the setup is not charged to
  // the export.
  player->RunCommands();
  const double c0 = CpuSeconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  player->StartExport(out, FALSE, 0, nullptr, 0, 0, 0, 0, mode);
  // The clocks are read as soon as this returns, so the figures rely on the export being complete
  // by then.
  player->RunCommands();
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu = CpuSeconds(RUSAGE_SELF) - c0;
  AVFormatContext* fmt = nullptr;
  // Frames are counted in the finished file, after the timing, so this reading costs the result
  // nothing. Only video packets count, and a file that cannot be opened leaves the count at 0.
  if (avformat_open_input(&fmt, out.c_str(), nullptr, nullptr) == 0) {
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
      if (fmt->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++r.frames;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
  }
  return r;
}

Run FastSearch(const std::string& record, int frames) {
  std::unique_ptr<replon::CH264Player> player = OpenPlayer(record, frames * 33);
  player->SetPlayMode(1);
  player->Play();
  player->RunCommands();
  player->SetStopOnEvent(FALSE);
  // Playback has already been started and its commands run, so the pictures decoded up to here are
  // subtracted at the end.
  const int before = player->DecodedPictures();
  const double c0 = CpuSeconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  player->StartFastSearch();
  player->RunCommands();
  // Ticks follow one another without a sleep, so the wall time holds work and no idle waiting from
  // this loop.
  while (player->IsFastSearching()) {
    player->OnTick();
    player->RunCommands();
  }
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu = CpuSeconds(RUSAGE_SELF) - c0;
  r.frames = player->DecodedPictures() - before;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a value already set in the environment.
  setenv("VIGIL_SOUND_BACKEND", "null", 0);
  const int seconds = argc > 1 ? atoi(argv[1]) : 60;
  const std::string clip = "/tmp/export_bench.h264", record = "/tmp/export_bench.264";
  const int frames = benchsupport::MakeRecording(1920, 1080, seconds, clip, record);
  if (frames == 0) {
    fprintf(stderr, "cannot make the recording\n");
    return 1;
  }
  printf("%d s of 1920x1080 at 30 a second: %d frames\n", seconds, frames);
  // Both runs are arguments of one call. C++ leaves open which goes first but does not interleave
  // them, so they never compete for the CPU. Ours is read from RUSAGE_SELF and ffmpeg's from
  // RUSAGE_CHILDREN, so neither is charged with the other's time.
  Print("Video 1 AVI", Export(record, frames, "/tmp/export_bench.avi", 0),
        Ffmpeg({"-i", clip, "-c:v", "msvideo1", "/tmp/export_bench_ff.avi"}, frames));
  Print("ASF", Export(record, frames, "/tmp/export_bench.asf", 0),
        Ffmpeg({"-i", clip, "-c:v", "wmv2", "/tmp/export_bench_ff.asf"}, frames));
  Print("quick AVI", Export(record, frames, "/tmp/export_bench_q.avi", 1),
        Ffmpeg({"-i", clip, "-c", "copy", "/tmp/export_bench_ffq.avi"}, frames));
  Print("fast search", FastSearch(record, frames), Ffmpeg({"-i", clip, "-f", "null", "-"}, frames));
  // The clip and the record are inputs to the runs above, so they can go only now. An output that
  // was never made just makes unlink fail, which is ignored.
  for (const char* f :
       {"/tmp/export_bench.avi", "/tmp/export_bench_ff.avi", "/tmp/export_bench.asf", "/tmp/export_bench_ff.asf",
        "/tmp/export_bench_q.avi", "/tmp/export_bench_ffq.avi", clip.c_str(), record.c_str()}) {
    unlink(f);
  }
  return 0;
}
