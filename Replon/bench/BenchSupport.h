// What the engine benchmarks share: CPU seconds, ffmpeg runs, and H.264
// clips written as record files by the recorder's own writer.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"
#include "record/RecordFileWriter.h"

namespace benchsupport {

// User plus system time, in seconds. RUSAGE_CHILDREN counts only children that have been waited
// for, so a child must go through Wait before the closing reading.
inline double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Looks the program up in PATH and silences its stderr. The child leaves through _exit, so
// buffered output inherited from the parent is not written twice. Codes 126 and 127 make Wait
// return false.
inline pid_t Spawn(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// True only for a normal exit with code 0; a child ended by a signal counts as failed.
inline bool Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An H.264 clip made with ffmpeg, written as a record file by the
// recorder's writer: 64-byte header, 12-byte packets 33 ms apart, the tail
// with its I-frame index. Returns the frame count (0 on failure).
inline int MakeRecording(int w, int h, int seconds, const std::string& clip, const std::string& record) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (!Wait(Spawn({"ffmpeg",
                   "-nostdin",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc2=size=" + size + ":rate=30",
                   "-t",
                   std::to_string(seconds),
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
                   clip}))) {
    return 0;
  }
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, clip.c_str(), nullptr, nullptr) < 0) return 0;
  unlink(record.c_str());
  CRecordFileWriter writer;
  if (!writer.Create(record.c_str())) return 0;
  BYTE header[64] = {0};
  ZyloFileHeader zh{{'H', '2', '6', '4'}, 2, static_cast<WORD>(w), static_cast<WORD>(h), 30};
  // The structure fills only the start of the 64 bytes; the rest stays zero.
  memcpy(header, &zh, sizeof zh);
  writer.Write(header, sizeof header);
  writer.EndPacket();
  std::vector<IFrameInfo> index;
  DWORD time = 0;
  int n = 0;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    // The first packet is at 0 and each later one 33 ms on, so the fourth (n = 3) is at 99.
    const DWORD delta = n == 0 ? 0 : 33;
    time += delta;
    // Taken before the packet is written, so Size() does not yet include it and the entry points
    // at the packet's own header.
    if (key) index.push_back(IFrameInfo{writer.Size(), time});
    ZyloPacketHeader ph{ZYLO_PACKET_TAG, static_cast<WORD>(key ? kPACKET_TYPE_I : kPACKET_TYPE_P), delta,
                        static_cast<DWORD>(pkt->size)};
    writer.Write(&ph, sizeof ph);
    writer.Write(pkt->data, static_cast<size_t>(pkt->size));
    writer.EndPacket();
    ++n;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return writer.Close(0, 0, index) ? n : 0;
}

// CPU per frame of one "ffmpeg -threads 1 ... -vf scale=<cell>" per
// channel, all at once.
inline double FfmpegCpuPerFrame(const std::string& clip, int frames, int channels, int cellWidth, int cellHeight) {
  const std::string scale = "scale=" + std::to_string(cellWidth) + ":" + std::to_string(cellHeight);
  const double c0 = CpuSeconds(RUSAGE_CHILDREN);
  std::vector<pid_t> pids;
  for (int i = 0; i < channels; ++i) {
    pids.push_back(Spawn(
        {"ffmpeg", "-nostdin", "-threads", "1", "-i", clip, "-vf", scale, "-pix_fmt", "bgra", "-f", "null", "-"}));
  }
  // Every child is waited for before the second reading, or its time would be missing from the
  // sum.
  for (pid_t p : pids) Wait(p);
  return 1000.0 * (CpuSeconds(RUSAGE_CHILDREN) - c0) / (static_cast<double>(frames) * channels);
}

}  // namespace benchsupport
