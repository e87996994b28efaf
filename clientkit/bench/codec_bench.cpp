// Decoder and scaler overhead: CQvDecoder over a 1080p H.264 clip against
// ffmpeg's own single-threaded decode of the same clip, and Cswscale
// against a bare libswscale call on the same pictures. CPU time per frame.
// Usage: codec_bench [frames]   (makes its clip with ffmpeg in /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "clientkit/codec/QvDecoder.h"
#include "clientkit/codec/Swscale.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"

using namespace clientkit;

namespace {

// User plus system time in seconds. RUSAGE_SELF covers all threads of this process, so a decoder's
// worker thread is counted. RUSAGE_CHILDREN covers only children that have ended and been waited
// for.
double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs a program found through PATH and waits for it; true only when it exits by itself with code
// 0. The wait also matters for the measurement, as it is what adds the child's CPU time to
// RUSAGE_CHILDREN.
bool Run(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    // execvp wants non-const pointers. They point into args, which outlives the call, and the list
    // must end with a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    // Reached only when the program could not be started. _exit skips the parent's exit handlers
    // and stdio buffers, which the child holds as copies.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Counter {
  std::mutex mu;
  std::condition_variable cv;
  int n = 0;
  std::vector<uint8_t> last;
  // The decoder hands the Counter back through ctx. The short-circuit test counts a picture only
  // when word[0] is 1.
  static void Callback(void*, BYTE* data, int size, AVFrameInfo* info, int, int, void* ctx) {
    auto* c = static_cast<Counter*>(ctx);
    std::lock_guard<std::mutex> g(c->mu);
    // Only the first picture is kept (for the scaler): a copy per picture
    // would be the benchmark's cost, not the decoder's.
    if (info->word[0] == 1 && ++c->n == 1) c->last.assign(data, data + size);
    c->cv.notify_all();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 300;
  const std::string clip = "/tmp/codec_bench_1080p.h264";
  // No B-frames, so pictures come out in the order they go in, and a key frame at least every 30
  // frames. Repeated headers put the parameter sets into the stream at key frames, so the packets
  // can be fed without separate set-up data.
  if (!Run({"ffmpeg",
            "-nostdin",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "testsrc2=size=1920x1080:rate=30",
            "-frames:v",
            std::to_string(frames),
            "-c:v",
            "libx264",
            "-preset",
            "veryfast",
            "-bf",
            "0",
            "-g",
            "30",
            "-pix_fmt",
            "yuv420p",
            "-x264-params",
            "repeat-headers=1",
            "-f",
            "h264",
            clip})) {
    fprintf(stderr, "cannot make the clip\n");
    return 1;
  }
  // The whole clip is read into memory first, which keeps file reading out of the CQvDecoder
  // measurement.
  std::vector<std::vector<uint8_t>> pkts;
  std::vector<bool> keys;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, clip.c_str(), nullptr, nullptr) < 0) return 1;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    // The bytes are copied because av_packet_unref gives up the packet's data before the next
    // read.
    pkts.emplace_back(pkt->data, pkt->data + pkt->size);
    keys.push_back((pkt->flags & AV_PKT_FLAG_KEY) != 0);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);

  // The reference: ffmpeg, one thread, decoding to nothing.
  const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
  Run({"ffmpeg", "-nostdin", "-threads", "1", "-i", clip, "-f", "null", "-"});
  // The difference removes the CPU time of the earlier child that encoded the clip. What remains
  // is the whole ffmpeg process, its start-up and file reading included.
  const double ffmpegCpu = CpuSeconds(RUSAGE_CHILDREN) - childBefore;

  // Ours: frames queued in the stream's packet framing; the worker's CPU.
  std::vector<std::vector<uint8_t>> wrapped;
  for (size_t i = 0; i < pkts.size(); ++i) {
    // The length field counts the payload alone, without this header. Key packets are marked as I,
    // the others as P.
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(keys[i] ? kPACKET_TYPE_I : kPACKET_TYPE_P), 33,
                       static_cast<DWORD>(pkts[i].size())};
    std::vector<uint8_t> f(sizeof h);
    memcpy(f.data(), &h, sizeof h);
    f.insert(f.end(), pkts[i].begin(), pkts[i].end());
    wrapped.push_back(std::move(f));
  }
  Counter counter;
  CQvDecoder dec(nullptr);
  ZyloFileHeader hdr{{'H', '2', '6', '4'}, 2, 1920, 1080, 30};
  dec.Open(reinterpret_cast<const BYTE*>(&hdr), sizeof hdr);
  dec.SetCallBack(&Counter::Callback, &counter);
  const double selfBefore = CpuSeconds(RUSAGE_SELF);
  dec.Start();
  // Keeps the queue short instead of holding the whole clip at once. Sleeping uses hardly any CPU,
  // so the waiting barely shows in the result.
  for (const auto& f : wrapped) {
    while (dec.GetQueueSize() > 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dec.InputData(f.data(), static_cast<int>(f.size()), 1, {});
  }
  // Frames can still be queued when the loop ends, so the drain request has to come before the CPU
  // reading; Stop and Close stay outside it.
  dec.CallWorker(kDecoderRequestDrain);
  const double oursCpu = CpuSeconds(RUSAGE_SELF) - selfBefore;
  dec.Stop();
  dec.Close();
  const int n = counter.n;
  // Our time is divided by the pictures delivered, ffmpeg's by the packets read. With 300 of each,
  // 1.5 s against 1.2 s prints 5.000 ms, 4.000 ms and ratio 1.250; above 1 means CQvDecoder used
  // more CPU.
  printf("decode: %d pictures; ours %.3f ms CPU/frame, ffmpeg -threads 1 %.3f ms CPU/frame, ratio %.3f\n", n,
         1000.0 * oursCpu / n, 1000.0 * ffmpegCpu / static_cast<double>(pkts.size()),
         (oursCpu / n) / (ffmpegCpu / static_cast<double>(pkts.size())));

  // Scaler: 1920x1080 down to 960x540 and 704x396, against bare libswscale.
  const std::vector<uint8_t> pic = counter.last;
  const int reps = 200;
  for (auto [tw, th] : {std::pair<int, int>{960, 540}, std::pair<int, int>{704, 396}}) {
    // A full-size luma plane and two quarter-size chroma planes: 960x540 takes 777,600 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(tw) * th * 3 / 2);
    Cswscale s(kScaleBicubic, true);
    s.Scale(pic.data(), 1920, 1080, out.data(), tw, th);  // warm-up: context made
    double t0 = CpuSeconds(RUSAGE_SELF);
    for (int i = 0; i < reps; ++i) s.Scale(pic.data(), 1920, 1080, out.data(), tw, th);
    const double ours = (CpuSeconds(RUSAGE_SELF) - t0) / reps;
    SwsContext* ctx = sws_getContext(1920, 1080, AV_PIX_FMT_YUV420P, tw, th, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
    const size_t sl = 1920 * 1080;
    const size_t dl = static_cast<size_t>(tw) * th;
    // The decoded picture stores its second chroma plane first, so the source pointers are
    // swapped: plane 1 starts at byte 2,592,000 and plane 2 at 2,073,600. The output is laid out
    // in plain plane order.
    const uint8_t* src[4] = {pic.data(), pic.data() + sl + sl / 4, pic.data() + sl, nullptr};
    const int ss[4] = {1920, 960, 960, 0};
    uint8_t* dst[4] = {out.data(), out.data() + dl, out.data() + dl + dl / 4, nullptr};
    const int ds[4] = {tw, tw / 2, tw / 2, 0};
    // One untimed call, matching the warm-up given to Cswscale, so that first-use costs stay out
    // of both averages.
    sws_scale(ctx, src, ss, 0, 1080, dst, ds);
    t0 = CpuSeconds(RUSAGE_SELF);
    for (int i = 0; i < reps; ++i) sws_scale(ctx, src, ss, 0, 1080, dst, ds);
    const double bare = (CpuSeconds(RUSAGE_SELF) - t0) / reps;
    sws_freeContext(ctx);
    printf("scale 1920x1080 -> %dx%d: ours %.3f ms, libswscale %.3f ms, ratio %.3f\n", tw, th, 1000 * ours, 1000 * bare,
           ours / bare);
  }
  return 0;
}
